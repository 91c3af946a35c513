/*
 * Finds a role's name by its ordinal, in a table generated from the enum's own list.
 */
#include "core/store/definition_role.hpp"

#include <array>

namespace vesk::core {

std::string_view name(CoreDefinitionRole role) noexcept {
    constexpr std::array names{VESK_CORE_DEFINITION_ROLES(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(role)];
}

}  // namespace vesk::core
