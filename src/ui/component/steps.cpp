/*
 * Shows numbered step titles as a row of labels that is torn down and rebuilt by refresh().
 * Changes of the title list and of the current step both arrive there through listeners, so the
 * setters only check and write. refresh() first brings the current step back into range and builds
 * labels only once it fits.
 */
#include "ui/component/steps.hpp"

#include <algorithm>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

#include "ui/component/index_range.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

const char* stateClass(int step, int current) {
    if (step < current) {
        return "vesk-step-complete";
    }
    return step == current ? "vesk-step-current" : "vesk-step-waiting";
}

}  // namespace

Steps::Steps(const std::vector<QString>& titles) {
    NodeExtension::of(*this).styleClass().add("vesk-steps");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(SPACING);
    // The listeners are in place before the titles are added, so that addAll() builds the first
    // row through refresh().
    listeners_.emplace_back(steps_->addListener([this](const ListChange<QString>&) { refresh(); }));
    listeners_.emplace_back(currentStep_.addInvalidationListener([this] { refresh(); }));
    steps_->addAll(titles);
}

void Steps::setCurrentStepValue(int step) {
    requireRestingIndex(step, steps_->size());
    currentStep_.set(step);
}

void Steps::setCurrentStep(int step) {
    requireItemIndex(step, steps_->size());
    currentStep_.set(step);
}

int Steps::clampedStep(int step) const noexcept {
    // The inner max keeps the upper bound at 0 without steps, as std::clamp needs bounds in order.
    // With three steps, 5 becomes 2.
    return std::clamp(step, 0, std::max(0, static_cast<int>(steps_->size()) - 1));
}

void Steps::refresh() {
    const int current = clampedStep(currentStep_.get());
    if (current != currentStep_.get()) {
        // The write runs this again, and that run rebuilds the row.
        currentStep_.set(current);
        return;
    }
    auto& row = static_cast<QHBoxLayout&>(*layout());
    while (QLayoutItem* item = row.takeAt(0)) {
        // Deleting a layout item does not delete its widget, so both go. The closing stretch has
        // no widget, and deleting null does nothing.
        delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < steps_->size(); ++i) {
        const int step = static_cast<int>(i);
        if (step > 0) {
            auto* arrow = new QLabel(QString::fromUtf8(ARROW));
            NodeExtension::of(*arrow).styleClass().add("label");
            row.addWidget(arrow);
        }
        auto* label = new QLabel(QString::number(step + 1) + ". " + steps_->at(i));
        auto& classes = NodeExtension::of(*label).styleClass();
        classes.add("label");
        classes.add(stateClass(step, currentStep_.get()));
        row.addWidget(label);
    }
    // The stretch takes the spare width, which keeps the labels together at the start of the row.
    row.addStretch();
}

}  // namespace vesk::ui::component
