#include "ui/component/date_picker.hpp"

#include <QtWidgets/QCalendarWidget>

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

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
