/*
 * Holds the structural checks behind definition records: dense numbering, the shape of a method's
 * receiver, and which argument prefixes a constructor accepts. Failed checks throw ArgumentError,
 * while acceptsProvidedPrefix answers with a bool. MethodSignature::validate combines them,
 * passing the count from receiverParameterCount to requireTypeParameters as its first index.
 */
#include "core/definition.hpp"

#include "base/failure.hpp"

namespace vesk::core {

void CoreEnumVariant::validate(const Fields& fields) {
    for (std::size_t i = 0; i < fields.fields.size(); ++i) {
        if (fields.fields[i].ordinal() != static_cast<std::int32_t>(i)) {
            throw base::ArgumentError(std::string("enum fields must be dense and ordered"));
        }
    }
}

bool CoreConstructorParameters::acceptsProvidedPrefix(std::int32_t provided) const {
    if (provided < 0 || provided > fields_.count) {
        return false;
    }
    // With a count of 3 and defaults at 1 and 2, provided 1 is accepted, but provided 0 fails at
    // position 0. When provided equals the count, nothing is left to test.
    for (std::int32_t position = provided; position < fields_.count; ++position) {
        if (!fields_.defaulted.contains(position)) {
            return false;
        }
    }
    return true;
}

std::int32_t CoreDefinition::receiverParameterCount(const CoreTypePtr& receiverType) {
    // The order matters, as each test makes the next dereference or cast valid.
    if (!receiverType || !receiverType->is<CoreType::Declared>() ||
        !receiverType->as<CoreType::Declared>().constructor() ||
        receiverType->as<CoreType::Declared>().constructor()->kind() != CoreTypeConstructor::Kind::User) {
        throw base::ArgumentError(std::string("method receiver must be a user-declared type"));
    }
    const auto& arguments = receiverType->as<CoreType::Declared>().arguments();
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const CoreType& argument = *arguments[i];
        // Arguments that are parameters 0 and 1 in that order give 2; swapped, or with one
        // nullable, they throw. No arguments give 0.
        if (!argument.is<CoreType::Parameter>() ||
            argument.as<CoreType::Parameter>().index() != static_cast<std::int32_t>(i) ||
            argument.as<CoreType::Parameter>().nullability() != CoreNullability::NON_NULL) {
            throw base::ArgumentError(std::string("receiver type arguments must map directly to leading type parameters"));
        }
    }
    return static_cast<std::int32_t>(arguments.size());
}

std::vector<CoreTypeParameter> CoreDefinition::requireTypeParameters(std::vector<CoreTypeParameter> typeParameters,
                                                                     std::int32_t firstIndex) {
    for (std::size_t i = 0; i < typeParameters.size(); ++i) {
        if (typeParameters[i].index() != firstIndex + static_cast<std::int32_t>(i)) {
            throw base::ArgumentError(std::string("core type parameters must be dense and ordered"));
        }
    }
    return typeParameters;
}

void CoreDefinition::MethodSignature::validate(const Fields& fields) {
    const std::int32_t fixed = receiverParameterCount(fields.receiverType);
    // With two parameters fixed by the receiver, the method's own must be numbered 2, 3 and so on.
    // Only the check is wanted, so the returned copy is dropped.
    static_cast<void>(requireTypeParameters(fields.typeParameters, fixed));
    check::Elements::apply(fields.parameterTypes, "parameterTypes");
    check::Required::apply(fields.returnType, "returnType");
}

}  // namespace vesk::core
