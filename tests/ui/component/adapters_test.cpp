/*
 * Tests the functions that hand options, rows, columns, items and content to UI controls, and the
 * links that carry a selection or value between a control and its user. Many tests follow one
 * path: fill a control, attach a ChangeCount or a vector of reports, hand over equal data and
 * expect no event, then hand over different data and expect one change with a surviving selection
 * kept. The order matters, since counters see only what happens after they are attached and their
 * counts add up over a test. Many tests end by checking that a null control raises
 * MissingValueError.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <QtCore/QVariant>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

#include "base/failure.hpp"
#include "option_testing.hpp"
#include "ui/component/display_adapter.hpp"
#include "ui/component/display_factories.hpp"
#include "ui/component/list.hpp"
#include "ui/component/option_links.hpp"
#include "ui/component/select_builders.hpp"
#include "ui/component/table_columns.hpp"
#include "ui/component/tree.hpp"
#include "ui/component/tree_links.hpp"

namespace vesk::ui::component {
namespace {

using testing::Option;
using testing::Options;

Options options(std::initializer_list<const char*> texts) {
    Options made;
    for (const char* text : texts) {
        made.emplace_back(QString::fromUtf8(text));
    }
    return made;
}

// Counts the change events of a list.
template <typename T>
struct ChangeCount {
    // The listener captures this, so a counter has to stay at one address for as long as the
    // subscription lives.
    explicit ChangeCount(const ReadOnlyList<T>& list)
        : watch(list.addListener([this](const ListChange<T>&) { ++changes; })) {}
    // Declared before watch, so it is 0 before the listener can run, and the subscription ends
    // before this field does.
    int changes = 0;
    ScopedSubscription watch;
};

TEST(SelectBuilders, TheControlOwnsACopyOfTheOptions) {
    Options given = options({"a", "b"});
    const auto built = select(given);
    // Changes the caller's list after the build. If the control only referred to that list, "c"
    // would turn up among its items.
    given.emplace_back(QStringLiteral("c"));
    EXPECT_EQ(built->getItems().items(), options({"a", "b"}));
}

TEST(SelectBuilders, SelectOptionsTouchesNothingOnEqualOptionsAndClearsAValueThatWent) {
    const auto built = select(options({"a", "b"}));
    built->setValue(Option(QStringLiteral("b")));
    const ChangeCount<Option> count(built->getItems());

    selectOptions(built.get(), options({"a", "b"}));  // a new list, same contents
    EXPECT_EQ(count.changes, 0);
    EXPECT_EQ(built->getValue(), Option(QStringLiteral("b")));

    selectOptions(built.get(), options({"b", "c"}));  // still holds the value
    EXPECT_EQ(count.changes, 1);
    EXPECT_EQ(built->getValue(), Option(QStringLiteral("b")));

    // "b" is no longer offered, so the value falls back to a default Option. The counter is
    // cumulative: 0 after the equal options, 1 after the first real change, 2 here.
    selectOptions(built.get(), options({"c"}));
    EXPECT_EQ(count.changes, 2);
    EXPECT_EQ(built->getValue(), Option());
    // The template argument is spelled out because neither nullptr nor {} lets the compiler deduce
    // it.
    EXPECT_THROW(selectOptions<Option>(nullptr, {}), base::MissingValueError);
}

TEST(SelectBuilders, ListSettersReplaceInOneChangeOnlyWhenTheOptionsDiffer) {
    const auto multiple = selectMultiple(options({"a", "b", "c"}));
    multiple->select(Option(QStringLiteral("a")));
    multiple->select(Option(QStringLiteral("c")));
    const auto searchable = selectSearchable(options({"a", "b"}));
    Segmented<Option> segmented(options({"x", "y"}));
    const ChangeCount<Option> multipleCount(multiple->getOptions());
    const ChangeCount<Option> searchableCount(searchable->getOptions());
    const ChangeCount<Option> segmentedCount(segmented.getItems());

    multipleOptions<Option>(multiple.get(), options({"a", "b", "c"}));
    searchableOptions<Option>(searchable.get(), options({"a", "b"}));
    segmentedItems(&segmented, options({"x", "y"}));
    // Counts cannot be negative, so a sum of 0 proves that none of the three lists changed.
    EXPECT_EQ(multipleCount.changes + searchableCount.changes + segmentedCount.changes, 0);

    multipleOptions<Option>(multiple.get(), options({"a", "b"}));  // "c" goes, also from the choice
    searchableOptions<Option>(searchable.get(), options({"b"}));
    segmentedItems(&segmented, options({"y"}));
    EXPECT_EQ(multipleCount.changes, 1);
    EXPECT_EQ(searchableCount.changes, 1);
    EXPECT_EQ(segmentedCount.changes, 1);
    // "a" and "c" were chosen. Only the choice that is no longer offered is dropped; "a" stays.
    EXPECT_EQ(multiple->getSelectedItems().items(), options({"a"}));
}

TEST(SelectBuilders, TransferOptionsCompareWithTheLastOptionsHandedOver) {
    Transfer<Option> transfer(options({"a", "b"}));
    transferOptions(&transfer, options({"a", "b", "c"}));
    // Moves "b" to the selected side, so neither side holds all three options any more. Comparing
    // new options with one side would then see a difference where there is none, and would undo
    // the user's choice.
    transfer.select(Option(QStringLiteral("b")));
    const ChangeCount<Option> available(transfer.getAvailableItems());

    transferOptions(&transfer, options({"a", "b", "c"}));  // equal to the memo, not to a side
    EXPECT_EQ(available.changes, 0);
    EXPECT_EQ(transfer.getSelectedItems().items(), options({"b"}));

    // "b" is gone from the options, so it must leave the selected side too, while "a" and "c" are
    // available.
    transferOptions(&transfer, options({"a", "c"}));
    EXPECT_EQ(transfer.getSelectedItems().items(), Options());
    EXPECT_EQ(transfer.getAvailableItems().items(), options({"a", "c"}));
}

// Checks the contract of std::hash: keys that compare equal must hash alike, or an unordered
// container could miss an entry. QVariant makes this hard because it compares across types. The
// text "1e0" equals the number 1.0, and -0.0 equals 0.0 although their bits differ, so a hash over
// the type or the raw bytes would fail here.
TEST(CascaderValues, EqualVariantsHashAlikeAndReadAsText) {
    // Pairs QVariant holds equal across types: numbers by value, a text
    // with a number as that number.
    const std::vector<std::pair<QVariant, QVariant>> equal = {
        {QVariant(1), QVariant(1.0)},
        {QVariant(true), QVariant(1)},
        {QVariant(qlonglong(7)), QVariant(7.0f)},
        {QVariant(QStringLiteral("1")), QVariant(1)},
        {QVariant(QStringLiteral(" 2")), QVariant(2)},
        {QVariant(QStringLiteral("1e0")), QVariant(1.0)},
        {QVariant(-0.0), QVariant(0.0)},
        {QVariant(QStringLiteral("de")), QVariant(QStringLiteral("de"))},
        {QVariant(), QVariant()},
    };
    for (const auto& [left, right] : equal) {
        // The premise comes first: only if QVariant itself holds the pair equal does the hash have
        // to match, so a failure here stops the test.
        ASSERT_EQ(left, right) << optionText(left).toStdString();
        EXPECT_EQ(std::hash<QVariant>{}(left), std::hash<QVariant>{}(right)) << optionText(left).toStdString();
    }
    // Different values may share a hash in general. This pair guards against a hash that satisfies
    // the loop above by giving one result for everything.
    EXPECT_NE(std::hash<QVariant>{}(QVariant(QStringLiteral("de"))), std::hash<QVariant>{}(QVariant(QStringLiteral("fr"))));
    EXPECT_EQ(optionText(QVariant()), "null");
    EXPECT_EQ(optionText(QVariant(42)), "42");
    EXPECT_EQ(optionText(QVariant(QStringLiteral("de"))), "de");
}

using Region = Cascader::Item;

// eu (de, fr), asia
std::vector<Region> regions(const QString& germany = QStringLiteral("Germany")) {
    // Only the label of "de" can vary. Two calls with different arguments give trees with the same
    // values and shape but unequal options.
    return {Region(QStringLiteral("eu"), QStringLiteral("Europe"),
                   {Region(QStringLiteral("de"), germany), Region(QStringLiteral("fr"), QStringLiteral("France"))}),
            Region(QStringLiteral("asia"), QStringLiteral("Asia"))};
}

// The values of a tree, depth first, each after its parent's.
QStringList treeText(const TreeItem<QVariant>& item) {
    QStringList text{optionText(item.value())};
    for (const auto& child : item.children()) {
        // Each level puts one more dash before the lines of its children: "de" is "de" on its own,
        // "-de" under "eu" and "--de" under the root.
        for (const QString& line : treeText(*child)) {
            text.append("-" + line);
        }
    }
    return text;
}

TEST(SelectBuilders, TheTreeSelectShowsTheOptionValuesBelowARootWithoutValue) {
    const auto built = treeSelect(regions());
    EXPECT_EQ(treeText(built->getRootItem()), (QStringList{"null", "-eu", "--de", "--fr", "-asia"}));
    EXPECT_TRUE(treeSelect({})->getRootItem().children().empty());
}

TEST(SelectBuilders, TreeOptionsRebuildOnlyForADifferentOptionTreeAndKeepTheChoice) {
    const auto built = treeSelect(regions());
    built->select(*built->getRootItem().children()[0]->children()[1]);  // fr
    // The address of the root stands for the identity of the whole tree: while it stays the same,
    // the items were not rebuilt.
    TreeItem<QVariant>* const root = &built->getRootItem();
    int changes = 0;
    built->valueProperty().addListener([&](const QVariant&, const QVariant&) { ++changes; });

    treeOptions(built.get(), regions());  // equal options: the same items
    EXPECT_EQ(&built->getRootItem(), root);

    treeOptions(built.get(), regions(QStringLiteral("Deutschland")));  // only a label differs
    EXPECT_NE(&built->getRootItem(), root);
    EXPECT_EQ(built->getValue(), QVariant(QStringLiteral("fr")));
    // Compares item addresses, not values. A rebuild replaces the items, so the selection has to
    // move to the new "fr" item, and the value listener must not hear of it because the value is
    // still "fr".
    EXPECT_EQ(built->getSelectedItem(), built->getRootItem().children()[0]->children()[1].get());
    EXPECT_EQ(changes, 0);

    // Taken anew after the rebuild. The next call must be compared with the relabelled options,
    // not with those the control was built from.
    const TreeItem<QVariant>* const relabelled = &built->getRootItem();
    treeOptions(built.get(), regions(QStringLiteral("Deutschland")));
    EXPECT_EQ(&built->getRootItem(), relabelled);
    // "fr" is no longer in the tree, so the value becomes the empty variant, which is the one
    // value change of this test so far.
    treeOptions(built.get(), {Region(QStringLiteral("asia"), QStringLiteral("Asia"))});
    EXPECT_EQ(built->getValue(), QVariant());
    EXPECT_EQ(changes, 1);
    EXPECT_THROW(treeOptions(nullptr, {}), base::MissingValueError);

    // The tree select's value link over the variant values.
    const auto link = treeSelectValue<QVariant>(built.get());
    link->update(QVariant(QStringLiteral("asia")), [](const QVariant&) {});
    EXPECT_EQ(built->getSelectedItem(), built->getRootItem().children()[0].get());
}

// Rows are told apart by name alone. This equality decides whether a replacement counts as a
// change and which new row is the selected one.
struct Row {
    QString name;
    bool operator==(const Row&) const = default;
};

// GoogleTest finds this function through the type's namespace and prints the name in failure
// messages instead of raw bytes.
void PrintTo(const Row& row, std::ostream* out) { *out << row.name.toStdString(); }

TEST(DisplayAdapterRows, EqualRowsChangeNothingAndTheSelectedRowStaysSelected) {
    Table<Row> table;
    tableColumns(table, {TableColumnSpec<Row>("name", "Name", [](const Row& row) { return row.name; }, {}, false)});
    rows(&table, {{"a"}, {"b"}, {"c"}});
    ASSERT_TRUE(selectRow(table, Row{"b"}));
    // Held to show that the table keeps its source list. The counter listens to this very list, so
    // the single change counted below means the new rows went into it.
    const auto source = table.getSource();
    const ChangeCount<Row> count(*source);

    rows(&table, {{"a"}, {"b"}, {"c"}});
    EXPECT_EQ(count.changes, 0);
    EXPECT_EQ(table.getSource(), source);

    rows(&table, {{"b"}, {"d"}});
    EXPECT_EQ(count.changes, 1);
    // "b" moved from index 1 to index 0, so the selection follows the row and not its position.
    EXPECT_EQ(selectedRow(table), std::optional<Row>(Row{"b"}));
    EXPECT_THROW(rows<Row>(nullptr, {}), base::MissingValueError);
}

// A table of one name column over `names`.
void showRows(Table<Row>& table, const std::vector<const char*>& names) {
    // Columns are set up on the first call only. Later calls replace just the rows, so selection
    // changes seen by a test come from the rows.
    if (table.getColumns().empty()) {
        tableColumns(table, {TableColumnSpec<Row>(
                                "name", "Name", [](const Row& row) { return row.name; },
                                [](const Row& a, const Row& b) { return QString::compare(a.name, b.name); }, false)});
    }
    std::vector<Row> shown;
    for (const char* name : names) {
        shown.push_back(Row{QString::fromUtf8(name)});
    }
    rows(&table, shown);
}

// Walks one link through its life. A value set through update is not reported when the table can
// show it, a pick in the table is, and a value the table cannot show is cleared and reported as
// empty. Unbinding silences the link until the next update, and closing ends it.
TEST(DisplayAdapterTableSelected, SelectsReportsTheUsersPickAndFollowsTheRowsUnderTheSelection) {
    using Selected = std::optional<Row>;
    Table<Row> table;
    showRows(table, {"a", "b", "c"});
    auto link = tableSelected(&table);
    EXPECT_EQ(&link->node(), &table);
    std::vector<Selected> reports;
    const auto record = [&](const Selected& row) { reports.push_back(row); };

    link->update(Row{"b"}, record);
    EXPECT_EQ(selectedRow(table), Selected(Row{"b"}));
    EXPECT_TRUE(reports.empty());
    table.selectRow(2);  // the user's pick
    EXPECT_EQ(reports, (std::vector<Selected>{Row{"c"}}));
    // Feeds the reported row back, as a program holding the value would. The table already has it
    // selected, so no second report may follow, or the two sides would keep answering each other.
    link->update(Row{"c"}, record);
    EXPECT_EQ(reports.size(), 1U);

    link->update(Row{"missing"}, record);  // not shown: cleared, and that is reported
    EXPECT_EQ(selectedRow(table), std::nullopt);
    EXPECT_EQ(reports.back(), Selected());
    link->update(Row{"a"}, record);
    link->update(std::nullopt, record);
    EXPECT_EQ(selectedRow(table), std::nullopt);

    // Rows replaced while the link is unbound reach nobody; the link then
    // holds the row now under the selection.
    link->update(Row{"a"}, record);
    // Taken after the update to "a", so the comparisons below cover only what happens while
    // unbound and on binding again.
    const std::size_t before = reports.size();
    link->unbind();
    showRows(table, {"z", "y"});
    table.selectRow(1);
    EXPECT_EQ(reports.size(), before);
    // Binds the link again with the row the table already selects. Both sides agree, so nothing is
    // reported.
    link->update(Row{"y"}, record);
    EXPECT_EQ(reports.size(), before);
    showRows(table, {"x", "w"});  // y is gone: the selection is cleared, not moved to w
    EXPECT_EQ(reports.back(), Selected());

    link->close();
    // Selects "w". With the link closed, the last report is still the empty one from the
    // replacement.
    table.selectRow(1);
    EXPECT_EQ(reports.back(), Selected());
    EXPECT_THROW((void)tableSelected<Row>(nullptr), base::MissingValueError);
}

// A replacement of the rows reaches the selection link as one change: the
// selection it ends with, reported once, or nothing when that is unchanged.
TEST(DisplayAdapterTableSelected, ARowReplacementReportsOnlyTheSelectionItEndsWith) {
    using Selected = std::optional<Row>;
    // Each case starts from agent, relay, web with "relay" selected at index 1, and lists the rows
    // put in its place, all reports expected and the final selection.
    struct Case {
        const char* name;
        std::vector<const char*> after;
        std::vector<Selected> reports;
        Selected selected;
    };
    // In the second and third cases "gateway" lands at index 1, where "relay" was, so a selection
    // kept by position would wrongly end on it. The third also keeps the row count at three, so a
    // changed size cannot be what clears the selection.
    const std::vector<Case> cases = {
        {"selected row kept", {"gateway", "relay", "agent"}, {}, Row{"relay"}},
        {"selected row removed", {"agent", "gateway"}, {Selected()}, std::nullopt},
        {"same size, selected row removed", {"agent", "gateway", "proxy"}, {Selected()}, std::nullopt},
        {"rows emptied", {}, {Selected()}, std::nullopt},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        Table<Row> table;
        showRows(table, {"agent", "relay", "web"});
        auto link = tableSelected(&table);
        std::vector<Selected> reports;
        link->update(Row{"relay"}, [&](const Selected& row) { reports.push_back(row); });

        showRows(table, each.after);
        // Compares the whole sequence, so a passing state, such as an empty selection reported
        // before "relay" is found again, fails the case.
        EXPECT_EQ(reports, each.reports);
        EXPECT_EQ(selectedRow(table), each.selected);
        // The vector of reports is declared after the link and so is destroyed before it. Closing
        // here ends the callback while the vector it refers to still exists.
        link->close();
    }
}

TEST(DisplayAdapterColumns, AColumnOfItsOwnShowsItsDisplayAndDoesNotSort) {
    Table<Row> table;
    const auto made = column(&table, "upper", [](const Row& row) { return row.name.toUpper(); });
    EXPECT_EQ(made->id(), "upper");
    EXPECT_EQ(made->text(), "");
    EXPECT_FALSE(made->isSortable());
    EXPECT_EQ(made->cellKind(), CellKind::TEXT);
    // column only makes the column. The caller adds it to the table, and only then can the model
    // show its cells.
    EXPECT_TRUE(table.getColumns().empty());
    table.getColumns().add(made);
    rows(&table, {{"relay"}});
    EXPECT_EQ(table.model()->index(0, 0).data().toString(), "RELAY");
    EXPECT_THROW((void)column(&table, " ", [](const Row& row) { return row.name; }), base::ArgumentError);
    EXPECT_THROW((void)column<Row>(nullptr, "id", [](const Row& row) { return row.name; }), base::MissingValueError);
}

TEST(DisplayAdapterColumns, EqualSpecsKeepTheColumnsAndAColumnThatStopsSortingLeavesTheSortOrder) {
    using Spec = TableColumnSpec<Row>;
    const Spec::Display name = [](const Row& row) { return row.name; };
    const Spec::Comparator byName = [](const Row& a, const Row& b) { return QString::compare(a.name, b.name); };
    Table<Row> table;
    tableColumns(table, {Spec("name", "Name", name, byName, false), Spec("other", "Other", name, byName, false)});
    // Comparing these shared pointers compares addresses, so a new column with the same id would
    // not pass for the old one.
    const auto first = table.getColumns().items();
    table.getSortOrder().setAll({first[0], first[1]});
    const ChangeCount<std::shared_ptr<TableColumn>> columnChanges(table.getColumns());

    tableColumns(table, {Spec("name", "Name", name, byName, false), Spec("other", "Other", name, byName, false)});
    EXPECT_EQ(table.getColumns().items(), first);  // the same objects, no column event
    EXPECT_EQ(columnChanges.changes, 0);
    EXPECT_EQ(table.getSortOrder().size(), 2U);

    // Without a comparator "name" keeps its column object but can no longer sort, so it has to
    // leave the sort order. "other" stays there as the only entry.
    tableColumns(table, {Spec("name", "Name", name, {}, false), Spec("other", "Other", name, byName, false)});
    EXPECT_EQ(table.getColumns().items(), first);
    EXPECT_EQ(table.getSortOrder().items(), (std::vector<std::shared_ptr<TableColumn>>{first[1]}));

    tableColumns(table, {Spec("name", "Name", name, {}, false)});  // "other" goes, and with it its sort
    EXPECT_EQ(table.getColumns().items(), (std::vector<std::shared_ptr<TableColumn>>{first[0]}));
    EXPECT_TRUE(table.getSortOrder().items().empty());
}

TEST(DisplayAdapterLists, EqualItemsChangeNothingAndTheSelectedItemSurvivesAReplacement) {
    List<Option> list;
    items(&list, options({"a", "b", "c"}));
    auto link = selected(&list);
    std::vector<Option> reports;
    link->update(Option(QStringLiteral("b")), [&](const Option& value) { reports.push_back(value); });
    ASSERT_EQ(list.selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list.selectionModel()->selectedRows().front().row(), 1);
    const ChangeCount<Option> count(list.getItems());

    items(&list, options({"a", "b", "c"}));
    EXPECT_EQ(count.changes, 0);
    items(&list, options({"b", "d"}));
    EXPECT_EQ(list.getSelected(), Option(QStringLiteral("b")));
    // "b" was row 1 of a, b, c and is row 0 of b, d. The selection model has to be moved along
    // with the item.
    EXPECT_EQ(list.selectionModel()->selectedRows().front().row(), 0);

    // Goes through the selection model, below the link, so the link sees it as a pick made in the
    // list. Row 1 is now "d".
    list.selectionModel()->select(list.model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    EXPECT_EQ(reports.back(), Option(QStringLiteral("d")));  // the user's pick
    link->update(Option(), [&](const Option& value) { reports.push_back(value); });
    EXPECT_TRUE(list.selectionModel()->selectedRows().isEmpty());
    EXPECT_THROW(items<Option>(nullptr, {}), base::MissingValueError);
}

TEST(DisplayAdapterFactories, DescriptionsCardSlotsAndCalendarLinks) {
    Descriptions grid;
    QLabel* const host = new QLabel;
    descriptions(&grid, {QStringLiteral("Host")}, {host});
    QLabel refused;  // a refused value stays its owner's
    EXPECT_THROW(descriptions(&grid, {QStringLiteral("a"), QStringLiteral("b")}, {&refused}), base::ArgumentError);
    EXPECT_EQ(grid.rows(), 1);  // refused before any row went
    // Emptying the grid hands the label back instead of deleting it, which is why the test deletes
    // host itself afterwards.
    descriptions(&grid, {}, {});
    EXPECT_EQ(grid.rows(), 0);
    delete host;

    const auto panel = card(QStringLiteral("Proxy"));
    // Lives on the stack and is declared after the card, so it is destroyed first and leaves its
    // parent before the card goes.
    QLabel footer;
    cardSlots(panel.get(), nullptr, &footer);
    EXPECT_EQ(panel->bottom(), &footer);
    cardSlots(panel.get(), nullptr, nullptr);
    EXPECT_EQ(panel->bottom(), nullptr);

    Calendar calendar;
    auto date = calendarValue(&calendar);
    auto month = calendarMonth(&calendar);
    const YearMonth shown = calendar.getDisplayedMonth();
    date->update(QDate(2020, 2, 3), [](const Calendar::Value&) {});
    EXPECT_EQ(calendar.getDisplayedMonth(), shown);  // the date does not move the month
    month->update(YearMonth{2021, 7}, [](const YearMonth&) {});
    // The reverse holds as well: showing July 2021 leaves the chosen date at 3 February 2020.
    EXPECT_EQ(calendar.valueProperty().get(), Calendar::Value(QDate(2020, 2, 3)));
    calendar.close();
}

TEST(DisplayAdapterFactories, CardContentAndBadgeContentReplaceOneSlotAndHandTheOldNodeBack) {
    const auto panel = card(QStringLiteral("Proxy"));
    // The factory's own host ends once other content takes its slot.
    const QPointer<QWidget> host = panel->center();
    ASSERT_NE(host, nullptr);
    QLabel content;
    QLabel footer;
    cardSlots(panel.get(), nullptr, &footer);
    // A deferred delete waits for an event loop, which does not run here. Sending these events by
    // hand carries it out now, and the QPointer then reads null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host, nullptr);
    cardContent(panel.get(), &content);
    EXPECT_EQ(panel->center(), &content);
    EXPECT_EQ(panel->bottom(), &footer);
    // Null empties the slot. The old content loses its parent but is not deleted, which matters
    // because it is a local of this test.
    cardContent(panel.get(), nullptr);
    EXPECT_EQ(panel->center(), nullptr);
    EXPECT_EQ(content.parentWidget(), nullptr);
    EXPECT_THROW(cardContent(nullptr, nullptr), base::MissingValueError);

    const auto badged = badge();
    badged->setCount(3);
    const QPointer<QWidget> badgeHost = badged->content();
    ASSERT_NE(badgeHost, nullptr);
    QLabel inbox;
    badgeContent(badged.get(), &inbox);
    EXPECT_EQ(badged->content(), &inbox);
    EXPECT_EQ(inbox.parentWidget(), badged.get());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(badgeHost, nullptr);
    EXPECT_EQ(badged->indicator().parentWidget(), badged.get());
    // Qt paints later siblings over earlier ones. New content joins as a child too, so the
    // indicator must stay the last child or the content would cover it.
    EXPECT_EQ(badged->children().constLast(), &badged->indicator());  // still on top
    EXPECT_EQ(badged->indicator().text(), "3");
    // Unlike a card's center, the badge's content may not be null.
    EXPECT_THROW(badgeContent(badged.get(), nullptr), base::MissingValueError);
    EXPECT_THROW(badgeContent(nullptr, &inbox), base::MissingValueError);
    // The new label becomes a child of the badge and is deleted with it, so the test keeps no
    // pointer to it.
    badgeContent(badged.get(), new QLabel);  // inbox goes back to the test
}

TEST(DisplayAdapterFactories, TimelineRebuildsItsEntriesAndRefusesListsOfOtherSizes) {
    Timeline line;
    QLabel* const first = new QLabel;
    QLabel* const second = new QLabel;
    timeline(&line, {QStringLiteral("09:00"), QStringLiteral("10:00")}, {first, second});
    // Each entry is one direct child of the timeline; the labels inside are deeper and not
    // counted. It searches anew on every call, because a rebuild replaces the entries.
    const auto entries = [&] { return line.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly); };
    ASSERT_EQ(entries().size(), 2);
    EXPECT_EQ(second->parentWidget(), entries()[1]);
    EXPECT_THROW(timeline(&line, {QStringLiteral("11:00")}, {}), base::ArgumentError);
    EXPECT_EQ(entries().size(), 2);  // refused before any entry went

    // Uses "second" again while its old entry goes away. The label must be taken out before that
    // entry is deleted, since Qt deletes children along with their parent.
    timeline(&line, {QStringLiteral("11:00")}, {second});
    ASSERT_EQ(entries().size(), 1);
    EXPECT_EQ(first->parentWidget(), nullptr);  // handed back
    EXPECT_EQ(second->parentWidget(), entries()[0]);
    // The content is a QLabel too, but with empty text, so the first label found has to be the one
    // with the time.
    EXPECT_EQ(entries()[0]->findChild<QLabel*>()->text(), "11:00");
    timeline(&line, {}, {});
    EXPECT_TRUE(entries().isEmpty());
    EXPECT_EQ(second->parentWidget(), nullptr);
    // Both labels are without a parent by now, so the test owns them and has to delete them.
    delete first;
    delete second;
    EXPECT_THROW(timeline(nullptr, {}, {}), base::MissingValueError);
}

TEST(DisplayAdapterFactories, AvatarSourceLoadsAnAddressOnceAndShowsTheTextForABlankOne) {
    QTemporaryDir folder;
    const QString file = folder.filePath("face.png");
    QImage face(40, 20, QImage::Format_RGB32);
    face.fill(Qt::blue);
    ASSERT_TRUE(face.save(file, "PNG"));
    const ImageLoader loader({folder.path().toStdString()}, nullptr);
    Avatar avatar("VK");

    avatarSource(&avatar, loader, file);
    // The image arrives later through the event loop, and the viewport has a value only once it is
    // there, hence the wait of up to 5000 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatar.viewport().has_value(); }, 5000));
    avatarSource(&avatar, loader, file);  // a new load would show the empty image first
    EXPECT_TRUE(avatar.viewport().has_value());
    avatarSource(&avatar, loader, QStringLiteral("  "));
    EXPECT_FALSE(avatar.hasImage());
    // The avatar is never shown on screen, so isVisible would be false in any case. isVisibleTo
    // asks whether the label would appear if the avatar did.
    EXPECT_TRUE(avatar.label().isVisibleTo(&avatar));
    avatarSource(&avatar, loader, file);
    EXPECT_FALSE(avatar.viewport().has_value()) << "asked again after another address: loads again";
    ASSERT_TRUE(QTest::qWaitFor([&] { return avatar.viewport().has_value(); }, 5000));
    EXPECT_THROW(avatarSource(nullptr, loader, file), base::MissingValueError);
}

TEST(DisplayAdapterTrees, TreeSelectedLinksTheSelectedValue) {
    Tree<Option> tree(TreeItem<Option>::make(Option(QStringLiteral("root")),
                                             {TreeItem<Option>::make(Option(QStringLiteral("a")))}));
    auto link = treeSelected(&tree);
    std::vector<Option> reports;
    link->update(Option(QStringLiteral("a")), [&](const Option& value) { reports.push_back(value); });
    EXPECT_EQ(tree.getSelectedItem(), tree.getRoot().children()[0].get());
    // Moves the current item from "a" to the root, as a user would. The reports hold just the
    // root, so setting "a" through the link was not reported.
    tree.setCurrentIndex(tree.treeModel().indexOf(tree.getRoot()));
    EXPECT_EQ(reports, (Options{Option(QStringLiteral("root"))}));
    link->close();
    EXPECT_THROW((void)treeSelected<Option>(nullptr), base::MissingValueError);
}

}  // namespace
}  // namespace vesk::ui::component
