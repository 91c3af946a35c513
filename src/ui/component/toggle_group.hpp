#pragma once

#include <vector>

#include "ui/component/property.hpp"

namespace vesk::ui::component {

class Radio;

// Radios of which at most one is selected: selecting one deselects the one
// selected before. "selectedToggle" is the selected member, or null. The
// group does not own its members; a member that ends leaves it, and a group
// that ends lets its members go.
class ToggleGroup final {
public:
    ToggleGroup() = default;
    ToggleGroup(const ToggleGroup&) = delete;
    ToggleGroup& operator=(const ToggleGroup&) = delete;
    ~ToggleGroup();

    [[nodiscard]] const ObservableValue<Radio*>& selectedToggleProperty() const noexcept { return selected_; }
    [[nodiscard]] Radio* getSelectedToggle() const noexcept { return selected_.get(); }
    // The members, in the order they joined.
    [[nodiscard]] const std::vector<Radio*>& getToggles() const noexcept { return toggles_; }

private:
    friend class Radio;

    void join(Radio& radio);
    void leave(Radio& radio);
    void selectionChanged(Radio& radio, bool selected);

    std::vector<Radio*> toggles_;
    Property<Radio*> selected_{"selectedToggle", nullptr};
};

}  // namespace vesk::ui::component
