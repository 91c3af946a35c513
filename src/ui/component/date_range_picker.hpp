#pragma once

#include <optional>
#include <string>

#include <QtCore/QDate>
#include <QtWidgets/QWidget>

#include "ui/component/date_picker.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A range of days, either end of which may be open; when both are present
// the start is not after the end (equal ends are a one-day range).
class DatePicker::DateRange {
public:
    // Both ends open.
    DateRange() = default;
    // Fails with "Start is after end" for an inverted pair.
    DateRange(const Value& start, const Value& end);

    [[nodiscard]] const Value& start() const noexcept { return start_; }
    [[nodiscard]] const Value& end() const noexcept { return end_; }
    [[nodiscard]] bool operator==(const DateRange&) const = default;
    // "DateRange[start=2026-01-05, end=null]".
    [[nodiscard]] std::string toString() const;

private:
    Value start_;
    Value end_;
};

// Picks a range with a start and an end picker side by side, 8 apart
// ("vesk-date-range-picker"). The pop-ups offer no day that would invert the
// range; a typed date that does moves the other end to it.
class DatePicker::Range final : public QWidget {
public:
    Range();

    [[nodiscard]] const ObservableValue<DateRange>& valueProperty() const noexcept { return value_; }
    [[nodiscard]] const DateRange& getValue() const noexcept { return value_.get(); }
    void setValue(const DateRange& range) { value_.set(range); }
    // An absent range fails with "Range cannot be null" before anything is
    // written.
    void setValue(const std::optional<DateRange>& range);

    [[nodiscard]] DatePicker& getStartPicker() const noexcept { return *startPicker_; }
    [[nodiscard]] DatePicker& getEndPicker() const noexcept { return *endPicker_; }

private:
    void startChanged(const Value& start);
    void endChanged(const Value& end);
    void limitDays();

    DatePicker* startPicker_;
    DatePicker* endPicker_;
    Property<DateRange> value_{this, "value"};
    bool updating_ = false;
};

}  // namespace vesk::ui::component
