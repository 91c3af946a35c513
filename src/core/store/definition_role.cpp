#include "core/store/definition_role.hpp"

namespace vesk::core {

std::string_view name(CoreDefinitionRole role) noexcept {
    switch (role) {
        case CoreDefinitionRole::AGGREGATE: return "AGGREGATE";
        case CoreDefinitionRole::ENUM: return "ENUM";
        case CoreDefinitionRole::INTERFACE: return "INTERFACE";
        case CoreDefinitionRole::METHOD_SIGNATURE: return "METHOD_SIGNATURE";
        case CoreDefinitionRole::BUILTIN_CONFORMANCE: return "BUILTIN_CONFORMANCE";
        case CoreDefinitionRole::CONSTRUCTOR: return "CONSTRUCTOR";
        case CoreDefinitionRole::FUNCTION: return "FUNCTION";
        case CoreDefinitionRole::EXTENSION: return "EXTENSION";
        case CoreDefinitionRole::METHOD: return "METHOD";
        case CoreDefinitionRole::LAMBDA: return "LAMBDA";
        case CoreDefinitionRole::DEFAULT_VALUE: return "DEFAULT_VALUE";
    }
    return "";
}

}  // namespace vesk::core
