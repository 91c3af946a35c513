#pragma once

#include <memory>
#include <string>

#include <QtWidgets/QWidget>

#include "ui/component/property.hpp"
#include "ui/component/toggle_button.hpp"

namespace vesk::ui::component {

// The star rating ("vesk-rate"): one star toggle ("★") per point of the
// scale; star k is selected exactly when k <= the rating. Clicking star k
// rates k (a second click keeps it). The rating is always within 0 to the
// maximum.
class Rate final : public QWidget {
public:
    class RatingProperty;

    // Fails with "maximum must be positive" below 1.
    explicit Rate(int maximum = 5);
    ~Rate() override;

    [[nodiscard]] RatingProperty& valueProperty() noexcept { return *value_; }
    [[nodiscard]] int getValue() const noexcept;
    // Fails with "Rating outside range" outside 0 to the maximum.
    void setValue(int rating);
    [[nodiscard]] int getMaximum() const noexcept { return maximum_; }
    // Star k (1 to the maximum).
    [[nodiscard]] ToggleButton& star(int k) const;

private:
    void refresh(int rating);

    std::unique_ptr<RatingProperty> value_;
    int maximum_;
};

// The rating of one Rate ("value"): every write is checked against the
// range, and it is never bound.
class Rate::RatingProperty final : public ObservableValue<int> {
public:
    explicit RatingProperty(const Rate& owner) : owner_(owner), value_(&owner, "value", 0) {}

    [[nodiscard]] const int& get() const override { return value_.get(); }
    // Fails with "Rating outside range" outside 0 to the owner's maximum and
    // changes nothing; an equal rating is no change.
    void accept(int rating);
    void set(int rating) { accept(rating); }
    [[nodiscard]] static constexpr bool isBound() noexcept { return false; }
    [[nodiscard]] const std::string& name() const noexcept { return value_.name(); }

    Subscription addInvalidationListener(InvalidationListener listener) const override {
        return value_.addInvalidationListener(std::move(listener));
    }
    Subscription addListener(ChangeListener listener) const override { return value_.addListener(std::move(listener)); }

private:
    const Rate& owner_;
    Property<int> value_;
};

}  // namespace vesk::ui::component
