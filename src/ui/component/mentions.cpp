/*
 * Offers completions while the caret stands in an "@" mention and swaps the chosen one into the
 * text. Edits, caret moves and changes of the candidates all lead to updateSuggestions(), which
 * finds the mention, filters the candidates and fills, shows or hides the pop-up. A choice in the
 * list comes back through insertChosen() to insertMention(), which works out the mention afresh
 * from the current text and caret. The pop-up and its list are made together by livePopover(), so
 * list_ is null until that has run.
 */
#include "ui/component/mentions.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include <QtGui/QKeyEvent>
#include <QtGui/QTextCursor>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// Surrogates are never white space, so UTF-16 units can be tested one by one.
bool isSpace(QChar unit) noexcept { return base::isWhitespace(unit.unicode()); }

}  // namespace

// The pop-up's list: a click or Enter inserts the selected suggestion.
class Mentions::SuggestionList final : public Guarded<QListWidget> {
public:
    explicit SuggestionList(Mentions& input) : input_(input) {
        setFocusPolicy(Qt::StrongFocus);
        connectGuarded(static_cast<QListWidget*>(this), &QListWidget::itemClicked, this,
                       [this] { input_.insertChosen(); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            event->accept();
            input_.insertChosen();
            return;
        }
        Guarded::keyPressEvent(event);
    }

private:
    Mentions& input_;
};

Mentions::Mentions() {
    NodeExtension& extension = NodeExtension::of(*this);
    extension.styleClass().add("vesk-mentions");
    suggestionsWatch_ = ScopedSubscription(suggestions_->addListener([this](const auto&) { updateSuggestions(); }));
    textWatch_ = ScopedSubscription(textProperty().addListener([this](const QString&, const QString&) {
        updateSuggestions();
    }));
    connectGuarded(static_cast<QPlainTextEdit*>(this), &QPlainTextEdit::cursorPositionChanged, this,
                   [this] { updateSuggestions(); });
    sceneWatch_ = ScopedSubscription(extension.scene().window().addListener([this](QWidget*, QWidget* window) {
        if (window == nullptr && popover_ != nullptr) {
            popover_->close();
        }
    }));
}

Mentions::~Mentions() = default;

// With "hi @bo" and caret 6 the result is 3. Only the nearest "@" before the caret counts: "@a@b"
// with caret 4 finds index 2, sees "a" before it and gives -1 without trying the first "@".
int Mentions::mentionStart(const QString& text, int caret) {
    const qsizetype end = std::clamp<qsizetype>(caret, 0, text.size());
    // lastIndexOf would read a start of -1 as the end of the text.
    const qsizetype at = end == 0 ? -1 : text.lastIndexOf(QLatin1Char('@'), end - 1);
    if (at < 0) {
        return -1;
    }
    if (at > 0 && !isSpace(text[at - 1])) {
        return -1;
    }
    for (qsizetype i = at + 1; i < end; ++i) {
        if (isSpace(text[i])) {
            return -1;
        }
    }
    return static_cast<int>(at);
}

QStringList Mentions::matching(const std::vector<QString>& suggestions, const QString& query) {
    // An empty query, as right after typing "@", is a prefix of everything and so lists all
    // candidates.
    const QString lower = query.toLower();
    QStringList matches;
    for (const QString& suggestion : suggestions) {
        if (suggestion.toLower().startsWith(lower)) {
            matches.append(suggestion);
        }
    }
    return matches;
}

void Mentions::updateSuggestions() {
    // The widget's own text: the caret may move before the text property
    // has heard of the edit.
    const QString text = toPlainText();
    const int caret = textCursor().position();
    const int start = mentionStart(text, caret);
    if (start < 0 || NodeExtension::of(*this).scene().window().get() == nullptr) {
        if (popover_ != nullptr) {
            popover_->hide();
        }
        return;
    }
    // Only the part up to the caret is the query: "hi @bo" with caret 6 and start 3 takes two
    // units from index 4, "bo".
    const QStringList matches = matching(suggestions_->items(), text.mid(start + 1, caret - start - 1));
    // Must run before list_ is used, as it may replace both the pop-up and the list.
    Popover& popover = livePopover();
    list_->clear();
    list_->addItems(matches);
    if (matches.isEmpty()) {
        popover.hide();
    } else if (!popover.isShowing()) {
        popover.show();
    }
}

Popover& Mentions::livePopover() {
    if (popover_ == nullptr || popover_->isClosed()) {
        auto* list = new SuggestionList(*this);
        popover_ = std::make_unique<Popover>(this, list);
        list_ = list;
    }
    return *popover_;
}

void Mentions::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Down && popover_ != nullptr && popover_->isShowing()) {
        event->accept();
        // The pop-up is a window of its own, so it has to be active before its list can receive
        // keys. Row 0 is then made current so that Enter has something to insert at once.
        popover_->popup().activateWindow();
        list_->setFocus(Qt::OtherFocusReason);
        list_->setCurrentRow(0);
        return;
    }
    TextArea::keyPressEvent(event);
}

void Mentions::insertChosen() {
    if (const QListWidgetItem* item = list_ != nullptr ? list_->currentItem() : nullptr) {
        // text() returns a copy, which matters because the edit can refill the list and delete the
        // item.
        insertMention(item->text());
    }
}

void Mentions::insertMention(const QString& value) {
    QTextCursor cursor = textCursor();
    const int caret = cursor.position();
    const int start = mentionStart(toPlainText(), caret);
    if (start < 0) {
        throw base::StateError(std::string("No mention at caret"));
    }
    // Selects from the "@" to the caret, so insertText() replaces just that range and text after
    // the caret stays. "hi @bo" with "bob" becomes "hi @bob ", caret at 8; the blank ends the
    // mention.
    cursor.setPosition(start);
    cursor.setPosition(caret, QTextCursor::KeepAnchor);
    cursor.insertText(QLatin1Char('@') + value + QLatin1Char(' '));
    setTextCursor(cursor);
    if (popover_ != nullptr) {
        // The keyboard was in the list: it goes back to the input's window.
        if (popover_->popup().isActiveWindow()) {
            activateWindow();
        }
        popover_->hide();
    }
    setFocus(Qt::OtherFocusReason);
}

}  // namespace vesk::ui::component
