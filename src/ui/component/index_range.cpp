/*
 * Throws the index error for a position outside a control's items; the stricter check handles the
 * empty case itself and leaves the rest to the other.
 */
#include "ui/component/index_range.hpp"

#include <string>

#include "base/failure.hpp"

namespace vesk::ui::component {
namespace {

[[noreturn]] void outOfRange(int index) {
    throw base::IndexError("Index out of range: " + std::to_string(index));
}

}  // namespace

void requireRestingIndex(int index, std::size_t count) {
    // The sign is tested first, so the cast never sees a negative index.
    if (index < 0 || (count == 0 && index != 0) || (count > 0 && static_cast<std::size_t>(index) >= count)) {
        outOfRange(index);
    }
}

void requireItemIndex(int index, std::size_t count) {
    if (count == 0) {
        outOfRange(index);
    }
    requireRestingIndex(index, count);
}

}  // namespace vesk::ui::component
