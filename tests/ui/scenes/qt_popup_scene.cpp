/*
 * Builds a scene of controls that open pop-ups and returns typed pointers to them, so that a
 * caller can open each one in turn. qtPopupScene() gives the controls their values, spreads them
 * over equal columns inside a card, and puts the menu bar above it. Nothing is opened here. The
 * pointers refer to widgets inside the scene and should not be used after it is gone.
 */
#include "ui/scenes/qt_popup_scene.hpp"

#include <initializer_list>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/card.hpp"
#include "ui/component/observable_list.hpp"

namespace vesk::testing {

using namespace ui::component;

QtPopupScene qtPopupScene() {
    using Service = std::optional<QString>;
    const auto services = ObservableList<Service>::make(
        {Service(QStringLiteral("Local API")), Service(QStringLiteral("Dashboard")), Service(QStringLiteral("Metrics")),
         Service(QStringLiteral("WebSocket echo"))});
    auto* select = new Select<Service>(services);
    // The value is passed as text, so it has to be kept in step with the list of services above.
    select->setValue(Service(QStringLiteral("Dashboard")));
    auto* date = new DatePicker;
    date->setValue(QDate(2026, 2, 11));
    auto* notes = new Typography("Forwards the local API to the relay.");
    notes->setCopyable(true);
    notes->setEditable(true);

    auto* menu = new Menu;
    menu->addGroup("File", {"New proxy", "Import…", "Quit"}, {});
    menu->addGroup("Help", {"About"}, {});

    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(24);
    // The list's type is written out because the three pointers have different types, from which a
    // bare braced list could not deduce one. Each control gets its own column with a stretch
    // below, which holds it at the top, and the equal factors share the width.
    for (QWidget* control : std::initializer_list<QWidget*>{select, date, notes}) {
        auto* column = new QVBoxLayout;
        column->addWidget(control);
        column->addStretch(1);
        row->addLayout(column, 1);
    }
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(menu);
    // Room for the bar's drop-down above the card, so that the picture shows
    // it clear of the select's list.
    column->addSpacing(112);
    column->addWidget(new Card("Proxy", body));
    column->addStretch(1);
    return {content, menu, select, date, notes};
}

}  // namespace vesk::testing
