#pragma once

#include "base/failure.hpp"

namespace vesk::ui::component {

// `value`, or the null error (without message) when it is null: for
// required arguments checked in a member initializer.
template <typename T>
[[nodiscard]] T* required(T* value) {
    if (value == nullptr) {
        throw base::MissingValueError();
    }
    return value;
}

}  // namespace vesk::ui::component
