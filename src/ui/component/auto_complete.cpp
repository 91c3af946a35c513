/*
 * Keeps three things in step: the line edit, the text property and the drop-down's items. Typing
 * updates text_ and then filters the suggestions into the combo box. Setting text_ from code
 * writes the line edit, whose change signal leads to the same filtering. syncing_ mutes that
 * signal while showItems() rebuilds the list, so the rebuild neither alters text_ nor filters
 * again.
 */
#include "ui/component/auto_complete.hpp"

#include <QtWidgets/QLineEdit>

#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/option_search.hpp"
#include "ui/component/scene_tracker.hpp"

namespace vesk::ui::component {

AutoComplete::AutoComplete() : DropDownBox(true) {
    NodeExtension::of(*this).styleClass().add("vesk-auto-complete");
    connectGuarded(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        if (syncing_) {
            return;
        }
        text_.set(text);
        filter(text);
    });
    text_.addListener([this](const QString&, const QString& text) {
        // Ends the loop between field and property; while typing the two already match, and an
        // extra setText() would throw the cursor to the end.
        if (lineEdit()->text() != text) {
            lineEdit()->setText(text);
        }
    });
    sceneWatch_ = ScopedSubscription(NodeExtension::of(*this).scene().window().addListener([this](QWidget*, QWidget* window) {
        if (window == nullptr) {
            loading_.set(false);
            hidePopup();
        }
    }));
}

void AutoComplete::setSuggestions(std::vector<QString> values) {
    suggestions_->setAll(values);
    showItems(values);
}

std::vector<QString> AutoComplete::shownItems() const {
    std::vector<QString> items;
    for (int i = 0; i < count(); ++i) {
        items.push_back(itemText(i));
    }
    return items;
}

void AutoComplete::filter(const QString& text) {
    const auto passes = searchFilter<QString>(text);
    std::vector<QString> kept;
    for (const QString& suggestion : *suggestions_) {
        // An empty filter function means no restriction, so the whole list is kept.
        if (!passes || passes(suggestion)) {
            kept.push_back(suggestion);
        }
    }
    showItems(kept);
}

void AutoComplete::showItems(const std::vector<QString>& items) {
    // Replacing the items of an editable combo box rewrites its text; the
    // typed text and the cursor stay.
    const EchoGuard guard(syncing_);
    const QString text = lineEdit()->text();
    const int cursor = lineEdit()->cursorPosition();
    clear();
    for (const QString& item : items) {
        addItem(item);
    }
    // Qt selects the first item added to an empty combo box. Clearing that selection also clears
    // the edit text, so the text is restored afterwards, and the cursor last because setText()
    // moves it.
    setCurrentIndex(-1);
    lineEdit()->setText(text);
    lineEdit()->setCursorPosition(cursor);
}

}  // namespace vesk::ui::component
