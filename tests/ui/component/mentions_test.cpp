/*
 * Checks the text field that offers names after an "@". The first two tests cover the static rules
 * on their own: where the mention at the caret begins and which suggestions match what was typed.
 * The others use a Scene, a shown window with three people, and follow the way from typing through
 * the popover's list to the inserted name, chosen by call, by key or by mouse. Further cases are
 * an insert with no mention at the caret and a field that leaves its window and returns.
 */
#include <gtest/gtest.h>

#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/mentions.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

TEST(Mentions, FindsTheMentionTheCaretStandsIn) {
    struct Case {
        QString text;
        int caret;
        int start;
    };
    // `start` is the index of the "@", or -1 for no mention. In "hello @jo" the "@" is at 6, so
    // carets 7 and 9 both give 6, while caret 6 still stands before it. Only the text before the
    // caret decides: "@john" with caret 3 is a mention being typed as "@jo". In the emoji case the
    // first emoji fills 0 and 1 and the blank 2, which puts the "@" at 3.
    const Case cases[] = {
        {"@jo", 3, 0},
        {"hello @jo", 9, 6},
        {"hello @jo", 7, 6},
        {"@john", 3, 0},
        {"@", 1, 0},
        {"@a @b", 5, 3},
        {"@a @b", 2, 0},
        {"a\n@jo", 5, 2},
        // An em space is white space; the no-break spaces are not.
        {QString::fromUtf16(u"a\u2003@jo"), 5, 2},
        {QString::fromUtf16(u"a\u00a0@jo"), 5, -1},
        // Inside a word or after punctuation: no mention.
        {"mail a@jo", 9, -1},
        {"(@jo", 4, -1},
        {"hi,@jo", 6, -1},
        // White space between the "@" and the caret, or the caret before it.
        {"@jo hn", 6, -1},
        {"hello @jo", 6, -1},
        {"hello", 5, -1},
        {"", 0, -1},
        // Positions count UTF-16 units: a name beyond the BMP takes two.
        {QString::fromUtf16(u"@Zo\u00eb"), 4, 0},
        {QString::fromUtf16(u"\u65e5\u672c @\u540d\u524d"), 6, 3},
        {QString::fromUtf16(u"\U0001F600 @\U0001F600x"), 7, 3},
        // A caret beyond the text counts as its end.
        {"@jo", 10, 0},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + " | " + std::to_string(testCase.caret));
        EXPECT_EQ(Mentions::mentionStart(testCase.text, testCase.caret), testCase.start);
    }
}

TEST(Mentions, MatchesSuggestionsByTheirLowerCaseStart) {
    const std::vector<QString> people{"John", "joan", "Mike", QString::fromUtf16(u"\u00c9mile")};
    // Both sides are lowered for the comparison, but the results keep their own spelling and the
    // order of the list.
    EXPECT_EQ(Mentions::matching(people, "jo"), (QStringList{"John", "joan"}));
    EXPECT_EQ(Mentions::matching(people, "JO"), (QStringList{"John", "joan"}));
    // Nothing typed after the "@" matches everyone, which is what a lone "@" offers.
    EXPECT_EQ(Mentions::matching(people, ""),
              (QStringList{"John", "joan", "Mike", QString::fromUtf16(u"\u00c9mile")}));
    // Ignoring case works beyond ASCII: a small e with an acute accent finds the capital one.
    EXPECT_EQ(Mentions::matching(people, QString::fromUtf16(u"\u00e9m")), (QStringList{QString::fromUtf16(u"\u00c9mile")}));
    EXPECT_EQ(Mentions::matching(people, "x"), QStringList{});
}

// A mention input in a shown window, with three people to mention.
struct Scene {
    QWidget window;
    // The window owns the input once the layout in the constructor has taken it.
    Mentions* input = new Mentions;
    Scene() {
        (new QVBoxLayout(&window))->addWidget(input);
        input->setSuggestions({"John", "joan", "Mike"});
        window.show();
        input->setFocus();
    }

    // The popover may not exist yet, so the null check has to come first.
    [[nodiscard]] bool showing() const { return input->popover() != nullptr && input->popover()->isShowing(); }
    [[nodiscard]] QStringList listed() const {
        QStringList texts;
        for (int row = 0; row < input->suggestionList()->count(); ++row) {
            texts.append(input->suggestionList()->item(row)->text());
        }
        return texts;
    }
};

