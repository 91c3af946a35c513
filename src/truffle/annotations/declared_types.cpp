/*
 * Reads from a core type which definition or builtin it names. Both functions step from the type
 * to its constructor and test the kind at each step, giving an empty result instead of an error
 * when a step does not fit.
 */
#include "truffle/annotations/declared_types.hpp"

#include "core/definition_link.hpp"

namespace vesk::truffle::DeclaredTypes {

std::optional<core::DefinitionId> userDefinition(const core::CoreType& type) {
    if (type.kind() != core::CoreType::Kind::Declared) {
        return std::nullopt;
    }
    const auto& constructor = *type.as<core::CoreType::Declared>().constructor();
    if (constructor.kind() != core::CoreTypeConstructor::Kind::User) {
        return std::nullopt;
    }
    // The cast to External is valid just for links of that kind, so the test has to stay ahead of
    // it; a link of another kind carries no absolute id to return.
    const auto& link = *static_cast<const core::CoreTypeConstructor::User&>(constructor).definition();
    if (link.kind() != core::CoreDefinitionLink::Kind::External) {
        return std::nullopt;
    }
    return static_cast<const core::DefinitionReference::External&>(link).definition();
}

std::string builtinId(const core::CoreType& type) {
    if (type.kind() != core::CoreType::Kind::Declared) {
        return {};
    }
    const auto& constructor = *type.as<core::CoreType::Declared>().constructor();
    if (constructor.kind() != core::CoreTypeConstructor::Kind::Builtin) {
        return {};
    }
    return static_cast<const core::CoreTypeConstructor::Builtin&>(constructor).id().value();
}

}  // namespace vesk::truffle::DeclaredTypes
