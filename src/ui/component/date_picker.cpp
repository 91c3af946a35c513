#include "ui/component/date_picker.hpp"

#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtWidgets/QCalendarWidget>

#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/popup_shadow.hpp"

namespace vesk::ui::component {
namespace {

// The field's lowest date stands for "no date": Qt shows the special value
// text (the prompt) there.
const QDate NO_DATE(1752, 9, 14);

}  // namespace

DatePicker::DatePicker() {
    setCalendarPopup(true);
    setMinimumDate(NO_DATE);
    setSpecialValueText(QStringLiteral(" "));
    show(std::nullopt);
    NodeExtension::of(*this).styleClass().addAll({"combo-box-base", "date-picker", "vesk-date-picker"});
    connectGuarded(this, &QDateEdit::dateChanged, this, [this](const QDate& date) {
        if (!syncing_) {
            value_.set(date == NO_DATE ? Value() : Value(date));
        }
    });
    value_.addListener([this](const Value&, const Value& value) { show(value); });
    calendarWidget()->installEventFilter(this);
    // The calendar's pop-up window holds it.
    PopupShadow::under(*calendarWidget()->window(), POPUP_RADIUS);
    setStyleSheet(dropDownSheet("QDateEdit"));
    indentEditor(*lineEdit());
}

void DatePicker::paintEvent(QPaintEvent* event) {
    QDateEdit::paintEvent(event);
    paintDropDownChevron(*this);
}

void DatePicker::setSelectableDays(const Value& first, const Value& last) {
    firstSelectable_ = first;
    lastSelectable_ = last;
    if (calendarWidget()->isVisible()) {
        limitPopup();
    }
}

bool DatePicker::isSelectableDay(QDate day) const noexcept {
    return !(firstSelectable_ && day < *firstSelectable_) && !(lastSelectable_ && day > *lastSelectable_);
}

bool DatePicker::eventFilter(QObject* watched, QEvent* event) {
    // The field gives the pop-up its own range each time it opens it.
    if (watched == calendarWidget() && event->type() == QEvent::Show) {
        guarded(FailureSite::EVENT_HANDLER, [this] { limitPopup(); });
    }
    return Guarded<QDateEdit>::eventFilter(watched, event);
}

void DatePicker::limitPopup() {
    QCalendarWidget& calendar = *calendarWidget();
    // Clamping the pop-up's own selection must not write the field.
    const QSignalBlocker quiet(calendar);
    calendar.setDateRange(firstSelectable_.value_or(minimumDate()), lastSelectable_.value_or(maximumDate()));
}

void DatePicker::show(const Value& value) {
    const EchoGuard guard(syncing_);
    setDate(value.value_or(NO_DATE));
    if (!value) {
        // Without a date the pop-up opens on the current month.
        const QDate today = QDate::currentDate();
        calendarWidget()->setCurrentPage(today.year(), today.month());
    }
}

}  // namespace vesk::ui::component
