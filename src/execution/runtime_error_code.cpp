/*
 * Turns a runtime error code into its constant name or its code text by using the enum value as an
 * index into an array expanded from the list that also defines the enum.
 */
#include "execution/runtime_error_code.hpp"

#include <array>
#include <cstddef>

namespace vesk::execution {

std::string_view name(RuntimeErrorCode code) noexcept {
    constexpr std::array names{VESK_RUNTIME_ERROR_CODES(VESK_TEXT_CONSTANT_NAME)};
    // The index is not range-checked, so the code must be a listed enumerator.
    return names[static_cast<std::size_t>(code)];
}

std::string_view codeText(RuntimeErrorCode code) noexcept {
    constexpr std::array texts{VESK_RUNTIME_ERROR_CODES(VESK_CONSTANT_TEXT)};
    return texts[static_cast<std::size_t>(code)];
}

}  // namespace vesk::execution
