#pragma once

#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>

#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// A free-text field with a drop-down of suggestions ("combo-box-base",
// "combo-box", "vesk-auto-complete"). At every change of the text the
// drop-down keeps, in order, the suggestions that contain the text, ignoring
// case. The typed text, not a chosen item, is the field's value ("text").
class AutoComplete final : public DropDownBox {
public:
    AutoComplete();

    [[nodiscard]] Property<QString>& textProperty() noexcept { return text_; }
    [[nodiscard]] const QString& getText() const noexcept { return text_.get(); }
    void setPromptText(const QString& prompt) { lineEdit()->setPlaceholderText(prompt); }

    // Replaces the suggestions and shows them all in the drop-down; the next
    // change of the text filters them again.
    void setSuggestions(std::vector<QString> values);
    [[nodiscard]] const ReadOnlyList<QString>& getSuggestions() const noexcept { return *suggestions_; }
    // What the drop-down offers now.
    [[nodiscard]] std::vector<QString> shownItems() const;

    [[nodiscard]] Property<bool>& loadingProperty() noexcept { return loading_; }
    [[nodiscard]] bool isLoading() const noexcept { return loading_.get(); }

private:
    void filter(const QString& text);
    void showItems(const std::vector<QString>& items);

    std::shared_ptr<ObservableList<QString>> suggestions_ = ObservableList<QString>::make();
    Property<QString> text_{this, "text"};
    Property<bool> loading_{this, "loading", false};
    ScopedSubscription sceneWatch_;
    bool syncing_ = false;
};

}  // namespace vesk::ui::component
