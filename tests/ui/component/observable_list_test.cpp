/*
 * Checks the observable list and the filtered and sorted views over it, both by their contents and
 * by the exact changes they report. A change of the source passes on to a view, which updates its
 * own contents and reports a change in its own indices; a view can in turn be the source of
 * another view. ChangeLog turns the reports into text, so that comparing the whole history also
 * reveals an extra or missing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/failures.hpp"
#include "ui/component/filtered_list.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/sorted_list.hpp"

namespace vesk::ui::component {
namespace {

using Strings = std::vector<std::string>;

// The changes a list reported, each as "from:-removed...:+added...".
struct ChangeLog {
    // The listener holds the addresses of this log and of the list, so a log must not be copied or
    // moved, and the list must not change once its log is gone.
    explicit ChangeLog(const ReadOnlyList<std::string>& list) {
        list.addListener([this, &list](const ListChange<std::string>& change) {
            std::string text = std::to_string(change.from) + ":";
            for (const auto& removed : change.removed) {
                text += "-" + removed;
            }
            text += ":";
            // A change carries the removed values but only the range of the added ones, which are
            // read from the list. That works only because the list is already updated when its
            // listeners run.
            for (std::size_t i = change.from; i < change.addedEnd(); ++i) {
                text += "+" + list.items()[i];
            }
            entries.push_back(text);
        });
    }
    Strings entries;
};

TEST(ObservableList, EachOperationIsOneChangeAndAReplaceAllToo) {
    const auto list = ObservableList<std::string>::make({"a", "b"});
    ChangeLog log(*list);
    list->setAll({"x", "y", "z"});
    list->add("w");
    list->add(0, "v");
    list->set(2, "Y");
    EXPECT_EQ(list->removeAt(1), "x");
    EXPECT_TRUE(list->remove("w"));
    EXPECT_FALSE(list->remove("nothing"));
    list->clear();
    list->clear();
    // Nine calls give seven entries: removing a value that is not there and clearing an empty list
    // report nothing.
    EXPECT_EQ(log.entries, (Strings{"0:-a-b:+x+y+z", "3::+w", "0::+v", "2:-y:+Y", "1:-x:", "3:-w:", "0:-v-Y-z:"}));
}

TEST(ObservableList, RemoveIfIsOneChangeOverTheSpanOfTheRemovedElements) {
    const auto list = ObservableList<std::string>::make({"a", "b1", "c", "b2", "d"});
    ChangeLog log(*list);
    // The matches stand at 1 and 3, and one change has to cover 1 to 3, so the "c" between them is
    // reported as removed and added again. "a" and "d" stay out of it.
    EXPECT_TRUE(list->removeIf([](const std::string& value) { return value[0] == 'b'; }));
    EXPECT_FALSE(list->removeIf([](const std::string& value) { return value == "none"; }));
    EXPECT_EQ(list->items(), (Strings{"a", "c", "d"}));
    EXPECT_EQ(log.entries, (Strings{"1:-b1-c-b2:+c"}));
}

TEST(ObservableList, IndicesOutsideTheListAreIndexErrors) {
    const auto list = ObservableList<std::string>::make({"a"});
    EXPECT_EQ(testing::outcome([&] { list->set(1, "b"); }), "IndexError: Index 1 out of bounds for length 1");
    // add() may also insert at the end, so with one element the indices 0 and 1 are valid and the
    // message speaks of length 2. The other calls need an existing element and name length 1.
    EXPECT_EQ(testing::outcome([&] { list->add(2, "b"); }), "IndexError: Index 2 out of bounds for length 2");
    EXPECT_EQ(testing::outcome([&] { return list->at(5); }), "IndexError: Index 5 out of bounds for length 1");
    EXPECT_EQ(testing::outcome([&] { return list->removeAt(1); }), "IndexError: Index 1 out of bounds for length 1");
}

TEST(FilteredList, FollowsTheSourceAndItsPredicate) {
    const auto source = ObservableList<std::string>::make({"apple", "berry", "avocado"});
    FilteredList<std::string> view(source, [](const std::string& value) { return value[0] == 'a'; });
    ChangeLog log(view);
    EXPECT_EQ(view.items(), (Strings{"apple", "avocado"}));
    source->add(1, "apricot");
    source->add("cherry");
    // "berry" was not in the view, so its replacement appears there as an insertion at 2, not as
    // an exchange.
    source->set(2, "almond");
    EXPECT_TRUE(source->remove("apple"));
    EXPECT_EQ(view.items(), (Strings{"apricot", "almond", "avocado"}));
    EXPECT_EQ(view.sourceIndex(2), 2u);
    // An empty predicate accepts everything. Only "cherry" was hidden, so the change is a single
    // insertion at 3.
    view.setPredicate({});
    EXPECT_EQ(view.items(), (Strings{"apricot", "almond", "avocado", "cherry"}));
    source->setAll({"b", "a"});
    EXPECT_EQ(view.items(), (Strings{"b", "a"}));
    // "cherry" touched no accepted element, so it made no change of the view.
    EXPECT_EQ(log.entries, (Strings{"1::+apricot", "2::+almond", "0:-apple:", "3::+cherry",
                                    "0:-apricot-almond-avocado-cherry:+b+a"}));
}

TEST(SortedList, KeepsTheComparatorsOrderStableAndFollowsTheSource) {
    const auto source = ObservableList<std::string>::make({"bb", "a", "cc", "d"});
    const auto byLength = [](const std::string& a, const std::string& b) {
        // The sizes are cast before subtracting, since 1 - 2 in an unsigned type would wrap to a
        // huge number.
        return static_cast<int>(a.size()) - static_cast<int>(b.size());
    };
    SortedList<std::string> view(source, byLength);
    ChangeLog log(view);
    EXPECT_EQ(view.items(), (Strings{"a", "d", "bb", "cc"}));
    source->add("e");
    // "ff" is as long as "bb" and "cc" but stands before them in the source, so it lands at 3,
    // ahead of both.
    source->add(0, "ff");
    EXPECT_TRUE(source->remove("a"));
    EXPECT_EQ(view.items(), (Strings{"d", "e", "ff", "bb", "cc"}));
    // Without a comparator the view falls back to the source order and reports the whole
    // reordering as one change.
    view.setComparator({});
    EXPECT_EQ(view.items(), (Strings{"ff", "bb", "cc", "d", "e"}));
    EXPECT_EQ(view.sourceIndex(0), 0u);
    EXPECT_EQ(log.entries, (Strings{"2::+e", "3::+ff", "0:-a:", "0:-d-e-ff-bb-cc:+ff+bb+cc+d+e"}));
}

TEST(SortedList, FewAndManyNewElementsLandWhereAFreshSortPutsThem) {
    // Keys repeat, so the source order decides among equals.
    const auto byTens = [](const int& a, const int& b) { return a / 10 - b / 10; };
    std::vector<int> values;
    for (int i = 0; i < 200; ++i) {
        // 37 and 101 share no factor, so the first 101 values are 0 to 100 in mixed order, and the
        // other 99 repeat them.
        values.push_back((i * 37) % 101);
    }
    const auto source = ObservableList<int>::make(values);
    const SortedList<int> view(source, byTens);
    const auto expectFresh = [&](const char* step) {
        // A view built from scratch is the reference. Values with equal keys, such as 52 and 55,
        // still differ, so a wrong order among them is noticed.
        EXPECT_EQ(view.items(), SortedList<int>(source, byTens).items()) << step;
    };
    // Index 100 has values with the same key on both sides, so the new element must land between
    // its equals, not simply before or after them.
    source->add(100, 55);
    expectFresh("one inserted");
    source->addAll({5, 95, 45});
    expectFresh("a few appended");
    std::reverse(values.begin(), values.end());
    source->setAll(values);
    expectFresh("all replaced");
}

TEST(SortedList, AViewOverAFilteredViewFollowsBothSteps) {
    const auto source = ObservableList<std::string>::make({"b", "x1", "a"});
    const auto filtered = std::make_shared<FilteredList<std::string>>(
        source, [](const std::string& value) { return value[0] != 'x'; });
    const SortedList<std::string> sorted(filtered, [](const std::string& a, const std::string& b) { return a.compare(b); });
    source->add("c");
    source->add("x2");
    // "b" becomes "z" and so moves from the middle of the sorted view to its end.
    source->set(0, "z");
    EXPECT_EQ(sorted.items(), (Strings{"a", "c", "z"}));
}

}  // namespace
}  // namespace vesk::ui::component
