#include "ui/scenes/pickers_scene.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/calendar.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/input_number.hpp"

namespace vesk::testing {

using namespace ui::component;

QWidget* calendarAndNumberScene() {
    auto* scene = new QWidget;
    auto* row = new QHBoxLayout(scene);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);

    // The calendar's locale comes from its provider.
    auto* provider = new ConfigProvider(ContentOwnership::OWNED);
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
    amount->setScale(2);
    column->addWidget(amount);
    column->addStretch();
    row->addWidget(side, 0, Qt::AlignTop);
    return scene;
}

}  // namespace vesk::testing
