/*
 * Rebuilds a core type tree with its user definition links replaced, leaving the input untouched.
 * mapLinks checks its arguments and hands over to mapType, which recurses through the structure,
 * using mapAll for lists and mapConstructor for the head of a declared type. absolute builds on
 * mapLinks with a mapper that resolves each link for an owner against a program. An exception from
 * a mapper ends the recursion at once, so no partly mapped type is returned.
 */
#include "core/core_types.hpp"

#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "core/component.hpp"

namespace vesk::core {
namespace {

CoreTypePtr mapType(const CoreTypePtr& type, const CoreTypes::LinkMapper& mapper);

std::vector<CoreTypePtr> mapAll(const std::vector<CoreTypePtr>& types, const CoreTypes::LinkMapper& mapper) {
    std::vector<CoreTypePtr> result;
    result.reserve(types.size());
    for (const auto& type : types) {
        result.push_back(mapType(type, mapper));
    }
    return result;
}

CoreTypeConstructorPtr mapConstructor(const CoreTypeConstructorPtr& constructor, const CoreTypes::LinkMapper& mapper) {
    switch (constructor->kind()) {
        case CoreTypeConstructor::Kind::Builtin:
            return constructor;
        case CoreTypeConstructor::Kind::User:
            // User::make runs even when the mapper hands back the same link; there is no shortcut
            // for unchanged types.
            return CoreTypeConstructor::User::make(
                mapper(static_cast<const CoreTypeConstructor::User&>(*constructor).definition()));
    }
    return constructor;
}

CoreTypePtr mapType(const CoreTypePtr& type, const CoreTypes::LinkMapper& mapper) {
    switch (type->kind()) {
        case CoreType::Kind::Declared: {
            const auto& declared = static_cast<const CoreType::Declared&>(*type);
            // Mapping the constructor in its own statement fixes the order of mapper calls,
            // because C++ leaves the evaluation order of the arguments to make unspecified. For a
            // type A<B>, the mapper sees the link of A, then that of B.
            CoreTypeConstructorPtr constructor = mapConstructor(declared.constructor(), mapper);
            return CoreType::Declared::make(std::move(constructor), mapAll(declared.arguments(), mapper),
                                            declared.category(), declared.nullability());
        }
        case CoreType::Kind::Function: {
            const auto& function = static_cast<const CoreType::Function&>(*type);
            CoreTypePtr returnType = mapType(function.returnType(), mapper);
            return CoreType::Function::make(std::move(returnType), mapAll(function.parameterTypes(), mapper),
                                            function.nullability());
        }
        case CoreType::Kind::Reference:
            return CoreType::Reference::make(mapType(static_cast<const CoreType::Reference&>(*type).target(), mapper));
        case CoreType::Kind::Parameter:
        case CoreType::Kind::Special:
            return type;
    }
    return type;
}

}  // namespace

CoreTypePtr CoreTypes::mapLinks(const CoreTypePtr& type, const LinkMapper& mapper) {
    component::checkPresent(type, "type");
    component::checkPresent(mapper, "mapper");
    return mapType(type, mapper);
}

CoreTypePtr CoreTypes::absolute(const CoreTypePtr& type, const DefinitionId& owner, const DefinitionResolver& program) {
    return mapLinks(type, [&](const CoreDefinitionLinkPtr& link) -> CoreDefinitionLinkPtr {
        // This test must come before the cast below, which is unchecked and valid only for a
        // DefinitionReference.
        if (!link->isReference()) {
            throw base::ArgumentError(std::string("canonical core type contains a pending reference"));
        }
        return DefinitionReference::External::make(
            program.resolve(owner, static_cast<const DefinitionReference&>(*link)));
    });
}

}  // namespace vesk::core
