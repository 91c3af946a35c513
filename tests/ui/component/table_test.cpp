/*
 * Exercises a Table over an observable list of rows, and the TableSortLink that ties its sort
 * order to a published state. The table reports which widget cells are shown as a list of slots
 * with a generation number, and the consumer answers through cellNodes with that number and one
 * widget per slot. Slot computations are posted to the event loop, so a test changes something,
 * calls settle() and then looks at the recorded reports. TableTest needs show() before anything
 * else, while SortLinkTest prepares the same members in its SetUp and records sort states instead.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/table.hpp"
#include "ui/component/table_columns.hpp"
#include "ui/component/table_sort_link.hpp"

namespace vesk::ui::component {
namespace {

// The name is what text columns display and the size is what they sort by. Equality lets slots and
// rows be compared in expectations, and toString supplies the row part of a slot's own text.
struct Row {
    QString name;
    int size;
    bool operator==(const Row&) const = default;
    [[nodiscard]] std::string toString() const { return name.toStdString(); }
};

using Slot = TableCellSlot<Row>;
using Spec = TableColumnSpec<Row>;

// Row height in pixels. Scroll values are given as multiples of it, so setValue(ROW) makes row 1
// the first one shown.
constexpr int ROW = 38;

// Each sortable column made here compares sizes, whatever its id, and an empty comparator makes
// the column unsortable. The final false marks it as a text column, whose cells never become
// slots.
Spec textColumn(const QString& id, bool sortable = true) {
    return Spec(id, id.toUpper(), [](const Row& row) { return row.name; },
                sortable ? Spec::Comparator([](const Row& a, const Row& b) { return a.size - b.size; })
                         : Spec::Comparator(),
                false);
}

// The final true makes the cells of this column slots to be filled with widgets; their display
// text stays empty.
Spec widgetColumn(const QString& id) {
    return Spec(id, id.toUpper(), [](const Row&) { return QString(); }, {}, true);
}

// Row i has size i, so an ascending sort keeps the original order and a size tells where a row
// started.
std::vector<Row> rows(int count) {
    std::vector<Row> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(Row{QString("row %1").arg(i), i});
    }
    return made;
}

// A shown table sized for `visibleRows` rows, with a consumer that keeps
// every report.
class TableTest : public ::testing::Test {
protected:
    // The consumer is set before the window is shown, so the first report is recorded too. Tests
    // count on finding exactly one report after this returns, when there is a widget column.
    void show(int rowCount, const std::vector<Spec>& specs, int visibleRows = 5) {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        tableColumns(*table, specs);
        source = ObservableList<Row>::make(rows(rowCount));
        table->setSource(source);
        table->cellSlots([this](const Table<Row>::Slots& slotList, std::uint64_t generation) {
            reports.push_back({slotList, generation});
        });
        window.show();
        QCoreApplication::processEvents();
        sizeFor(visibleRows);
    }

    // Header, rows and both frame edges add up to a viewport that holds whole rows: five of them
    // take 5 * 38 = 190 pixels. The number of slots expected in the tests depends on this.
    void sizeFor(int visibleRows) {
        const int frame = 2 * table->frameWidth();
        table->setFixedSize(420, table->horizontalHeader()->height() + visibleRows * ROW + frame);
        settle();
    }

    // Handling one event may post another, such as a slot computation after a resize, so the queue
    // is run several times.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    }

    // One label per slot of the last report, handed back.
    std::vector<QWidget*> answer() {
        std::vector<QWidget*> made;
        // Nodes are matched to slots by position, so they are made in the order of the report.
        for (const Slot& slot : reports.back().first) {
            auto* node = new QLabel(slot.columnId() + ":" + slot.row().name);
            owned.emplace_back(node);
            made.push_back(node);
        }
        // The generation must be the one that came with these slots, or the table drops the
        // answer.
        table->cellNodes(reports.back().second, made);
        return made;
    }

    // Where each delivered node should sit: its slot cell's rectangle.
    void expectPlaced(const std::vector<QWidget*>& nodes) const {
        // Guards the indexing below. A failed ASSERT leaves this helper but not the test that
        // called it.
        ASSERT_EQ(nodes.size(), table->slotCells().size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            EXPECT_EQ(nodes[i]->parentWidget(), table->viewport());
            // A node may be smaller than its cell, so being inside the cell is enough.
            EXPECT_TRUE(table->cellBounds(table->slotCells()[i]).contains(nodes[i]->geometry())) << i;
        }
    }

    // Reduces slots to column id and row index, for tests where the row values do not matter.
    static std::vector<std::pair<QString, int>> cells(const Table<Row>::Slots& slotList) {
        std::vector<std::pair<QString, int>> out;
        for (const Slot& slot : slotList) {
            out.emplace_back(slot.columnId(), slot.index());
        }
        return out;
    }

    QWidget window;
    Table<Row>* table = new Table<Row>;
    std::shared_ptr<ObservableList<Row>> source;
    // Slots and generation of each report, oldest first.
    std::vector<std::pair<Table<Row>::Slots, std::uint64_t>> reports;
    // Keeps the labels made by answer(). Being declared after the window, it is destroyed first,
    // and a deleted widget leaves its parent, so the window does not delete the labels a second
    // time.
    std::vector<std::unique_ptr<QWidget>> owned;
};

TEST_F(TableTest, SlotsGoByRowThenByColumnIdWhateverTheColumnsOrder) {
    show(2, {textColumn("name"), widgetColumn("b"), widgetColumn("a")});
    ASSERT_EQ(reports.size(), 1U);
    using Cells = std::vector<std::pair<QString, int>>;
    // The columns were given as b, then a, yet a comes first within each row. The text column has
    // no entry.
    EXPECT_EQ(cells(reports[0].first), (Cells{{"a", 0}, {"b", 0}, {"a", 1}, {"b", 1}}));
    EXPECT_EQ(reports[0].first[2].row(), (Row{"row 1", 1}));
    EXPECT_EQ(reports[0].first[2].toString(), "TableCellSlot[columnId=a, index=1, row=row 1]");
    EXPECT_EQ(reports[0].second, table->slotGeneration());
}

TEST_F(TableTest, ATableWithoutWidgetColumnsNeverReports) {
    show(20, {textColumn("name")});
    table->verticalScrollBar()->setValue(3 * ROW);
    source->set(0, Row{"changed", 0});
    settle();
    // Neither scrolling nor a data change matters without widget columns: the generation stays at
    // 0 as well.
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(table->slotGeneration(), 0U);
}

TEST_F(TableTest, AConsumerSetAfterTheSlotsChangedHearsThemOnceThenOnlyChanges) {
    show(20, {textColumn("name"), widgetColumn("w")});
    // An empty function removes the consumer, so the scroll that follows changes the slots with
    // nobody listening.
    table->cellSlots({});
    table->verticalScrollBar()->setValue(ROW);
    settle();
    reports.clear();
    table->cellSlots([this](const Table<Row>::Slots& slotList, std::uint64_t generation) {
        reports.push_back({slotList, generation});
    });
    settle();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].first.front().index(), 1);
    // Replacing the consumer while the slots are unchanged since the last report must not repeat
    // that report.
    table->cellSlots([this](const Table<Row>::Slots& slotList, std::uint64_t generation) {
        reports.push_back({slotList, generation});
    });
    settle();
    EXPECT_EQ(reports.size(), 1U);
}

TEST_F(TableTest, TenDataChangesInOneTurnGiveOneComputation) {
    show(20, {textColumn("name"), widgetColumn("w")});
    reports.clear();
    for (int i = 0; i < 10; ++i) {
        // Rows 0 to 4 are written twice. Row 0 first becomes "new 0" and then "new 5", and the
        // single report carries the later value.
        source->set(static_cast<std::size_t>(i % 5), Row{QString("new %1").arg(i), i});
    }
    settle();
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].first[0].row().name, "new 5");
}

TEST_F(TableTest, ScrollingOneRowReportsANewSlotListOnce) {
    show(100, {textColumn("name"), widgetColumn("w")});
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].first.size(), 5U);
    answer();
    table->verticalScrollBar()->setValue(ROW);
    settle();
    ASSERT_EQ(reports.size(), 2U);
    // Five rows fit, so one step down turns rows 0 to 4 into rows 1 to 5.
    EXPECT_EQ(reports[1].first.front().index(), 1);
    EXPECT_EQ(reports[1].first.back().index(), 5);
}

TEST_F(TableTest, OnlyShownRowsOfPresentWidgetColumnsAreSlots) {
    show(2, {textColumn("name"), widgetColumn("w"), widgetColumn("gone")});
    // The window has room for five rows, but two rows times two widget columns give just four
    // slots.
    EXPECT_EQ(reports.back().first.size(), 4U);  // two rows, no cells past the end
    tableColumns(*table, {textColumn("name"), widgetColumn("w")});
    settle();
    using Cells = std::vector<std::pair<QString, int>>;
    EXPECT_EQ(cells(reports.back().first), (Cells{{"w", 0}, {"w", 1}}));
    // Hiding the window is reported as well, as an empty list, so a consumer learns that no cell
    // needs a widget any more.
    window.hide();
    settle();
    EXPECT_TRUE(reports.back().first.empty());
}

TEST_F(TableTest, ASortThatLeavesTheSlotsReportsNothingAndTheNodesFollowTheirCells) {
    show(30, {textColumn("name"), widgetColumn("w")});
    // The shown rows are the smallest: sorting by size moves only rows below.
    for (std::size_t i = 5; i < 30; ++i) {
        // Rows 5 to 29 get sizes 95 down to 71, all above the sizes 0 to 4 of the shown rows. An
        // ascending sort thus reverses what is below the view, and index 5 ends up with size 71.
        source->set(i, Row{QString("row %1").arg(i), 100 - static_cast<int>(i)});
    }
    settle();
    const auto nodes = answer();
    const std::size_t before = reports.size();
    table->getSortOrder().setAll({table->getColumns().items()[0]});
    settle();
    EXPECT_EQ(table->getItems().items()[5].size, 71);
    EXPECT_EQ(reports.size(), before);
    expectPlaced(nodes);
    // Another column width moves the cells: the nodes go with them.
    const QRect old = nodes[0]->geometry();
    // The slots name the same cells as before, so the table has to move the nodes itself, without
    // a new report.
    table->horizontalHeader()->resizeSection(0, 200);
    settle();
    EXPECT_EQ(reports.size(), before);
    EXPECT_NE(nodes[0]->geometry(), old);
    expectPlaced(nodes);
    // A sort that brings other rows into view reports them.
    table->getColumns().items()[0]->sortType().set(SortType::DESCENDING);
    settle();
    ASSERT_EQ(reports.size(), before + 1);
    // Row 5 has the largest size, 100 - 5 = 95, and now comes first.
    EXPECT_EQ(reports.back().first[0].row().size, 95);
}

// An answer has to be checked as a whole before the first node is placed; otherwise a refused one
// would leave the table half changed. The generation is the current one, so these answers are
// refused and not simply dropped as late.
TEST_F(TableTest, AWrongNodeCountFailsAndLeavesEveryPlacedNodeAsItWas) {
    show(10, {textColumn("name"), widgetColumn("w")});
    const auto nodes = answer();
    std::vector<QRect> places;
    for (QWidget* node : nodes) {
        places.push_back(node->geometry());
    }
    auto extra = std::make_unique<QLabel>("extra");
    const std::uint64_t generation = reports.back().second;
    std::vector<QWidget*> tooMany = nodes;
    tooMany.push_back(extra.get());
    std::vector<QWidget*> tooFew(nodes.begin(), nodes.end() - 1);
    // The count is right here, so it is the null entry that causes the failure, with a different
    // exception type.
    std::vector<QWidget*> withNull(nodes.begin(), nodes.end() - 1);
    withNull.push_back(nullptr);
    for (const auto& wrong : {tooMany, tooFew}) {
        try {
            table->cellNodes(generation, wrong);
            ADD_FAILURE() << "no failure";
        } catch (const base::ArgumentError& failure) {
            EXPECT_STREQ(failure.what(), "Cell nodes and slots differ");
        }
    }
    EXPECT_THROW(table->cellNodes(generation, withNull), base::MissingValueError);
    // The surplus widget was not adopted either, so the test still owns it alone.
    EXPECT_EQ(extra->parentWidget(), nullptr);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i]->parentWidget(), table->viewport());
        EXPECT_EQ(nodes[i]->geometry(), places[i]);
        EXPECT_TRUE(nodes[i]->isVisible());
    }
}

TEST_F(TableTest, AnAnswerToAnEarlierReportIsDroppedNotRefused) {
    show(100, {textColumn("name"), widgetColumn("w")});
    const std::uint64_t first = reports.back().second;
    table->verticalScrollBar()->setValue(2 * ROW);
    settle();
    table->verticalScrollBar()->setValue(20 * ROW);
    // Widening or narrowing a column in the same turn adds no report of its own: one from show()
    // and one per settled scroll make three.
    table->horizontalHeader()->resizeSection(0, 100);
    settle();
    ASSERT_EQ(reports.size(), 3U);
    // The kit answers the first report after the slots changed twice.
    QLabel stale("stale");
    // Five nodes also match the current slot count, so the old generation is the one thing that
    // tells this answer apart. A late answer is normal when scrolling is quick, hence no
    // exception.
    EXPECT_NO_THROW(table->cellNodes(first, {&stale, &stale, &stale, &stale, &stale}));
    EXPECT_EQ(stale.parentWidget(), nullptr);
    const auto nodes = answer();
    expectPlaced(nodes);
    EXPECT_EQ(reports.back().first.front().index(), 20);
}

// Nodes are handed back by removing their parent, not by deleting them, because the caller owns
// them. One that is left out of the next answer is also hidden.
TEST_F(TableTest, NodesOfThePreviousAnswerThatAreNotInTheNewOneLeaveTheTable) {
    show(100, {textColumn("name"), widgetColumn("w")});
    const auto first = answer();
    table->verticalScrollBar()->setValue(ROW);
    settle();
    // The kit keeps the four rows still shown and makes one for the new row.
    std::vector<QWidget*> next(first.begin() + 1, first.end());
    auto fresh = std::make_unique<QLabel>("fresh");
    next.push_back(fresh.get());
    // Nodes for rows 1 to 4 move up one position in the list and the new one stands for row 5,
    // matching the slots after the scroll.
    table->cellNodes(reports.back().second, next);
    EXPECT_EQ(first[0]->parentWidget(), nullptr);
    EXPECT_FALSE(first[0]->isVisible());
    expectPlaced(next);
    // Closing releases the nodes still in place, not just those replaced by an answer.
    table->close();
    EXPECT_EQ(fresh->parentWidget(), nullptr);
}

TEST_F(TableTest, AfterCloseNothingRemainsAndPostedComputationsDoNothing) {
    show(10, {textColumn("name"), widgetColumn("w")});
    const auto nodes = answer();
    reports.clear();
    source->set(0, Row{"changed", 0});  // a computation is posted
    // Closed before the posted computation has run: when settle() gets to it, it must find nothing
    // to report. The second close has to be harmless.
    table->close();
    table->close();
    settle();
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(table->getSource(), nullptr);
    EXPECT_TRUE(table->getItems().empty());
    EXPECT_TRUE(table->getColumns().empty());
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(table->model()->columnCount(), 0);
    EXPECT_TRUE(table->slotCells().empty());
    for (QWidget* node : nodes) {
        EXPECT_EQ(node->parentWidget(), nullptr);
    }
    // Asking for slots after closing is allowed and has no effect.
    table->requestSlots();
    settle();
    EXPECT_TRUE(reports.empty());
}

TEST_F(TableTest, TextCellsShowTheDisplayTextInTheSortedOrder) {
    show(3, {textColumn("name"), widgetColumn("w")});
    table->getColumns().items()[0]->sortType().set(SortType::DESCENDING);
    table->getSortOrder().setAll({table->getColumns().items()[0]});
    // Read without settling first: the sort has reached the model as soon as the sort order is
    // set. Size 2 is the largest of three rows, so "row 2" leads.
    EXPECT_EQ(table->model()->data(table->model()->index(0, 0)).toString(), "row 2");
    // A widget cell has no display value at all, so no text can show behind its widget.
    EXPECT_FALSE(table->model()->data(table->model()->index(0, 1)).isValid());
    EXPECT_EQ(table->model()->headerData(0, Qt::Horizontal).toString(), "NAME");
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorSection(), 0);
    // Qt's ascending order is its arrow down.
    EXPECT_EQ(table->horizontalHeader()->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST(TableRecords, ColumnSpecsRefuseBlankIdsAndMissingDisplaysAndTablesDuplicateIds) {
    for (const QString& blank : {QString(), QString(" \t")}) {
        try {
            (void)widgetColumn(blank);
            ADD_FAILURE() << "no failure";
        } catch (const base::ArgumentError& failure) {
            EXPECT_STREQ(failure.what(), "Column id is blank");
        }
    }
    EXPECT_THROW(Spec("id", "Id", Spec::Display(), {}, false), base::MissingValueError);
    const Spec spec = widgetColumn("w");
    // A copy shares the functions of its original and is equal to it, while a second call creates
    // new functions and therefore a different spec, even for the same id.
    EXPECT_EQ(spec, Spec(spec));
    EXPECT_NE(spec, widgetColumn("w"));  // functions compare by identity
    Table<Row> table;
    tableColumns(table, {textColumn("a")});
    try {
        // Ids must be unique across text and widget columns alike. The refused call leaves the
        // earlier column "a" in place.
        tableColumns(table, {widgetColumn("w"), textColumn("w")});
        ADD_FAILURE() << "no failure";
    } catch (const base::ArgumentError& failure) {
        EXPECT_STREQ(failure.what(), "Duplicate column id: w");
    }
    ASSERT_EQ(table.getColumns().size(), 1U);
    EXPECT_EQ(table.getColumns().items()[0]->id(), "a");
}

TEST(TableRecords, SlotsOfAbsentRowsAreRefused) {
    // A row type that can be null is used here, since a plain Row always has a value.
    EXPECT_THROW(TableCellSlot<std::shared_ptr<Row>>("w", 0, nullptr), base::MissingValueError);
    EXPECT_EQ(TableSortState("name", true).toString(), "TableSortState[columnId=name, descending=true]");
}

// The sort link over a shown table with a sortable name and size column and
// an unsortable note column.
class SortLinkTest : public TableTest {
protected:
    // Columns go in through the link and not through tableColumns, and update then sets the
    // unsorted state together with the callback that records later changes.
    void SetUp() override {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(table);
        source = ObservableList<Row>::make(rows(5));
        table->setSource(source);
        link = std::make_unique<TableSortLink<Row>>(table);
        link->columns({textColumn("name"), textColumn("size"), textColumn("note", false)});
        link->update(std::nullopt, [this](const std::optional<TableSortState>& state) { states.push_back(state); });
        window.show();
        settle();
    }

    // The click goes to the header's viewport, which receives the mouse events, 10 pixels into the
    // section to stay clear of the edge where a press would start a resize.
    void clickHeader(int section, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QHeaderView& header = *table->horizontalHeader();
        QTest::mouseClick(header.viewport(), Qt::LeftButton, modifiers,
                          QPoint(header.sectionViewportPosition(section) + 10, header.height() / 2));
    }

    // Destroyed before the window and its table, since members of the derived fixture go first.
    std::unique_ptr<TableSortLink<Row>> link;
    std::vector<std::optional<TableSortState>> states;
};

TEST_F(SortLinkTest, HeaderClicksReportEachNewSortState) {
    clickHeader(1);
    clickHeader(1);
    clickHeader(1);
    using States = std::vector<std::optional<TableSortState>>;
    // Clicks on one header cycle through ascending, descending and unsorted, the last published as
    // an absent state.
    EXPECT_EQ(states, (States{TableSortState("size", false), TableSortState("size", true), std::nullopt}));
    // A column that does not sort ignores clicks.
    clickHeader(2);
    EXPECT_EQ(states.size(), 3U);
    EXPECT_TRUE(table->getSortOrder().empty());
}

TEST_F(SortLinkTest, ASecondSortColumnOrItsDirectionChangesNothingPublished) {
    clickHeader(0);
    // A shift click adds a second sort column. The published state describes the first one alone,
    // so neither this click nor the later change of the second direction is reported.
    clickHeader(1, Qt::ShiftModifier);
    ASSERT_EQ(table->getSortOrder().size(), 2U);
    table->getSortOrder().items()[1]->sortType().set(SortType::DESCENDING);
    EXPECT_EQ(states, (std::vector<std::optional<TableSortState>>{TableSortState("name", false)}));
    table->getSortOrder().items()[0]->sortType().set(SortType::DESCENDING);
    EXPECT_EQ(states.back(), TableSortState("name", true));
}

TEST_F(SortLinkTest, RequestedStatesSortWithoutReportsAndEqualOnesDoNothing) {
    // A state set through update is not echoed to the callback; otherwise an owner that stores
    // reports and passes them back would hear its own requests.
    link->update(TableSortState("size", true), [this](const auto& state) { states.push_back(state); });
    EXPECT_EQ(table->getItems().items()[0].size, 4);
    EXPECT_EQ(link->state(), TableSortState("size", true));
    // The same state again: no sort even though the rows were sorted otherwise meanwhile.
    table->getColumns().items()[1]->sortType().set(SortType::ASCENDING);
    // Drops what the direct change of the sort type may have reported, so that the final check
    // covers the two requests below.
    states.clear();
    link->update(TableSortState("size", false), [this](const auto& state) { states.push_back(state); });
    EXPECT_EQ(table->getItems().items()[0].size, 0);
    link->update(std::nullopt, [this](const auto& state) { states.push_back(state); });
    EXPECT_TRUE(table->getSortOrder().empty());
    EXPECT_EQ(link->state(), std::nullopt);
    EXPECT_TRUE(states.empty());
}

// The column is looked up and checked before the sort is touched, so the descending sort by name
// survives both failures.
TEST_F(SortLinkTest, UnknownOrUnsortableColumnsFailAndLeaveTheSortAsItWas) {
    link->update(TableSortState("name", true), [](const auto&) {});
    const std::pair<const char*, const char*> cases[] = {{"missing", "Unknown sort column: missing"},
                                                         {"note", "Column is not sortable: note"}};
    for (const auto& [id, message] : cases) {
        try {
            link->update(TableSortState(id, false), [](const auto&) {});
            ADD_FAILURE() << id;
        } catch (const base::ArgumentError& failure) {
            EXPECT_STREQ(failure.what(), message);
        }
        ASSERT_EQ(table->getSortOrder().size(), 1U);
        EXPECT_EQ(table->getSortOrder().items()[0]->id(), "name");
        EXPECT_EQ(table->getSortOrder().items()[0]->sortType().get(), SortType::DESCENDING);
        EXPECT_EQ(table->getColumns().items()[2]->sortType().get(), SortType::ASCENDING);
    }
}

TEST_F(SortLinkTest, ARebuildWithoutTheSortColumnReportsAbsentOnceAfterIt) {
    clickHeader(0);
    states.clear();
    int sawDuring = 0;
    // Adds up how many states had been reported at each change of the sort order. It stays 0 if
    // the report comes after the rebuild, when a callback can already rely on the new columns.
    const auto during = table->getSortOrder().addListener([&](const auto&) { sawDuring += static_cast<int>(states.size()); });
    link->columns({textColumn("size"), textColumn("note", false)});
    EXPECT_EQ(sawDuring, 0);
    EXPECT_EQ(states, (std::vector<std::optional<TableSortState>>{std::nullopt}));
    // A rebuild that keeps the sort reports nothing.
    clickHeader(0);
    states.clear();
    // The size column is replaced by a new one with the same id, and the sort carries over to it
    // by that id.
    link->columns({textColumn("size"), widgetColumn("w")});
    EXPECT_TRUE(states.empty());
    EXPECT_EQ(link->state(), TableSortState("size", false));
}

// After closing, header clicks no longer reach the callback, and columns, update and unbind throw.
// Closing again is the one call that stays allowed.
TEST_F(SortLinkTest, AClosedLinkRefusesEverythingButClose) {
    link->close();
    link->close();
    clickHeader(0);
    EXPECT_TRUE(states.empty());
    try {
        link->columns({});
        ADD_FAILURE() << "no failure";
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "Sort link is closed");
    }
    EXPECT_THROW(link->update(std::nullopt, [](const auto&) {}), base::StateError);
    EXPECT_THROW(link->unbind(), base::StateError);
    EXPECT_THROW(TableSortLink<Row>(nullptr), base::MissingValueError);
}

}  // namespace
}  // namespace vesk::ui::component
