#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QWidget>

#include "ui/component/echo_guard.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"
#include "ui/component/toggle_button.hpp"

namespace vesk::ui::component {

// A row of toggle buttons, one per item, shown by its text form, of which at
// most one is selected ("vesk-segmented"). The property "value" holds the
// item of the selected segment and is absent (T{}) whenever none is: writing
// a value selects the first segment with an equal item, or clears the
// selection and the value when none has one; clicking a segment selects the
// first segment equal to it, clicking the selected one again selects none.
// Replacing the items rebuilds the segments and keeps the value where an
// equal item remains.
template <OptionValue T>
class Segmented final : public Guarded<QWidget> {
public:
    explicit Segmented(std::vector<T> items = {}) : items_(ObservableList<T>::make(std::move(items))) {
        row_ = new QHBoxLayout(this);
        row_->setContentsMargins(0, 0, 0, 0);
        row_->setSpacing(0);
        NodeExtension::of(*this).styleClass().add("vesk-segmented");
        itemsListener_ = ScopedSubscription(items_->addListener([this](const ListChange<T>&) { rebuild(); }));
        value_.addListener([this](const T&, const T& value) {
            if (!selecting_) {
                select(firstMatch(value));
            }
        });
        rebuild();
    }

    // Replacing its contents rebuilds the segments.
    [[nodiscard]] ObservableList<T>& getItems() const noexcept { return *items_; }
    [[nodiscard]] Property<T>& valueProperty() noexcept { return value_; }
    [[nodiscard]] const T& getValue() const noexcept { return value_.get(); }
    void setValue(const T& value) { value_.set(value); }

    // The segments, in item order.
    [[nodiscard]] const std::vector<ToggleButton*>& segments() const noexcept { return segments_; }
    // The index of the selected segment, if any.
    [[nodiscard]] std::optional<std::size_t> selectedIndex() const noexcept { return selected_; }

private:
    void rebuild() {
        for (ToggleButton* segment : segments_) {
            segment->deleteLater();
            segment->hide();
            row_->removeWidget(segment);
        }
        segments_.clear();
        selected_.reset();
        for (std::size_t index = 0; index < items_->size(); ++index) {
            auto* segment = new ToggleButton(optionText(items_->at(index)));
            segment->selectedProperty().addListener([this, index](bool, bool selected) { clicked(index, selected); });
            row_->addWidget(segment);
            segments_.push_back(segment);
        }
        select(firstMatch(value_.get()));
    }

    void clicked(std::size_t index, bool selected) {
        if (syncing_) {
            return;
        }
        select(selected ? firstMatch(items_->at(index)) : std::nullopt);
    }

    std::optional<std::size_t> firstMatch(const T& value) const {
        const std::ptrdiff_t index = items_->indexOf(value);
        return index < 0 ? std::nullopt : std::optional(static_cast<std::size_t>(index));
    }

    void select(std::optional<std::size_t> index) {
        selected_ = index;
        {
            const EchoGuard guard(syncing_);
            for (std::size_t i = 0; i < segments_.size(); ++i) {
                segments_[i]->setSelected(index == i);
            }
        }
        const EchoGuard guard(selecting_);
        value_.set(index ? items_->at(*index) : T{});
    }

    std::shared_ptr<ObservableList<T>> items_;
    Property<T> value_{this, "value"};
    QHBoxLayout* row_;
    std::vector<ToggleButton*> segments_;
    std::optional<std::size_t> selected_;
    ScopedSubscription itemsListener_;
    bool syncing_ = false;
    bool selecting_ = false;
};

}  // namespace vesk::ui::component
