#pragma once

#include <memory>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QListWidget>

#include "ui/component/input.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/popover.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// A multi-line input that offers completions for @-mentions ("vesk-mentions").
// While the caret stands in a mention (an "@" at the start or after white
// space, then no white space up to the caret), the suggestions whose lower
// case starts with the typed part are listed in a pop-up below the input;
// choosing one (a click, or Down into the list and Enter) replaces the
// mention with "@", the suggestion and a blank. Positions are UTF-16 units,
// as the text is.
class Mentions final : public TextArea {
public:
    Mentions();
    ~Mentions() override;

    // The candidates in the application's order; changes update the pop-up
    // at once.
    [[nodiscard]] ObservableList<QString>& getSuggestions() const noexcept { return *suggestions_; }
    // Replaces the candidates in one change.
    void setSuggestions(std::vector<QString> suggestions) { suggestions_->setAll(std::move(suggestions)); }

    // Replaces the mention at the caret with "@", `value` and " ", and gives
    // the focus back to the input. Outside a mention: "No mention at caret".
    void insertMention(const QString& value);

    // The index of the "@" of the mention that `caret` stands in, or -1.
    [[nodiscard]] static int mentionStart(const QString& text, int caret);
    // The suggestions, in order, whose lower case starts with the lower case
    // of `query`.
    [[nodiscard]] static QStringList matching(const std::vector<QString>& suggestions, const QString& query);

    // The pop-up as it stands; none before it was first needed.
    [[nodiscard]] Popover* popover() const noexcept { return popover_.get(); }
    [[nodiscard]] QListWidget* suggestionList() const noexcept { return list_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    class SuggestionList;

    void updateSuggestions();
    Popover& livePopover();
    void insertChosen();

    std::shared_ptr<ObservableList<QString>> suggestions_ = ObservableList<QString>::make();
    // Made when first needed, and anew when the input left its window while
    // it showed (which closes a pop-up for good). It owns the list.
    std::unique_ptr<Popover> popover_;
    QPointer<QListWidget> list_;
    ScopedSubscription suggestionsWatch_;
    ScopedSubscription textWatch_;
    ScopedSubscription sceneWatch_;
};

}  // namespace vesk::ui::component
