/*
 * Drives the option controls by calls and by simulated mouse and key events, and checks that
 * values, visible rows or buttons, and reports agree. Options come from an item list, the user's
 * picks become the control's value or list of selected items, and a value link writes values in
 * and reports changes it did not write itself. Some tests are tables of steps run on one control,
 * where a step starts from the state the previous one left, so their order matters. An Option may
 * be absent: it reads as "null", and it is also the value of a segmented control with nothing
 * selected.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QListView>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/option_links.hpp"
#include "ui/component/option_testing.hpp"
#include "ui/component/segmented.hpp"
#include "ui/component/select.hpp"
#include "ui/component/select_multiple.hpp"
#include "ui/component/transfer.hpp"
#include "ui/component/value_link.hpp"

namespace vesk::ui::component {
namespace {

using namespace testing;
using vesk::testing::outcome;

using Multiple = Select<Option>::Multiple;
using Searchable = Select<Option>::Searchable;

void clickRow(QAbstractItemView& view, int row, Qt::KeyboardModifiers modifiers = {}) {
    // visualRect() is in viewport coordinates, which is why the click goes to the viewport and not
    // to the view. The rows must already be laid out, or the point would miss them.
    const QRect bounds = view.visualRect(view.model()->index(row, 0));
    QTest::mouseClick(view.viewport(), Qt::LeftButton, modifiers, bounds.center());
}

TEST(MultipleSelect, KeepsTheChoiceInOrderWithoutRepeatsAndNamesItsCount) {
    const auto list = ObservableList<Option>::make(options({"A", "B", "C"}));
    Multiple select(list);
    struct Step {
        const char* what;
        std::function<void()> action;
        std::string outcome;
        std::vector<QString> selected;
        QString trigger;
    };
    // The actions capture the control and its list by reference and run only in the loop below, so
    // nothing has happened yet when the table is built.
    const Step steps[] = {
        {"select A", [&] { select.select(option("A")); }, "ok", texts({"A"}), "1 selected"},
        {"select B", [&] { select.select(option("B")); }, "ok", texts({"A", "B"}), "2 selected"},
        {"select A again", [&] { select.select(option("A")); }, "ok", texts({"A", "B"}), "2 selected"},
        {"select an unknown", [&] { select.select(option("X")); }, "ArgumentError: Unknown option", texts({"A", "B"}),
         "2 selected"},
        {"options lose B", [&] { list->setAll(options({"A", "C"})); }, "ok", texts({"A"}), "1 selected"},
        {"deselect one not chosen", [&] { select.deselect(option("C")); }, "ok", texts({"A"}), "1 selected"},
        {"select C", [&] { select.select(option("C")); }, "ok", texts({"A", "C"}), "2 selected"},
        {"deselect A", [&] { select.deselect(option("A")); }, "ok", texts({"C"}), "1 selected"},
        {"deselect C", [&] { select.deselect(option("C")); }, "ok", texts({}), "Select options"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(outcome(step.action), step.outcome);
        // Also checked after a refused action, which must leave the choice as it was. Losing an
        // option prunes it from the choice and keeps the rest: [A, B] becomes [A], and C is later
        // appended to that.
        EXPECT_EQ(texts(select.getSelectedItems().items()), step.selected);
        EXPECT_EQ(select.trigger().text(), step.trigger);
    }
}

TEST(SearchFilter, IgnoresCaseShowsEverythingWhenEmptyAndFindsAnAbsentOption) {
    struct Case {
        QString query;
        std::vector<QString> shown;
    };
    // The space counts as a character: "AB" finds "Cab" and "abc" but not "a b". The empty query
    // comes last, right after "zz" has emptied the rows, to show that they come back.
    const Case cases[] = {
        {"AB", texts({"Cab", "abc"})},
        {"ab", texts({"Cab", "abc"})},
        {"A B", texts({"a b"})},
        {"null", texts({nullptr})},
        {"zz", {}},
        {"", texts({"Cab", "abc", "a b", nullptr})},
    };
    const Options all = options({"Cab", "abc", "a b", nullptr});
    Searchable searchable(ObservableList<Option>::make(all));
    // Chosen before any filtering, as four of the six queries hide this option. Hiding its row
    // must not change the value.
    searchable.getSelect().setValue(option("a b"));
    Multiple multiple(ObservableList<Option>::make(all));
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.query.toStdString());
        searchable.getSearchField().setText(testCase.query);
        multiple.getSearchField().setText(testCase.query);
        EXPECT_EQ(rowsOf(*searchable.getSelect().model()), testCase.shown);
        EXPECT_EQ(rowsOf(*multiple.optionList().model()), testCase.shown);
        // A search narrows only the rows of the model; the list behind getOptions() stays whole.
        EXPECT_EQ(texts(searchable.getOptions().items()), texts(all));
        EXPECT_EQ(searchable.getSelect().getValue(), option("a b"));
    }
}

TEST(Select, KeepsItsValueWhenTheOptionsChangeAndTakesTheUsersPick) {
    const auto list = ObservableList<Option>::make(options({"A", "B", "C"}));
    auto* select = new Select<Option>(list);
    select->setValue(option("B"));
    EXPECT_EQ(select->currentText(), "B");
    list->setAll(options({"C", "D"}));
    EXPECT_EQ(select->getValue(), option("B"));
    // The value outlives its option, but with no row to point at the index is -1. Once B is back
    // as the third option, the index finds it again at 2.
    EXPECT_EQ(select->currentIndex(), -1);
    list->add(option("B"));
    EXPECT_EQ(select->currentIndex(), 2);

    Window window(select);
    select->setFocus();
    // One step up from row 2 of [C, D, B] is row 1, "D".
    QTest::keyClick(select, Qt::Key_Up);
    EXPECT_EQ(select->getValue(), option("D"));
    select->showPopup();
    QAbstractItemView& popup = *select->view();
    // The rows have no dependable place until the pop-up is on screen, and a click worked out
    // earlier could miss.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup.window()));
    clickRow(popup, 0);
    EXPECT_EQ(select->getValue(), option("C"));
}

TEST(MultipleSelect, TicksAndClearsRowsInItsPopoverAndOpensAndHidesOnTheTrigger) {
    const auto list = ObservableList<Option>::make(options({"A", "B", "C"}));
    auto* select = new Multiple(list);
    Window window(select);
    QTest::mouseClick(&select->trigger(), Qt::LeftButton);
    ASSERT_TRUE(select->popover().isShowing());
    QListView& rows = select->optionList();
    clickRow(rows, 2);
    clickRow(rows, 0);
    // The selection follows the order of the clicks, not of the rows: row 2 was clicked first.
    EXPECT_EQ(texts(select->getSelectedItems().items()), texts({"C", "A"}));
    EXPECT_EQ(rows.model()->index(0, 0).data(Qt::CheckStateRole), Qt::Checked);
    clickRow(rows, 2);
    EXPECT_EQ(texts(select->getSelectedItems().items()), texts({"A"}));
    EXPECT_EQ(rows.model()->index(2, 0).data(Qt::CheckStateRole), Qt::Unchecked);
    // The space key acts on the current row, so row 1 is made current without a click, which would
    // already have ticked it.
    rows.setCurrentIndex(rows.model()->index(1, 0));
    QTest::keyClick(&rows, Qt::Key_Space);
    EXPECT_EQ(texts(select->getSelectedItems().items()), texts({"A", "B"}));
    EXPECT_EQ(select->trigger().text(), "2 selected");

    // Hiding is not closing: after hide() the trigger can open the same pop-over again.
    select->popover().hide();
    QTest::mouseClick(&select->trigger(), Qt::LeftButton);
    EXPECT_TRUE(select->popover().isShowing());
    select->popover().hide();

    // Out of its window the pop-over is closed for good.
    select->setParent(nullptr);
    EXPECT_TRUE(select->popover().isClosed());
    // Without a parent the widget has no other owner, so the test must delete it.
    delete select;
}

TEST(MultipleValue, LeavesOutUnknownValuesReportsTheChoiceAndFollowsThePruning) {
    const auto list = ObservableList<Option>::make(options({"A", "B", "C"}));
    Multiple select(list);
    const auto link = multipleValue<Option>(&select);
    std::vector<std::vector<QString>> reports;
    const auto record = [&](const Options& values) { reports.push_back(texts(values)); };
    // The control takes this value whole, and the caller knows it already, so nothing is reported
    // back.
    link->update(options({"B", "A"}), record);
    EXPECT_EQ(texts(select.getSelectedItems().items()), texts({"B", "A"}));
    EXPECT_TRUE(reports.empty());
    // "X" is not among the options, so the control ends up with [A] instead of what was written,
    // and this difference is reported.
    link->update(options({"A", "X"}), record);
    EXPECT_EQ(texts(select.getSelectedItems().items()), texts({"A"}));
    EXPECT_EQ(reports, (std::vector<std::vector<QString>>{texts({"A"})}));
    // Now the chosen "A" itself disappears. The emptied choice is reported although nobody called
    // update().
    list->setAll(options({"B", "C"}));
    EXPECT_EQ(reports.back(), texts({}));
}

TEST(Segmented, KeepsValueAndSelectionInStepAndTheFirstEqualItemWins) {
    Segmented<Option> segmented(options({"A", "B", "C"}));
    // Also checks each button against the index. With no selection the empty optional equals no i,
    // so every button has to be unchecked; -1 stands for that case in the table.
    const auto selected = [&]() -> int {
        const auto index = segmented.selectedIndex();
        for (std::size_t i = 0; i < segmented.segments().size(); ++i) {
            EXPECT_EQ(segmented.segments()[i]->isChecked(), index == i) << i;
        }
        return index ? static_cast<int>(*index) : -1;
    };
    struct Step {
        const char* what;
        std::function<void()> action;
        Option value;
        int selected;
    };
    // Looks the button up when the click happens, because earlier steps set new items and a
    // pointer kept from before could be stale.
    const auto click = [&](std::size_t index) { QTest::mouseClick(segmented.segments()[index], Qt::LeftButton); };
    // A click on the selected segment clears it, as the second click on C shows. A value that
    // matches no item is not kept: the control falls back to the absent one.
    const Step steps[] = {
        {"write B", [&] { segmented.setValue(option("B")); }, option("B"), 1},
        {"click C", [&] { click(2); }, option("C"), 2},
        {"click C again", [&] { click(2); }, Option(), -1},
        {"write a stranger", [&] { segmented.setValue(option("X")); }, Option(), -1},
        {"write A, then a stranger", [&] {
             segmented.setValue(option("A"));
             // "A" is selected at this point, so the unknown value must clear the selection and
             // not merely be ignored.
             segmented.setValue(option("X"));
         }, Option(), -1},
        {"write B, items lose it", [&] {
             segmented.setValue(option("B"));
             segmented.getItems().setAll(options({"C", "D"}));
         }, Option(), -1},
        {"items B, C after B", [&] {
             segmented.getItems().setAll(options({"B", "C"}));
             segmented.setValue(option("B"));
             // The selection follows the value, not the position: B moves from 0 to 1 and the
             // index moves with it.
             segmented.getItems().setAll(options({"C", "B"}));
         }, option("B"), 1},
        {"equal items: the first", [&] { segmented.getItems().setAll(options({"A", "B", "B"})); }, option("B"), 1},
        {"clicking the second equal one", [&] { click(2); }, option("B"), 1},
        {"write a value no item holds while none is selected", [&] {
             // Segment 1 is the selected "B", so this click clears the selection before the
             // unknown value is written.
             click(1);
             segmented.setValue(option("X"));
         }, Option(), -1},
        {"an absent item matches the absent value", [&] { segmented.getItems().setAll(options({"A", nullptr})); },
         Option(), 1},
        {"and is clicked like any other", [&] {
             // Selects "A" first; the absent item is already selected, and clicking it directly
             // would not show that it can be chosen.
             click(0);
             click(1);
         }, Option(), 1},
        {"no items", [&] { segmented.getItems().clear(); }, Option(), -1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.action();
        EXPECT_EQ(segmented.getValue(), step.value);
        EXPECT_EQ(selected(), step.selected);
    }
}

TEST(Segmented, ShowsItemsByTextAndReportsClicksThroughItsValueLink) {
    Segmented<Option> segmented(options({"A", nullptr}));
    ASSERT_EQ(segmented.segments().size(), 2U);
    EXPECT_EQ(segmented.segments()[1]->text(), "null");
    ValueLink<Option> link(&segmented, &segmented.valueProperty());
    std::vector<Option> reports;
    link.update(option("A"), [&](const Option& value) { reports.push_back(value); });
    EXPECT_TRUE(reports.empty());
    // "A" is selected, so the click deselects it. The value becomes the absent one, and that is
    // the single report, since the write through the link made none.
    QTest::mouseClick(segmented.segments()[0], Qt::LeftButton);
    EXPECT_EQ(reports, (Options{Option()}));
}

TEST(Transfer, MovesTheSelectedRowsAndKeepsEqualOptions) {
    auto* transfer = new Transfer<Option>(options({"a", "b", "c"}));
    Window window(transfer);
    const auto state = [&] {
        return std::pair{texts(transfer->getAvailableItems().items()), texts(transfer->getSelectedItems().items())};
    };
    clickRow(transfer->availableView(), 1);
    // Ctrl adds row 2 to the selection; a plain click would drop row 1.
    clickRow(transfer->availableView(), 2, Qt::ControlModifier);
    QTest::mouseClick(&transfer->toChosenButton(), Qt::LeftButton);
    EXPECT_EQ(state(), std::pair(texts({"a"}), texts({"b", "c"})));
    // The chosen list is [b, c], so row 0 is "b", which returns to the end of the available items.
    clickRow(transfer->chosenView(), 0);
    QTest::mouseClick(&transfer->toAvailableButton(), Qt::LeftButton);
    EXPECT_EQ(state(), std::pair(texts({"a", "b"}), texts({"c"})));
    // Nothing selected: nothing moves.
    transfer->chosenView().clearSelection();
    QTest::mouseClick(&transfer->toAvailableButton(), Qt::LeftButton);
    EXPECT_EQ(state(), std::pair(texts({"a", "b"}), texts({"c"})));

    transfer->setItems(options({"c", "d", "a"}));
    // "c" is among the new items and stays chosen, "b" is gone, and the available rest takes the
    // order of the new list.
    EXPECT_EQ(state(), std::pair(texts({"d", "a"}), texts({"c"})));
    // "c" does exist, but it is already chosen, so it cannot be selected again; "d" likewise
    // cannot be removed before it is chosen.
    EXPECT_EQ(outcome([&] { transfer->select(option("c")); }), "ArgumentError: Item is not available");
    EXPECT_EQ(outcome([&] { transfer->remove(option("d")); }), "ArgumentError: Item is not selected");
    EXPECT_EQ(state(), std::pair(texts({"d", "a"}), texts({"c"})));

    // Of two equal options, exactly the selected row moves.
    transfer->setItems(options({"x", "x", "y"}));
    EXPECT_EQ(state(), std::pair(texts({"x", "x", "y"}), texts({})));
    // Row 1 is the second "x". Moving by value alone could take both or make one vanish, so one
    // must remain on each side.
    clickRow(transfer->availableView(), 1);
    QTest::mouseClick(&transfer->toChosenButton(), Qt::LeftButton);
    EXPECT_EQ(state(), std::pair(texts({"x", "y"}), texts({"x"})));
    // setItems counts equal options: one x chosen leaves one available.
    transfer->setItems(options({"y", "x", "x"}));
    EXPECT_EQ(state(), std::pair(texts({"y", "x"}), texts({"x"})));
    transfer->select(option("x"));
    // Both x are chosen by now, but the new items hold only one. One stays chosen, the surplus one
    // is dropped, and none is left available.
    transfer->setItems(options({"x", "y"}));
    EXPECT_EQ(state(), std::pair(texts({"y"}), texts({"x"})));
}

TEST(TransferValue, MovesSingleItemsAndRefusesOneThatIsNotAvailable) {
    Transfer<Option> transfer(options({"a", "b", "c"}));
    const auto link = transferValue<Option>(&transfer);
    std::vector<std::vector<QString>> reports;
    const auto record = [&](const Options& values) { reports.push_back(texts(values)); };
    link->update(options({"c", "a"}), record);
    EXPECT_EQ(texts(transfer.getSelectedItems().items()), texts({"c", "a"}));
    // "c" is no longer wanted and goes back behind "b". As with the first update, the caller's own
    // write is not reported.
    link->update(options({"a"}), record);
    EXPECT_EQ(texts(transfer.getAvailableItems().items()), texts({"b", "c"}));
    EXPECT_TRUE(reports.empty());
    // An unknown item is refused here, whereas the link of the multiple select leaves it out and
    // reports the difference.
    EXPECT_EQ(outcome([&] { link->update(options({"a", "z"}), record); }), "ArgumentError: Item is not available");
    transfer.remove(option("a"));
    // The only report comes from the removal. It is empty, so "a" was still the one chosen item
    // after the refused update.
    EXPECT_EQ(reports, (std::vector<std::vector<QString>>{texts({})}));
}

}  // namespace
}  // namespace vesk::ui::component
