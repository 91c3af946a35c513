/*
 * Turns a core type into readable text by walking its structure. The switch in typeDisplayText
 * picks the form by kind, and nested types come back through it, either directly or by way of
 * joined. The caller's nameOf travels down unchanged, so a user definition is named alike at every
 * depth.
 */
#include "truffle/program/type_display_text.hpp"

#include "core/definition_link.hpp"

namespace vesk::truffle {
namespace {

// The separator depends on text already gathered, so an empty list gives an empty string.
std::string joined(const std::vector<core::CoreTypePtr>& types,
                   const std::function<std::string(const core::DefinitionId&)>& nameOf) {
    std::string text;
    for (const core::CoreTypePtr& type : types) {
        if (!text.empty()) {
            text += ", ";
        }
        text += typeDisplayText(*type, nameOf);
    }
    return text;
}

std::string constructorName(const core::CoreTypeConstructor& constructor,
                            const std::function<std::string(const core::DefinitionId&)>& nameOf) {
    if (constructor.kind() == core::CoreTypeConstructor::Kind::Builtin) {
        // Without a dot, rfind gives npos and adding 1 wraps to 0, which keeps the whole id;
        // "a.b.List" becomes "List".
        const std::string& id = static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value();
        return id.substr(id.rfind('.') + 1);
    }
    const auto& link = *static_cast<const core::CoreTypeConstructor::User&>(constructor).definition();
    if (link.kind() == core::CoreDefinitionLink::Kind::External) {
        return nameOf(static_cast<const core::DefinitionReference::External&>(link).definition());
    }
    // A link that is not external carries no definition id to hand to nameOf, so its own text
    // stands in.
    return link.toString();
}

}  // namespace

std::string typeDisplayText(const core::CoreType& type,
                            const std::function<std::string(const core::DefinitionId&)>& nameOf) {
    const std::string nullable = type.isNullable() ? "?" : "";
    switch (type.kind()) {
        case core::CoreType::Kind::Declared: {
            const auto& declared = type.as<core::CoreType::Declared>();
            std::string text = constructorName(*declared.constructor(), nameOf);
            if (!declared.arguments().empty()) {
                text += "<" + joined(declared.arguments(), nameOf) + ">";
            }
            return text + nullable;
        }
        case core::CoreType::Kind::Function: {
            const auto& function = type.as<core::CoreType::Function>();
            // A nullable function from String and parameter 0 to Int reads "Function<Int(String,
            // T0)>?".
            return "Function<" + typeDisplayText(*function.returnType(), nameOf) + "(" +
                   joined(function.parameterTypes(), nameOf) + ")>" + nullable;
        }
        case core::CoreType::Kind::Parameter:
            return "T" + std::to_string(type.as<core::CoreType::Parameter>().index()) + nullable;
        case core::CoreType::Kind::Reference:
            return typeDisplayText(*type.as<core::CoreType::Reference>().target(), nameOf);
        case core::CoreType::Kind::Special: return std::string(name(type.as<core::CoreType::Special>().specialKind()));
    }
    // Reached by a kind that no case above lists.
    return type.toString();
}

}  // namespace vesk::truffle
