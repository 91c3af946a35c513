/*
 * Builds two scenes of value pickers, each set to a fixed value so that the content does not
 * depend on the current date. calendarAndNumberScene() sets a calendar inside a configuration
 * provider next to a number input. pickersScene() stacks the others in one column. Both return a
 * root widget without a parent, which the caller owns.
 */
#include "ui/scenes/pickers_scene.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/calendar.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/cascader.hpp"
#include "ui/component/color_picker.hpp"
#include "ui/component/date_range_picker.hpp"
#include "ui/component/input_number.hpp"
#include "ui/component/rate.hpp"
#include "ui/component/slider_range.hpp"
#include "ui/component/time_picker.hpp"

namespace vesk::testing {

using namespace ui::component;

QWidget* calendarAndNumberScene() {
    auto* scene = new QWidget;
    auto* row = new QHBoxLayout(scene);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    // The calendar's locale comes from its provider.
    auto* provider = new ConfigProvider(ContentOwnership::OWNED);
    // Naming the locale keeps the calendar from depending on the machine's own. Weeks begin on
    // Sunday in US English, and 1 February 2026 is a Sunday, so the month is exactly four whole
    // weeks.
    provider->setConfig(ComponentConfig("System", 14, ComponentConfig::Density::STANDARD, 6, true,
                                        QLocale(QLocale::English, QLocale::UnitedStates)));
    auto* calendar = new Calendar;
    provider->setContent(calendar);
    calendar->setValue(QDate(2026, 2, 11));
    row->addWidget(provider, 0, Qt::AlignTop);

    auto* side = new QWidget;
    auto* column = new QVBoxLayout(side);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* amount = new InputNumber(Decimal(0), Decimal(1000), Decimal::parse("12.5"), Decimal(1));
    // Two decimal places turn the starting 12.5 into 12.50.
    amount->setScale(2);
    column->addWidget(amount);
    column->addStretch();
    // Top alignment keeps the side column level with the calendar's upper edge.
    row->addWidget(side, 0, Qt::AlignTop);
    return scene;
}

QWidget* pickersScene() {
    auto* scene = new QWidget;
    auto* column = new QVBoxLayout(scene);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* time = new TimePicker(30);
    time->setValue(QTime(9, 30));
    column->addWidget(time);

    auto* dates = new DatePicker::Range;
    // The range runs from a Monday to the Friday of the same week, so it stays within one calendar
    // row.
    dates->setValue(DatePicker::DateRange(QDate(2026, 2, 9), QDate(2026, 2, 13)));
    column->addWidget(dates);

    using Item = Cascader::Item;
    auto* region = new Cascader({Item("eu", "Europe", {Item("de", "Germany", {Item("ber", "Berlin")})}),
                                 Item("as", "Asia")});
    // The path lists the items' keys, not their labels, from the top level down: Europe, Germany,
    // Berlin. It has to match the keys given above.
    region->selectPath({"eu", "de", "ber"});
    column->addWidget(region);

    auto* colour = new ColorPicker;
    // The fractions come to about 38, 99 and 235 of 255, with an alpha of 153, so the picker
    // starts on a partly transparent blue.
    colour->setValue(QColor::fromRgbF(0.15f, 0.39f, 0.92f, 0.6f));
    column->addWidget(colour);

    auto* rating = new Rate(5);
    rating->setValue(3);
    column->addWidget(rating);

    column->addWidget(new Slider::Range(0, 100, 20, 80));
    column->addStretch();
    return scene;
}

}  // namespace vesk::testing
