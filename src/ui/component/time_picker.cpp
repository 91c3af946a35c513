/*
 * Offers the times of day as a drop-down with a text field, and a column of timed entries. In the
 * picker the value property is the centre: choosing an item or committing text writes it, and its
 * listener writes the display back. Changing the step or range rebuilds the items from midnight
 * and then shows the current value again, without checking it against the new range. Each timeline
 * entry is a row holding a label and, if given, the caller's content widget.
 */
#include "ui/component/time_picker.hpp"

#include <algorithm>
#include <memory>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

constexpr int MINUTES_PER_DAY = 1440;

// The value of two ASCII digits at `at`, or -1.
int twoDigits(const QString& text, qsizetype at) {
    const QChar high = text[at];
    const QChar low = text[at + 1];
    if (high < u'0' || high > u'9' || low < u'0' || low > u'9') {
        return -1;
    }
    return (high.unicode() - u'0') * 10 + (low.unicode() - u'0');
}

}  // namespace

TimePicker::TimePicker(int minuteStep) : DropDownBox(true) {
    // Also fills the list for the first time; the range already has its default values here.
    setMinuteStep(minuteStep);
    NodeExtension::of(*this).styleClass().add("vesk-time-picker");
    // Qt emits activated for a user's choice but not for setCurrentIndex, so show() does not write
    // the value back through this handler.
    connectGuarded(this, &QComboBox::activated, this, [this](int index) {
        value_.set(items_.at(static_cast<std::size_t>(index)));
    });
    connectGuarded(lineEdit(), &QLineEdit::editingFinished, this, [this] { commitText(); });
    value_.addListener([this](const Value&, const Value& time) { show(time); });
}

void TimePicker::setMinuteStep(int step) {
    // A step of 0 would keep times() looping forever; at 1440 the only candidate is 00:00.
    if (step < 1 || step > MINUTES_PER_DAY) {
        throw base::ArgumentError(std::string("Minute step outside range"));
    }
    minuteStep_ = step;
    rebuild();
}

void TimePicker::setAllowedRange(QTime earliest, QTime latest) {
    if (!earliest.isValid() || !latest.isValid()) {
        throw base::MissingValueError();
    }
    if (earliest > latest) {
        throw base::ArgumentError(std::string("Earliest time is after latest"));
    }
    earliest_ = earliest;
    latest_ = latest;
    rebuild();
}

QString TimePicker::toString(const Value& time) {
    return time ? time->toString(QStringLiteral("HH:mm")) : QString();
}

TimePicker::Value TimePicker::fromString(const QString& text) const {
    if (text.trimmed().isEmpty()) {
        return std::nullopt;
    }
    // Length and colon are tested first because twoDigits reads two characters without checking
    // bounds. Only the blank test trims, so " 9:30" fails on its leading space.
    const int hour = text.size() == 5 && text[2] == u':' ? twoDigits(text, 0) : -1;
    const int minute = hour >= 0 ? twoDigits(text, 3) : -1;
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59) {
        throw TimeParseError("Text '" + text.toStdString() + "' could not be parsed as HH:mm");
    }
    const QTime time(hour, minute);
    if (time < earliest_ || time > latest_) {
        throw base::ArgumentError(std::string("Time outside allowed range"));
    }
    return time;
}

std::vector<QTime> TimePicker::times(int minuteStep, QTime earliest, QTime latest) {
    std::vector<QTime> times;
    // Steps count from midnight, not from earliest: step 15 within 09:10 to 10:00 gives 09:15,
    // 09:30, 09:45 and 10:00.
    for (int minutes = 0; minutes < MINUTES_PER_DAY; minutes += minuteStep) {
        const QTime time(minutes / 60, minutes % 60);
        if (time >= earliest && time <= latest) {
            times.push_back(time);
        }
    }
    return times;
}

void TimePicker::rebuild() {
    items_ = times(minuteStep_, earliest_, latest_);
    clear();
    for (const QTime& time : items_) {
        addItem(toString(time));
    }
    // Qt makes the first item added to an empty combo box current, so the real value has to be
    // shown again.
    show(getValue());
}

void TimePicker::show(const Value& time) {
    const auto found = time ? std::find(items_.begin(), items_.end(), *time) : items_.end();
    // The index goes before the text, since setting it rewrites the field. A value of 09:07 at
    // step 15 matches no item, gets index -1 and is still shown as text.
    setCurrentIndex(found == items_.end() ? -1 : static_cast<int>(found - items_.begin()));
    lineEdit()->setText(toString(time));
}

void TimePicker::commitText() {
    const QString text = lineEdit()->text();
    // editingFinished also comes without an edit. Stopping here keeps the seconds of a value such
    // as 09:30:45, which the text "09:30" would drop.
    if (text == toString(getValue())) {
        return;
    }
    // A text that is no time in range keeps the value: the failure must not
    // escape the key press or focus change that committed it.
    try {
        value_.set(fromString(text));
    } catch (const base::Failure&) {
        show(getValue());
    }
}

Timeline::Timeline() {
    NodeExtension::of(*this).styleClass().add("vesk-timeline");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

void Timeline::add(const QString& time, QWidget* content) {
    auto* entry = new QWidget;
    NodeExtension::of(*entry).styleClass().add("vesk-timeline-entry");
    auto* row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(time));
    if (content != nullptr) {
        row->addWidget(content);
    }
    layout()->addWidget(entry);
}

void Timeline::clear() {
    while (QLayoutItem* const item = layout()->takeAt(0)) {
        // takeAt gives up ownership of the layout item but does not delete its widget, so both are
        // deleted here, the entry at the end of each pass.
        const std::unique_ptr<QWidget> entry(item->widget());
        delete item;
        if (QLayoutItem* const content = entry->layout()->itemAt(1)) {
            // Detached before the entry is deleted, which would otherwise delete its child too.
            // Position 0 is the time label; an entry without content has nothing at 1.
            content->widget()->setParent(nullptr);
        }
    }
}

}  // namespace vesk::ui::component
