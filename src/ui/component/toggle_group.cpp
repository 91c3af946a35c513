/*
 * Tracks which of its radios is selected, holding them as plain pointers, so each must leave
 * before it ends.
 */
#include "ui/component/toggle_group.hpp"

#include <algorithm>

#include "ui/component/radio.hpp"

namespace vesk::ui::component {

ToggleGroup::~ToggleGroup() {
    for (Radio* radio : toggles_) {
        radio->group_ = nullptr;
    }
}

void ToggleGroup::join(Radio& radio) {
    toggles_.push_back(&radio);
    if (radio.isSelected()) {
        // A radio that joins already selected takes the selection from the earlier one.
        selectionChanged(radio, true);
    }
}

void ToggleGroup::leave(Radio& radio) {
    std::erase(toggles_, &radio);
    if (selected_.get() == &radio) {
        selected_.set(nullptr);
    }
}

void ToggleGroup::selectionChanged(Radio& radio, bool selected) {
    if (!selected) {
        if (selected_.get() == &radio) {
            selected_.set(nullptr);
        }
        return;
    }
    Radio* const before = selected_.get();
    if (before == &radio) {
        return;
    }
    // Stored before the old radio is deselected, so a report of that deselection no longer matches
    // and clears nothing.
    selected_.set(&radio);
    if (before != nullptr) {
        before->setSelected(false);
    }
}

}  // namespace vesk::ui::component
