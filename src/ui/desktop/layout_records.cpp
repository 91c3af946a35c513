/*
 * Gives both layout records equality, a hash and a text form. Each hash takes in the same fields
 * its equality compares, so equal records hash alike; a field added to one has to enter the other.
 */
#include "ui/desktop/layout_records.hpp"

#include <functional>

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/host_numbers.hpp"

namespace vesk::ui::desktop {

// Comparing bits instead of values makes a NaN factor equal to itself, and 0.0 different from
// -0.0.
bool FlexSizing::operator==(const FlexSizing& other) const noexcept {
    return base::doubleToLongBits(grow_) == base::doubleToLongBits(other.grow_) &&
           base::doubleToLongBits(shrink_) == base::doubleToLongBits(other.shrink_);
}

std::int32_t FlexSizing::hashCode() const noexcept {
    return base::hashCombine(base::hashCombine(0, base::hashOf(grow_)), base::hashOf(shrink_));
}

std::string FlexSizing::toString() const {
    return base::RecordText("FlexSizing")
        .field("grow", base::doubleText(grow_))
        .field("shrink", base::doubleText(shrink_))
        .str();
}

bool GridPlacement::operator==(const GridPlacement& other) const noexcept {
    return node_ == other.node_ && row_ == other.row_ && column_ == other.column_ && span_ == other.span_;
}

std::int32_t GridPlacement::hashCode() const noexcept {
    // A node has no value hash, only its identity.
    const auto identity = static_cast<std::int64_t>(std::hash<const LayoutChild*>{}(node_));
    // The node enters through its address, so the hash can differ from one run to the next and
    // should not be stored.
    std::int32_t hash = base::hashCombine(0, base::hashOf(identity));
    hash = base::hashCombine(hash, row_);
    hash = base::hashCombine(hash, column_);
    return base::hashCombine(hash, span_);
}

// A null node prints as the word null and is not dereferenced.
std::string GridPlacement::toString() const {
    return base::RecordText("GridPlacement")
        .field("node", node_ != nullptr ? node_->toString() : std::string("null"))
        .field("row", row_)
        .field("column", column_)
        .field("span", span_)
        .str();
}

}  // namespace vesk::ui::desktop
