/*
 * Makes a guest's column id and direction into a sort state that is compared and hashed by value.
 */
#include "ui/binding/host_sort_state.hpp"

#include <QHash>

#include "base/failure.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"

namespace vesk::ui::binding {

std::shared_ptr<HostSortState> HostSortState::make(const std::shared_ptr<jvm::String>& columnId, bool descending) {
    if (columnId == nullptr) {
        throw base::MissingValueError();
    }
    return std::make_shared<HostSortState>(uiClasses().tableSortState,
                                           component::TableSortState(qtText(columnId), descending));
}

bool HostSortState::equals(const jvm::Object& other) const {
    const auto* state = dynamic_cast<const HostSortState*>(&other);
    // Only the states are compared; the class pointer takes no part, unlike in HostRecord.
    return state != nullptr && state->state_ == state_;
}

std::int32_t HostSortState::hashCode() const {
    // Unsigned arithmetic wraps on overflow; the two directions of one column differ by 1.
    return static_cast<std::int32_t>(qHash(state_.columnId()) * 31U + (state_.descending() ? 1U : 0U));
}

}  // namespace vesk::ui::binding
