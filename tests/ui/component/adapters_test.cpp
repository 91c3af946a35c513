#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QString>
#include <QtWidgets/QLabel>

#include "base/failure.hpp"
#include "option_testing.hpp"
#include "ui/component/display_adapter.hpp"
#include "ui/component/display_factories.hpp"
#include "ui/component/list.hpp"
#include "ui/component/select_builders.hpp"
#include "ui/component/table_columns.hpp"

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
    explicit ChangeCount(const ReadOnlyList<T>& list)
        : watch(list.addListener([this](const ListChange<T>&) { ++changes; })) {}
    int changes = 0;
    ScopedSubscription watch;
};

TEST(SelectBuilders, TheControlOwnsACopyOfTheOptions) {
    Options given = options({"a", "b"});
    const auto built = select(given);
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

    selectOptions(built.get(), options({"c"}));
    EXPECT_EQ(count.changes, 2);
    EXPECT_EQ(built->getValue(), Option());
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
    EXPECT_EQ(multipleCount.changes + searchableCount.changes + segmentedCount.changes, 0);

    multipleOptions<Option>(multiple.get(), options({"a", "b"}));  // "c" goes, also from the choice
    searchableOptions<Option>(searchable.get(), options({"b"}));
    segmentedItems(&segmented, options({"y"}));
    EXPECT_EQ(multipleCount.changes, 1);
    EXPECT_EQ(searchableCount.changes, 1);
    EXPECT_EQ(segmentedCount.changes, 1);
    EXPECT_EQ(multiple->getSelectedItems().items(), options({"a"}));
}

TEST(SelectBuilders, TransferOptionsCompareWithTheLastOptionsHandedOver) {
    Transfer<Option> transfer(options({"a", "b"}));
    transferOptions(&transfer, options({"a", "b", "c"}));
    transfer.select(Option(QStringLiteral("b")));
    const ChangeCount<Option> available(transfer.getAvailableItems());

    transferOptions(&transfer, options({"a", "b", "c"}));  // equal to the memo, not to a side
    EXPECT_EQ(available.changes, 0);
    EXPECT_EQ(transfer.getSelectedItems().items(), options({"b"}));

    transferOptions(&transfer, options({"a", "c"}));
    EXPECT_EQ(transfer.getSelectedItems().items(), Options());
    EXPECT_EQ(transfer.getAvailableItems().items(), options({"a", "c"}));
}

struct Row {
    QString name;
    bool operator==(const Row&) const = default;
};

TEST(DisplayAdapterRows, EqualRowsChangeNothingAndTheSelectedRowStaysSelected) {
    Table<Row> table;
    tableColumns(table, {TableColumnSpec<Row>("name", "Name", [](const Row& row) { return row.name; }, {}, false)});
    rows(&table, {{"a"}, {"b"}, {"c"}});
    ASSERT_TRUE(selectRow(table, Row{"b"}));
    const auto source = table.getSource();
    const ChangeCount<Row> count(*source);

    rows(&table, {{"a"}, {"b"}, {"c"}});
    EXPECT_EQ(count.changes, 0);
    EXPECT_EQ(table.getSource(), source);

    rows(&table, {{"b"}, {"d"}});
    EXPECT_EQ(count.changes, 1);
    EXPECT_EQ(selectedRow(table), std::optional<Row>(Row{"b"}));
    EXPECT_THROW(rows<Row>(nullptr, {}), base::MissingValueError);
}

TEST(DisplayAdapterColumns, EqualSpecsKeepTheColumnsAndAColumnThatStopsSortingLeavesTheSortOrder) {
    using Spec = TableColumnSpec<Row>;
    const Spec::Display name = [](const Row& row) { return row.name; };
    const Spec::Comparator byName = [](const Row& a, const Row& b) { return QString::compare(a.name, b.name); };
    Table<Row> table;
    tableColumns(table, {Spec("name", "Name", name, byName, false), Spec("other", "Other", name, byName, false)});
    const auto first = table.getColumns().items();
    table.getSortOrder().setAll({first[0], first[1]});
    const ChangeCount<std::shared_ptr<TableColumn>> columnChanges(table.getColumns());

    tableColumns(table, {Spec("name", "Name", name, byName, false), Spec("other", "Other", name, byName, false)});
    EXPECT_EQ(table.getColumns().items(), first);  // the same objects, no column event
    EXPECT_EQ(columnChanges.changes, 0);
    EXPECT_EQ(table.getSortOrder().size(), 2U);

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
    EXPECT_EQ(list.selectionModel()->selectedRows().front().row(), 0);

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
    EXPECT_THROW(descriptions(&grid, {QStringLiteral("a"), QStringLiteral("b")}, {new QLabel}), base::ArgumentError);
    EXPECT_EQ(grid.rows(), 1);  // refused before any row went
    descriptions(&grid, {}, {});
    EXPECT_EQ(grid.rows(), 0);
    delete host;

    const auto panel = card(QStringLiteral("Proxy"));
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
    EXPECT_EQ(calendar.valueProperty().get(), Calendar::Value(QDate(2020, 2, 3)));
    calendar.close();
}

}  // namespace
}  // namespace vesk::ui::component
