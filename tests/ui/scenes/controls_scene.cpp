/*
 * Builds one widget tree that shows small controls in fixed states. controlsScene() creates the
 * controls, sets their state and passes them in groups to row(), which lays each group out on one
 * line of a vertical column. The tinted tags and the alert take their style from surfaceTone(),
 * which only names palette variables, so the colours depend on a theme that defines them. The
 * caller receives the root widget without a parent and owns it.
 */
#include "ui/scenes/controls_scene.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/alert.hpp"
#include "ui/component/button.hpp"
#include "ui/component/checkbox.hpp"
#include "ui/component/radio.hpp"
#include "ui/component/slider.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/toggle_group.hpp"
#include "ui/component/util.hpp"
#include "ui/scenes/scene_theme.hpp"

namespace vesk::testing {

using namespace ui::component;

namespace {

// Adding a widget to the layout makes it a child of the new line, so the line owns what it is
// given. Widgets have stretch 0 and the trailing space has 1, so spare width goes to the right
// end.
QWidget* row(std::initializer_list<QWidget*> widgets) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    for (QWidget* widget : widgets) {
        layout->addWidget(widget, 0, Qt::AlignVCenter);
    }
    layout->addStretch(1);
    return line;
}

}  // namespace

QWidget* controlsScene() {
    auto* scene = new QWidget;
    auto* column = new QVBoxLayout(scene);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* off = new Checkbox("Off");
    auto* on = new Checkbox("On");
    on->setSelected(true);
    auto* some = new Checkbox("Some");
    some->setIndeterminate(true);
    column->addWidget(row({off, on, some}));

    // The group lives as long as the scene's radios.
    auto* group = new ToggleGroup;
    auto* http = new Radio("HTTP");
    auto* socket = new Radio("WebSocket");
    // The group is created without a parent, so this connection is what deletes it when the scene
    // goes.
    QObject::connect(scene, &QObject::destroyed, [group] { delete group; });
    http->setToggleGroup(group);
    socket->setToggleGroup(group);
    socket->setSelected(true);
    column->addWidget(row({http, socket}));

    auto* slider = new Slider(0, 100, 60);
    slider->setShowTickMarks(true);
    slider->setShowTickLabels(true);
    slider->setMinimumWidth(320);
    column->addWidget(row({slider}));

    auto* neutral = new Tag("Idle");
    auto* success = new Tag("Connected");
    Util::style(success, surfaceTone("success", "soft"));
    auto* danger = new Tag("Refused");
    Util::style(danger, surfaceTone("danger", "soft"));
    danger->setClosable(true);
    column->addWidget(row({neutral, success, danger}));

    auto* loading = new Button("Saving");
    loading->setLoading(true);
    column->addWidget(row({new Button("Save"), loading}));

    auto* alert = new Alert("Relay unreachable", new QLabel("The agent tries again in 30 seconds."));
    Util::style(alert, surfaceTone("warning", "soft"));
    // The alert skips row() and goes straight into the column, so no trailing stretch competes
    // with it for width.
    column->addWidget(alert);
    scene->setMinimumWidth(460);
    return scene;
}

}  // namespace vesk::testing
