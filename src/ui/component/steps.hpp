#pragma once

#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// A step indicator ("vesk-steps"): a row of "1. Title" labels joined by "→",
// each marked "vesk-step-complete", "vesk-step-current" or "vesk-step-waiting"
// against the 0-based current step. The row is rebuilt on every change of the
// titles and of the current step; titles that shrink below the current step
// move it to the last one (0 for none).
class Steps final : public Guarded<QWidget> {
public:
    static constexpr int SPACING = 8;
    static constexpr const char* ARROW = "→";

    explicit Steps(const std::vector<QString>& titles = {});

    // The live titles; every change rebuilds the row.
    [[nodiscard]] ObservableList<QString>& getSteps() const noexcept { return *steps_; }

    [[nodiscard]] int getCurrentStep() const noexcept { return currentStep_.get(); }
    [[nodiscard]] const ObservableValue<int>& currentStepProperty() const noexcept { return currentStep_; }
    // The property's own write: the index error "Index out of range: " and the
    // value below 0 or not below the number of steps; without steps only 0 is
    // taken. Nothing changes on a failure.
    void setCurrentStepValue(int step);
    // As setCurrentStepValue(), except that without steps every value fails.
    void setCurrentStep(int step);
    // `step` moved into the steps there are: 0 .. count - 1, 0 without steps.
    [[nodiscard]] int clampedStep(int step) const noexcept;

private:
    void refresh();

    std::shared_ptr<ObservableList<QString>> steps_ = ObservableList<QString>::make();
    Property<int> currentStep_{this, "currentStep", 0};
    std::vector<ScopedSubscription> listeners_;
};

}  // namespace vesk::ui::component
