/*
 * Shows a rating as a row of star toggles and keeps the two in step. Clicks and setValue() both go
 * through RatingProperty::accept(), which checks the range before it stores; the value's listener
 * then has refresh() set the stars.
 */
#include "ui/component/rate.hpp"

#include <QtWidgets/QHBoxLayout>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

int requirePositive(int maximum) {
    if (maximum < 1) {
        throw base::ArgumentError(std::string("maximum must be positive"));
    }
    return maximum;
}

}  // namespace

// value_ is initialised before maximum_, which works because the property only keeps a reference
// to its owner and reads the maximum later, in accept().
Rate::Rate(int maximum) : value_(std::make_unique<RatingProperty>(*this)), maximum_(requirePositive(maximum)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (int k = 1; k <= maximum_; ++k) {
        auto* star = new ToggleButton(QStringLiteral("★"));
        star->setAccessibleName(QStringLiteral("Rate %1 of %2").arg(k).arg(maximum_));
        connectGuarded(star, &QAbstractButton::clicked, this, [this, k] {
            value_->accept(k);
            // A click on the star of the current rating flipped it alone.
            refresh(k);
        });
        row->addWidget(star);
    }
    // Added after the stars, so that star k stays at layout index k - 1, where star() looks for
    // it.
    row->addStretch();
    value_->addListener([this](int, int rating) { refresh(rating); });
    NodeExtension::of(*this).styleClass().add("vesk-rate");
}

Rate::~Rate() = default;

int Rate::getValue() const noexcept { return value_->get(); }

void Rate::setValue(int rating) { value_->accept(rating); }

ToggleButton& Rate::star(int k) const {
    if (k < 1 || k > maximum_) {
        // Reports the zero-based index: star(6) of five gives index 5 for length 5.
        throw base::IndexError("Index " + std::to_string(k - 1) + " out of bounds for length " + std::to_string(maximum_));
    }
    return *static_cast<ToggleButton*>(layout()->itemAt(k - 1)->widget());
}

void Rate::refresh(int rating) {
    for (int k = 1; k <= maximum_; ++k) {
        star(k).setSelected(rating >= k);
    }
}

void Rate::RatingProperty::accept(int rating) {
    // Zero is allowed and leaves no star selected.
    if (rating < 0 || rating > owner_.getMaximum()) {
        throw base::ArgumentError(std::string("Rating outside range"));
    }
    value_.set(rating);
}

}  // namespace vesk::ui::component
