/*
 * Keeps a range value and two date pickers in step in both directions. A changed picker pulls the
 * other end along if the pair would be inverted, then the selectable days are narrowed and the new
 * range is published. A range set from outside goes to both pickers while a flag silences their
 * listeners. The range's constructor refuses an inverted pair, so the ends have to be put in order
 * before one is built.
 */
#include "ui/component/date_range_picker.hpp"

#include <QtWidgets/QHBoxLayout>

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

std::string dateText(const DatePicker::Value& date) {
    return date ? date->toString(Qt::ISODate).toStdString() : std::string("null");
}

}  // namespace

DatePicker::DateRange::DateRange(const Value& start, const Value& end) : start_(start), end_(end) {
    if (start && end && *start > *end) {
        throw base::ArgumentError(std::string("Start is after end"));
    }
}

std::string DatePicker::DateRange::toString() const {
    return "DateRange[start=" + dateText(start_) + ", end=" + dateText(end_) + "]";
}

DatePicker::Range::Range() : startPicker_(new DatePicker), endPicker_(new DatePicker) {
    startPicker_->setPromptText(QStringLiteral("Start date"));
    endPicker_->setPromptText(QStringLiteral("End date"));
    startPicker_->valueProperty().addListener([this](const Value&, const Value& start) { startChanged(start); });
    endPicker_->valueProperty().addListener([this](const Value&, const Value& end) { endChanged(end); });
    value_.addListener([this](const DateRange&, const DateRange& range) {
        if (updating_) {
            return;
        }
        // Without the guard, going from 1-5 March to 10-12 March would pass through start 10 and
        // end 5: startChanged would pull the end to 10 and publish that one-day range before the
        // real end is written.
        const EchoGuard guard(updating_);
        startPicker_->setValue(range.start());
        endPicker_->setValue(range.end());
        limitDays();
    });
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(startPicker_);
    row->addWidget(endPicker_);
    NodeExtension::of(*this).styleClass().add("vesk-date-range-picker");
}

void DatePicker::Range::setValue(const std::optional<DateRange>& range) {
    if (!range) {
        throw base::ArgumentError(std::string("Range cannot be null"));
    }
    setValue(*range);
}

void DatePicker::Range::startChanged(const Value& start) {
    if (updating_) {
        return;
    }
    const Value& end = endPicker_->getValue();
    if (start && end && *start > *end) {
        // A start of 12 March against an end of 10 March moves the end to 12 March. An open end
        // stays open.
        endPicker_->setValue(start);
    }
    limitDays();
    // The end is read from its picker again because it may just have moved.
    value_.set(DateRange(start, endPicker_->getValue()));
}

void DatePicker::Range::endChanged(const Value& end) {
    if (updating_) {
        return;
    }
    const Value& start = startPicker_->getValue();
    if (end && start && *end < *start) {
        startPicker_->setValue(end);
    }
    limitDays();
    value_.set(DateRange(startPicker_->getValue(), end));
}

void DatePicker::Range::limitDays() {
    startPicker_->setSelectableDays(std::nullopt, endPicker_->getValue());
    endPicker_->setSelectableDays(startPicker_->getValue(), std::nullopt);
}

}  // namespace vesk::ui::component
