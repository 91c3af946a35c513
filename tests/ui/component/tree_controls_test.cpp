/*
 * Exercises the checkable item tree, the view over it, the links that tie a view to an outside
 * value, and the drop-down that picks from a tree. Checks live in the items: a change spreads down
 * to the descendants and then settles the ancestors, and views and links read the result from
 * there. Links take a requested value through update() and call back when the tree ends up with
 * something else. Most expectations lean on the small sample tree, where the value x occurs twice.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtTest/QTest>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOptionViewItem>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/option_links.hpp"
#include "ui/component/option_testing.hpp"
#include "ui/component/tree.hpp"
#include "ui/component/tree_children.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/tree_links.hpp"
#include "ui/component/tree_select.hpp"

namespace vesk::ui::component {
namespace {

using namespace testing;
using vesk::testing::outcome;
using Item = TreeItem<Option>;

// A null text gives an item with an empty Option, which optionTree() uses for its root.
Item::Ptr node(const char* text, std::vector<Item::Ptr> children = {}) {
    return Item::make(text == nullptr ? Option() : option(text), std::move(children));
}

// root: a (a1, a2 (x)), b (b1), x
Item::Ptr sample() {
    // The value x sits both directly below root and below a2, which lets the tests tell a match by
    // value from a match by item and show the order of a search.
    return node("root", {node("a", {node("a1"), node("a2", {node("x")})}), node("b", {node("b1")}), node("x")});
}

// Uses at(), so a wrong index throws instead of reading past the children.
Item& child(Item& parent, std::size_t index) { return *parent.children().at(index); }

TEST(TreeItem, PropagatesChecksDownAndSettlesTheAncestors) {
    const auto root = sample();
    Item& a = child(*root, 0);
    child(a, 1).setChecked(true);
    // Checking a2 also checks the x below it. Since a1 is still unchecked, a is only indeterminate
    // and is not listed, and the same holds for root.
    EXPECT_EQ(texts(checkedValues(*root)), texts({"a2", "x"}));
    EXPECT_TRUE(a.isIndeterminate());
    EXPECT_TRUE(root->isIndeterminate());
    child(a, 0).setChecked(true);
    // With a1 checked too, both children of a are checked, so a becomes checked by itself.
    EXPECT_EQ(texts(checkedValues(*root)), texts({"a", "a1", "a2", "x"}));
    EXPECT_FALSE(a.isIndeterminate());
    root->setChecked(true);
    // The values come level by level: root, then a, b and x, then a1, a2 and b1, and last the x
    // below a2.
    EXPECT_EQ(texts(checkedValues(*root)), texts({"root", "a", "b", "x", "a1", "a2", "b1", "x"}));
    a.setChecked(false);
    // Unchecking a clears a1, a2 and the deep x. The x that remains in the list is the one
    // directly below root.
    EXPECT_EQ(texts(checkedValues(*root)), texts({"b", "x", "b1"}));
    EXPECT_TRUE(root->isIndeterminate());
    EXPECT_FALSE(root->isChecked());
    EXPECT_EQ(outcome([&] { return Item::make(option("again"), {root->children()[0]}); }),
              "ArgumentError: Tree item already has a parent");
}

TEST(TreeChildren, BuildsTheWholeTreeKeepsAnEqualOneAndRefusesACycle) {
    Tree<Option> tree(option("root"));
    // The lookup below uses at(), so each child named here needs an entry of its own, if only an
    // empty one.
    std::map<QString, std::vector<const char*>> graph{{"root", {"a", "b"}}, {"a", {"a1"}}, {"b", {}}, {"a1", {}}};
    // Holds the graph by reference, so the edits made further down are seen by the next
    // treeChildren() call.
    const ChildrenOf<Option> children = [&graph](const Option& value) {
        Options result;
        for (const char* text : graph.at(*value)) {
            result.push_back(option(text));
        }
        return result;
    };
    treeChildren(tree, children);
    const auto root = tree.rootPointer();
    EXPECT_EQ(rowsOf(tree.treeModel(), tree.treeModel().indexOf(tree.getRoot())), texts({"a", "b"}));
    EXPECT_TRUE(tree.isExpanded(tree.treeModel().indexOf(tree.getRoot())));
    child(tree.getRoot(), 1).setChecked(true);
    treeChildren(tree, children);
    // Rebuilding from an unchanged graph keeps the same root pointer, and with it the check just
    // set on b.
    EXPECT_EQ(tree.rootPointer(), root);
    EXPECT_EQ(texts(tree.getCheckedValues()), texts({"b"}));

    graph["b"] = {"b1"};
    graph["b1"] = {};
    treeChildren(tree, children);
    // The added b1 makes the trees differ, so a new root is installed and the check on b goes with
    // the old items.
    EXPECT_NE(tree.rootPointer(), root);
    EXPECT_EQ(texts(tree.getCheckedValues()), texts({}));

    // Closes the path root, b, b1, root. The failure must leave the former tree in place, which
    // the pointer comparison confirms.
    graph["b1"] = {"root"};
    const auto before = tree.rootPointer();
    EXPECT_EQ(outcome([&] { treeChildren(tree, children); }), "ArgumentError: tree contains a cycle");
    EXPECT_EQ(tree.rootPointer(), before);
    // A value may repeat beside its ancestors, just not below itself.
    graph["b1"] = {"a"};
    treeChildren(tree, children);
    EXPECT_EQ(texts(checkedValues(tree.getRoot())), texts({}));
}

// Asks the style where the box of a row is drawn, so a click can hit it whatever the platform's
// metrics. Without the HasCheckIndicator feature the style would not lay out a box.
QRect checkIndicator(QTreeView& view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.rect = view.visualRect(index);
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    option.widget = &view;
    return view.style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &view);
}

TEST(Tree, ChecksANodeByClickAndKeepsChecksWithoutTheBoxes) {
    auto* tree = new Tree<Option>(sample());
    tree->setCheckable(true);
    Window window(tree);
    // Rows below a collapsed item have no visual rectangle, so the tree is expanded before a
    // position is computed.
    tree->expandAll();
    const QModelIndex a = tree->treeModel().indexOf(child(tree->getRoot(), 0));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, checkIndicator(*tree, a).center());
    EXPECT_EQ(texts(tree->getCheckedValues()), texts({"a", "a1", "a2", "x"}));
    EXPECT_EQ(a.data(Qt::CheckStateRole), Qt::Checked);
    EXPECT_EQ(tree->treeModel().indexOf(tree->getRoot()).data(Qt::CheckStateRole), Qt::PartiallyChecked);

    const QModelIndex b = tree->treeModel().indexOf(child(tree->getRoot(), 1));
    // The space key acts on the current index, so b has to be made current first.
    tree->setCurrentIndex(b);
    QTest::keyClick(tree, Qt::Key_Space);
    EXPECT_EQ(texts(tree->getCheckedValues()), texts({"a", "b", "a1", "a2", "b1", "x"}));

    tree->setCheckable(false);
    // Switching the boxes off only takes the check role away from the model; the items keep their
    // state, as the unchanged list shows.
    EXPECT_FALSE(a.data(Qt::CheckStateRole).isValid());
    EXPECT_EQ(texts(tree->getCheckedValues()), texts({"a", "b", "a1", "a2", "b1", "x"}));
}

TEST(TreeSelectionLink, SelectsTheMatchNearestTheRootAndReportsAValueTheTreeLacks) {
    Tree<Option> tree(sample());
    TreeSelectionLink<Option> link(&tree);
    std::vector<Option> reports;
    const auto record = [&](const Option& value) { reports.push_back(value); };
    link.update(option("x"), record);
    // Child 2 of root is the x at the first level; the one below a2 lies deeper and loses.
    EXPECT_EQ(tree.getSelectedItem(), &child(tree.getRoot(), 2));
    EXPECT_TRUE(reports.empty());
    link.update(Option(), record);
    // Asking for the empty value clears the selection. That is what was requested, so nothing is
    // reported.
    EXPECT_EQ(tree.getSelectedItem(), nullptr);
    EXPECT_TRUE(reports.empty());
    link.update(option("b1"), record);
    link.update(option("missing"), record);
    EXPECT_EQ(tree.getSelectedItem(), nullptr);
    // Going from b1 to a missing value passes through a cleared selection, yet gives exactly one
    // report, the empty value.
    EXPECT_EQ(reports, (Options{Option()}));
    // The user's pick.
    tree.setCurrentIndex(tree.treeModel().indexOf(child(tree.getRoot(), 1)));
    EXPECT_EQ(reports.back(), option("b"));
    link.close();
    EXPECT_EQ(outcome([&] { link.update(option("b"), record); }), "StateError: Selection link is closed");
}

TEST(TreeCheckLink, AppliesParentsFirstReportsOnlyAFinalListThatDiffersAndNothingOnRewire) {
    Tree<Option> tree(sample());
    tree.setCheckable(true);
    TreeCheckLink<Option> link(&tree);
    std::vector<std::vector<QString>> reports;
    const auto record = [&](const Options& values) { reports.push_back(texts(values)); };
    struct Case {
        const char* what;
        Options request;
        std::vector<QString> checked;
        std::vector<std::vector<QString>> reports;
    };
    // The cases run in order on one tree, so each starts from the checks its predecessor left. For
    // {"b1"}, b follows its only child; the final list b, b1 differs from the request and is
    // reported. For {"a"}, the children are not requested and end unchecked, which unsettles a as
    // well, so the final list is empty and is reported.
    const Case cases[] = {
        {"a leaf", options({"b1"}), texts({"b", "b1"}), {texts({"b", "b1"})}},
        {"what it published", options({"b", "b1"}), texts({"b", "b1"}), {}},
        {"a parent without its children", options({"a"}), texts({}), {texts({})}},
        // A value checks every item that holds it (and a2 follows its only child).
        {"one x", options({"x"}), texts({"x", "a2", "x"}), {texts({"x", "a2", "x"})}},
        {"a whole subtree, breadth first", options({"a", "x", "a1", "a2", "x"}), texts({"a", "x", "a1", "a2", "x"}), {}},
        {"nothing", {}, texts({}), {}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.what);
        reports.clear();
        link.update(testCase.request, record);
        EXPECT_EQ(texts(tree.getCheckedValues()), testCase.checked);
        EXPECT_EQ(reports, testCase.reports);
    }

    // A new item tree with checks of its own: followed, not reported.
    const auto next = sample();
    // Also checks b1, so the new tree already holds the list b, b1 that the next update() asks
    // for.
    child(*next, 1).setChecked(true);
    tree.setRoot(next);
    reports.clear();
    link.update(options({"b", "b1"}), record);
    EXPECT_TRUE(reports.empty());
    // Once the link follows the new items, a change made on an item directly is reported; b1 goes
    // with b, leaving an empty list.
    child(*next, 1).setChecked(false);
    EXPECT_EQ(reports.back(), texts({}));

    EXPECT_EQ(outcome([&] { link.update(options({"a", nullptr}), record); }), "MissingValueError");
    link.close();
    link.close();
    EXPECT_EQ(outcome([&] { link.update({}, record); }), "StateError: Check link is closed");
}

// Two groups named one and two, each with a single leaf, below a root with an empty value. Varying
// the leaves moves a value to another place or removes it.
Item::Ptr optionTree(const char* first, const char* second) {
    return node(nullptr, {node("one", {node(first)}), node("two", {node(second)})});
}

TEST(TreeSelect, KeepsAnEqualValueAcrossNewOptionsWithoutAChangeAndClearsAMissingOne) {
    TreeSelect<Option> select(optionTree("x", "y"));
    int changes = 0;
    select.valueProperty().addListener([&](const Option&, const Option&) { ++changes; });
    EXPECT_EQ(select.button().text(), "Select item");
    select.select(child(child(select.getRootItem(), 1), 0));
    EXPECT_EQ(select.getValue(), option("y"));
    EXPECT_EQ(select.getSelectedValue(), option("y"));
    EXPECT_EQ(select.button().text(), "y");
    EXPECT_EQ(changes, 1);

    select.setRootItem(optionTree("y", "z"));
    // The value y now sits below one instead of two. The selection moves to the new item, but the
    // value is equal, so listeners hear nothing and the count stays 1.
    EXPECT_EQ(select.getSelectedItem(), &child(child(select.getRootItem(), 0), 0));
    EXPECT_EQ(select.getValue(), option("y"));
    EXPECT_EQ(changes, 1);

    select.setPromptText("Pick");
    EXPECT_EQ(select.button().text(), "y");
    select.setRootItem(optionTree("a", "b"));
    // No item holds y any more: the value is emptied, the button returns to the prompt, and this
    // counts as the second change.
    EXPECT_EQ(select.getValue(), Option());
    EXPECT_EQ(select.button().text(), "Pick");
    EXPECT_EQ(changes, 2);

    const auto stranger = node("s");
    EXPECT_EQ(outcome([&] { select.select(*stranger); }), "ArgumentError: Item is outside tree");
    select.select(select.getRootItem());
    // The root is a real selection whose value is empty, so the button shows the text null and not
    // the prompt.
    EXPECT_EQ(select.button().text(), "null");
}

TEST(TreeSelectValue, ClearsAndReportsAValueNoItemHolds) {
    TreeSelect<Option> select(optionTree("x", "y"));
    const auto link = treeSelectValue<Option>(&select);
    std::vector<Option> reports;
    const auto record = [&](const Option& value) { reports.push_back(value); };
    link->update(option("two"), record);
    EXPECT_EQ(select.getValue(), option("two"));
    link->update(option("gone"), record);
    EXPECT_EQ(select.getValue(), Option());
    EXPECT_EQ(reports, (Options{Option()}));
    link->update(option("y"), record);
    select.setRootItem(optionTree("x", "z"));
    // The new options no longer hold y, so the value is lost without an update() and the link
    // still reports it.
    EXPECT_EQ(reports.back(), Option());
}

TEST(TreeSelect, PicksFromItsPopoverAndOpensAndHidesOnTheButton) {
    auto* select = new TreeSelect<Option>(optionTree("x", "y"));
    Window window(select);
    QTest::mouseClick(&select->button(), Qt::LeftButton);
    ASSERT_TRUE(select->popover().isShowing());
    QTreeView& view = select->treeView();
    // Row 1 at the top level is the second group, so the item root itself has no row in the
    // popover's view.
    const QModelIndex two = view.model()->index(1, 0);
    EXPECT_EQ(two.data().toString(), "two");
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(two).center());
    EXPECT_EQ(select->getValue(), option("two"));
    EXPECT_FALSE(select->popover().isShowing());
    QTest::mouseClick(&select->button(), Qt::LeftButton);
    EXPECT_TRUE(select->popover().isShowing());
    select->popover().hide();

    // Taking the control out of its window closes the popover for good, but the value and the
    // options must go on working without it.
    select->setParent(nullptr);
    EXPECT_TRUE(select->popover().isClosed());
    select->setRootItem(optionTree("two", "y"));
    EXPECT_EQ(select->getValue(), option("two"));
    // The control has no parent since setParent(nullptr), so the test has to delete it.
    delete select;
}

}  // namespace
}  // namespace vesk::ui::component
