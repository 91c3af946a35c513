#include "ui/component/date_picker.hpp"

#include <QtCore/QEvent>
#include <QtCore/QSignalBlocker>
#include <QtGui/QIcon>
#include <QtGui/QPixmap>
#include <QtWidgets/QCalendarWidget>
#include <QtWidgets/QToolButton>

#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/popup_shadow.hpp"
#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {
namespace {

// The field's lowest date stands for "no date": Qt shows the special value
// text (the prompt) there.
const QDate NO_DATE(1752, 9, 14);

// The calendar's day grid is a table view: the rows' padding and dividers of
// the themed tables would squeeze the days out of their cells.
const QString DAY_GRID_SHEET = QStringLiteral("QTableView::item { padding: 0px; border: none; }");

// A month arrow of the calendar's bar: the drawn chevron in `colour`.
QIcon monthArrow(const QWidget& button, const QColor& colour, Qt::ArrowType pointing) {
    constexpr int SIDE = 16;
    const qreal ratio = button.devicePixelRatioF();
    QPixmap arrow(QSize(SIDE, SIDE) * ratio);
    arrow.setDevicePixelRatio(ratio);
    arrow.fill(Qt::transparent);
    QPainter painter(&arrow);
    paintChevron(painter, QPointF(SIDE / 2.0, SIDE / 2.0), colour, pointing);
    return QIcon(arrow);
}

}  // namespace

// The calendar's month bar in the pop-up look of the theme standing at the
// field: the raised surface above a divider, the month and year buttons and
// the drawn arrows in the text colour, a soft fill under the pointer. Qt's
// own bar (the selection colour) outside a theme.
void DatePicker::dressPopup() {
    QCalendarWidget& calendar = *calendarWidget();
    const auto surface = themedColour(*this, "-vesk-surface-raised");
    const auto divider = themedColour(*this, "-vesk-divider");
    const auto text = themedColour(*this, "-vesk-text");
    const auto hovered = themedColour(*this, "-vesk-neutral-soft-hovered-background");
    if (!surface || !divider || !text || !hovered) {
        calendar.setStyleSheet(DAY_GRID_SHEET);
        return;
    }
    const auto name = [](const QColor& colour) { return colour.name(QColor::HexArgb); };
    calendar.setStyleSheet(
        DAY_GRID_SHEET +
        QStringLiteral(" #qt_calendar_navigationbar { background-color: %1; border-bottom: 1px solid %2; }"
                       " #qt_calendar_navigationbar QToolButton { color: %3; background-color: transparent;"
                       " border: none; border-radius: 4px; padding: 2px 6px; font-weight: 600; }"
                       " #qt_calendar_navigationbar QToolButton:hover { background-color: %4; }"
                       " #qt_calendar_navigationbar QToolButton::menu-indicator { image: none; width: 0px; }")
            .arg(name(*surface), name(*divider), name(*text), name(*hovered)));
    // Qt swaps the arrows in a right-to-left layout.
    const bool leftToRight = calendar.layoutDirection() == Qt::LeftToRight;
    for (const auto& [button, pointing] :
         {std::pair{"qt_calendar_prevmonth", leftToRight ? Qt::LeftArrow : Qt::RightArrow},
          std::pair{"qt_calendar_nextmonth", leftToRight ? Qt::RightArrow : Qt::LeftArrow}}) {
        if (auto* arrow = calendar.findChild<QToolButton*>(QLatin1String(button))) {
            arrow->setIcon(monthArrow(*arrow, *text, pointing));
        }
    }
}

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
    calendarWidget()->setStyleSheet(DAY_GRID_SHEET);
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
        guarded(FailureSite::EVENT_HANDLER, [this] {
            dressPopup();
            limitPopup();
        });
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
