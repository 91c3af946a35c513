#pragma once

#include <optional>

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtWidgets/QDateEdit>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// The library's date picker ("combo-box-base", "date-picker",
// "vesk-date-picker"): a date field with a calendar pop-up whose value may be
// empty (none at first), shown then as the prompt text.
class DatePicker final : public Guarded<QDateEdit> {
public:
    using Value = std::optional<QDate>;
    class DateRange;
    class Range;

    DatePicker();

    [[nodiscard]] Property<Value>& valueProperty() noexcept { return value_; }
    [[nodiscard]] const Value& getValue() const noexcept { return value_.get(); }
    void setValue(const Value& value) { value_.set(value); }
    void setPromptText(const QString& prompt) { setSpecialValueText(prompt.isEmpty() ? QStringLiteral(" ") : prompt); }

    // Limits the days the pop-up offers to `first` to `last` (none: open on
    // that side). Typed dates are not limited.
    void setSelectableDays(const Value& first, const Value& last);
    [[nodiscard]] bool isSelectableDay(QDate day) const noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void show(const Value& value);
    void limitPopup();
    void dressPopup();

    Value firstSelectable_;
    Value lastSelectable_;

    Property<Value> value_{this, "value"};
    bool syncing_ = false;
};

}  // namespace vesk::ui::component
