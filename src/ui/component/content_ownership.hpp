#pragma once

#include <string_view>

namespace vesk::ui::component {

// Whether a container closes and ends the content it holds when it replaces
// or drops it (OWNED), or gives it back to its owner untouched (EXTERNAL).
enum class ContentOwnership { OWNED, EXTERNAL };

[[nodiscard]] constexpr std::string_view name(ContentOwnership ownership) noexcept {
    switch (ownership) {
        case ContentOwnership::OWNED:
            return "OWNED";
        case ContentOwnership::EXTERNAL:
            return "EXTERNAL";
    }
    return "EXTERNAL";
}

}  // namespace vesk::ui::component
