/*
 * Assembles one card from three separately built widgets: a header, a body of fields and a footer
 * of buttons. Each part has its own layout, and the card receives them only once they are filled.
 * The status tag refers to palette variables through surfaceTone(), so its colours need a theme
 * that defines them.
 */
#include "ui/scenes/proxy_card_scene.hpp"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/button.hpp"
#include "ui/component/card.hpp"
#include "ui/component/input.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/switch.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/util.hpp"
#include "ui/scenes/scene_theme.hpp"

namespace vesk::testing {

using namespace ui::component;

QWidget* proxyCard() {
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 10);
    auto* name = new Input("Local API");
    auto* status = new Tag("Connected");
    // The tone the toolkit gives a connected proxy's tag.
    Util::style(status, surfaceTone("success", "soft"));
    // The name has the only stretch in the row, so it takes the spare width while the tag keeps
    // its own size.
    headerRow->addWidget(name, 1);
    headerRow->addWidget(status, 0, Qt::AlignVCenter);

    auto* content = new QWidget;
    auto* fields = new QVBoxLayout(content);
    fields->setContentsMargins(0, 0, 0, 10);
    fields->setSpacing(8);
    auto* control = new Input("https://relay.example.net/control/7f3a");
    auto* local = new Input;
    // This input is given no text, so the prompt is what it has to show.
    local->setPromptText("Local Base URL");
    fields->addWidget(control);
    fields->addWidget(local);
    auto* start = new Switch("Start with the agent");
    start->setSelected(true);
    fields->addWidget(start);

    auto* footer = new QWidget;
    auto* buttons = new QHBoxLayout(footer);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addStretch(1);
    auto* remove = new Button("Remove");
    NodeExtension::of(*remove).styleClass().add("danger");
    auto* test = new Button("Test");
    NodeExtension::of(*test).styleClass().add("outlined");
    auto* save = new Button("Save");
    // The order of this list is the order on screen, left to right; the stretch before it moves
    // the group to the right edge.
    for (Button* button : {remove, test, save}) {
        buttons->addWidget(button);
    }

    // The title is left empty because the header widget set next fills that place with the name
    // and the status.
    auto* card = new Card("", content);
    card->setHeader(header);
    card->setBottom(footer);
    card->setMinimumWidth(460);
    return card;
}

}  // namespace vesk::testing
