#pragma once

#include <optional>
#include <vector>

#include <QtCore/QString>
#include <QtCore/QTime>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A text that is not a time of the form "HH:mm".
class TimeParseError final : public base::ArgumentError {
public:
    using ArgumentError::ArgumentError;
};

// A drop-down of the times of day at a fixed minute step
// ("combo-box-base", "combo-box", "vesk-time-picker") that also takes a typed
// "HH:mm" time. Its value may be empty (shown as the empty text). Typed text
// is committed on Enter and when the field loses focus; a text that does not
// read as a time within earliest to latest leaves the value as it was and
// the field shows it again.
class TimePicker final : public DropDownBox {
public:
    using Value = std::optional<QTime>;

    // Fails with "Minute step outside range" outside 1 to 1440.
    explicit TimePicker(int minuteStep = 15);

    [[nodiscard]] Property<Value>& valueProperty() noexcept { return value_; }
    [[nodiscard]] const Value& getValue() const noexcept { return value_.get(); }
    void setValue(const Value& time) { value_.set(time); }

    // Fails with "Minute step outside range" outside 1 to 1440 and changes
    // nothing; otherwise rebuilds the items.
    void setMinuteStep(int step);
    [[nodiscard]] int getMinuteStep() const noexcept { return minuteStep_; }

    [[nodiscard]] QTime getEarliest() const noexcept { return earliest_; }
    [[nodiscard]] QTime getLatest() const noexcept { return latest_; }
    // Limits the items and typed times to earliest to latest; fails with
    // "Earliest time is after latest" (or a null error for an invalid time)
    // and changes nothing.
    void setAllowedRange(QTime earliest, QTime latest);

    // The offered times, earliest first.
    [[nodiscard]] const std::vector<QTime>& items() const noexcept { return items_; }

    // The converter: "" for none, else "HH:mm" (seconds are not shown).
    [[nodiscard]] static QString toString(const Value& time);
    // None for a blank text; a TimeParseError for what is not two hour
    // digits (00 to 23), a colon and two minute digits (00 to 59); "Time
    // outside allowed range" before earliest or after latest.
    [[nodiscard]] Value fromString(const QString& text) const;

    // The times from 00:00 in steps of `minuteStep` minutes that lie within
    // earliest to latest.
    [[nodiscard]] static std::vector<QTime> times(int minuteStep, QTime earliest, QTime latest);

private:
    void rebuild();
    void show(const Value& time);
    void commitText();

    Property<Value> value_{this, "value"};
    QTime earliest_{0, 0};
    QTime latest_{23, 59, 59, 999};
    int minuteStep_ = 0;
    std::vector<QTime> items_;
};

// A column of entries ("vesk-timeline"), each a time label followed by its
// content ("vesk-timeline-entry").
class Timeline final : public QWidget {
public:
    Timeline();
    // Appends an entry; the timeline takes `content` as its child.
    void add(const QString& time, QWidget* content);
    // Removes every entry; their contents leave with their parent cleared
    // (they are the caller's).
    void clear();
};

}  // namespace vesk::ui::component