TEST(Mentions, ListsTheMatchesWhileTheCaretIsInAMention) {
    Scene scene;
    EXPECT_TRUE(NodeExtension::of(*scene.input).styleClass().contains("vesk-mentions"));
    QTest::keyClicks(scene.input, "hello @");
    ASSERT_TRUE(scene.showing());
    EXPECT_EQ(scene.listed(), (QStringList{"John", "joan", "Mike"}));
    QTest::keyClicks(scene.input, "jo");
    EXPECT_EQ(scene.listed(), (QStringList{"John", "joan"}));
    // Replacing the suggestions refreshes the list at once.
    scene.input->getSuggestions().add("Jonas");
    // The text still ends in "@jo", so the new name is matched against it without another key.
    EXPECT_EQ(scene.listed(), (QStringList{"John", "joan", "Jonas"}));
    // No match hides it; typing on to a match shows it again.
    QTest::keyClicks(scene.input, "x");
    EXPECT_FALSE(scene.showing());
    QTest::keyClick(scene.input, Qt::Key_Backspace);
    EXPECT_TRUE(scene.showing());
    // The caret leaving the mention hides it.
    QTest::keyClick(scene.input, Qt::Key_Home);
    EXPECT_FALSE(scene.showing());
}

TEST(Mentions, InsertsTheChosenSuggestionWithABlank) {
    Scene scene;
    QTest::keyClicks(scene.input, "hello @jo");
    scene.input->insertMention("John");
    EXPECT_EQ(scene.input->getText(), "hello @John ");
    // "@jo" at 6 gives way to "@John" and a blank, which fill 6 to 11, so the caret stands at 12.
    // The blank also matters for the next line: an "@" straight after the "n" would be inside a
    // word and start no mention.
    EXPECT_EQ(scene.input->textCursor().position(), 12);
    EXPECT_FALSE(scene.showing());
    QTest::keyClicks(scene.input, "@");
    EXPECT_TRUE(scene.showing());

    // Down into the list, then Enter.
    QTest::keyClicks(scene.input, "m");
    QTest::keyClick(scene.input, Qt::Key_Down);
    QListWidget* list = scene.input->suggestionList();
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(scene.input->popover()->popup().focusWidget(), list);
    // Down has moved the focus into the list, so Enter is sent there and not to the input.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(scene.input->getText(), "hello @John @Mike ");
    EXPECT_FALSE(scene.showing());
    // hasFocus() is true only in an active window, which the test platform may not grant. The
    // window's focusWidget() tells where the focus would be in that case.
    EXPECT_TRUE(scene.input->hasFocus() || scene.window.focusWidget() == scene.input);
}

TEST(Mentions, AClickOnASuggestionInsertsIt) {
    Scene scene;
    QTest::keyClicks(scene.input, "hi @mi");
    QListWidget* list = scene.input->suggestionList();
    ASSERT_EQ(list->count(), 1);
    const QRect mike = list->visualItemRect(list->item(0));
    // Item views take mouse events on their viewport, and visualItemRect() is in the viewport's
    // coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, mike.center());
    EXPECT_EQ(scene.input->getText(), "hi @Mike ");
    EXPECT_FALSE(scene.showing());
}

TEST(Mentions, InsertingOutsideAMentionFails) {
    Scene scene;
    QTest::keyClicks(scene.input, "hello");
    EXPECT_EQ(vesk::testing::outcome([&] { scene.input->insertMention("John"); }),
              "StateError: No mention at caret");
    // The failed call must leave the text as it was.
    EXPECT_EQ(scene.input->getText(), "hello");
}

TEST(Mentions, KeepsWorkingAfterLeavingTheWindowAndComingBack) {
    Scene scene;
    QTest::keyClicks(scene.input, "@j");
    ASSERT_TRUE(scene.showing());
    Popover* first = scene.input->popover();
    scene.input->setParent(nullptr);
    // Taking the input out of its window closes the popover, which would otherwise stay open with
    // no field beneath it. The object itself has to outlive its closing for this check.
    EXPECT_TRUE(first->isClosed());
    scene.window.layout()->addWidget(scene.input);
    // The draft "@j" survives the move, so one more letter makes "@jo" and brings the list back
    // with two matches.
    QTest::keyClicks(scene.input, "o");
    EXPECT_TRUE(scene.showing());
    EXPECT_EQ(scene.listed(), (QStringList{"John", "joan"}));
}

}  // namespace
}  // namespace vesk::ui::component
