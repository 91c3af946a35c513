#pragma once

#include <string_view>

namespace vesk::core {

enum class CoreNullability { NON_NULL, NULLABLE };

// How values of a type live. DYNAMIC and VOID are not concrete: no declared
// type carries them.
enum class CoreValueCategory { VALUE, IDENTITY, POLYMORPHIC, DYNAMIC, VOID };

enum class CoreVisibility { PUBLIC, PRIVATE };

[[nodiscard]] constexpr std::string_view name(CoreNullability nullability) noexcept {
    switch (nullability) {
        case CoreNullability::NON_NULL:
            return "NON_NULL";
        case CoreNullability::NULLABLE:
            return "NULLABLE";
    }
    return {};
}

[[nodiscard]] constexpr std::string_view name(CoreValueCategory category) noexcept {
    switch (category) {
        case CoreValueCategory::VALUE:
            return "VALUE";
        case CoreValueCategory::IDENTITY:
            return "IDENTITY";
        case CoreValueCategory::POLYMORPHIC:
            return "POLYMORPHIC";
        case CoreValueCategory::DYNAMIC:
            return "DYNAMIC";
        case CoreValueCategory::VOID:
            return "VOID";
    }
    return {};
}

[[nodiscard]] constexpr std::string_view name(CoreVisibility visibility) noexcept {
    switch (visibility) {
        case CoreVisibility::PUBLIC:
            return "PUBLIC";
        case CoreVisibility::PRIVATE:
            return "PRIVATE";
    }
    return {};
}

}  // namespace vesk::core
