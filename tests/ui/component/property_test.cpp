/*
 * Pins down how observable values notify: when listeners run, in which order, and what happens
 * when one of them sets, cancels, adds or throws during a notification. Bound properties and
 * computed bindings build on the same notifications, so their tests check what arrives from a
 * source and what remains once the link or the source ends. Notification happens inside set, which
 * is why the tests can check results on the next line without an event loop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "support/failures.hpp"
#include "ui/component/binding.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {
namespace {

using Changes = std::vector<std::pair<std::string, std::string>>;

// Records every change of a string property as (old, new).
Subscription record(const ObservableValue<std::string>& property, Changes& changes) {
    // Holds the list by reference, so the list must live as long as changes are reported. Callers
    // may drop the returned Subscription: the listener stays registered until it is cancelled.
    return property.addListener(
        [&changes](const std::string& oldValue, const std::string& newValue) { changes.emplace_back(oldValue, newValue); });
}

TEST(Property, ListenersRunDuringTheSetAndOnlyForAnUnequalValue) {
    Property<std::string> text("value", "a");
    Changes changes;
    int invalidations = 0;
    record(text, changes);
    text.addInvalidationListener([&] { ++invalidations; });
    text.set("b");
    EXPECT_EQ(changes, (Changes{{"a", "b"}}));
    // Setting an equal value is silent for both kinds of listener.
    text.set("b");
    EXPECT_EQ(changes.size(), 1u);
    EXPECT_EQ(invalidations, 1);
    EXPECT_EQ(text.name(), "value");
}

// The echo guard: a component that normalises what it is given writes back
// from its own listener; its flag keeps the inner change from being reported
// as the user's.
TEST(Property, AListenerWritesBackDuringTheSetBeforeItReturns) {
    Property<std::string> text("text");
    bool updating = false;
    std::vector<std::string> reported;
    text.addListener([&](const std::string&, const std::string& newValue) {
        // Without this return the listener would answer its own write, adding another mark to an
        // ever longer, always unequal text, and the recursion would not end.
        if (updating) {
            return;
        }
        reported.push_back(newValue);
        // Raises the flag for the inner set and lowers it again when the listener's scope ends.
        const EchoGuard guard(updating);
        text.set(newValue + "!");
    });
    Changes seen;
    // Registered after the writing listener, so it hears of the inner change first: the pair
    // ending in "hi!" arrives before the one ending in "hi". The last pair a listener receives is
    // therefore not always the current value.
    record(text, seen);
    text.set("hi");
    EXPECT_EQ(text.get(), "hi!");
    EXPECT_EQ(reported, (std::vector<std::string>{"hi"}));
    // The inner set notified in full before the outer notification went on.
    EXPECT_EQ(seen, (Changes{{"hi", "hi!"}, {"", "hi"}}));
    EXPECT_FALSE(updating);
}

TEST(Property, DoublesCompareWithNaNEqualToItselfAndZeroesEqual) {
    Property<double> number("number", 0.0);
    int changes = 0;
    number.addListener([&](double, double) { ++changes; });
    number.set(-0.0);
    EXPECT_EQ(changes, 0);
    // Negative zero counted as equal, so it was not stored either, and the sign is still positive.
    EXPECT_FALSE(std::signbit(number.get()));
    number.set(std::numeric_limits<double>::quiet_NaN());
    // A plain comparison would find NaN unequal to itself and report this set too. The single
    // change counted is the move from 0 to NaN.
    number.set(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(changes, 1);
}

TEST(Property, ACancelledListenerIsNotCalledEvenLaterInTheSameNotification) {
    Property<int> count("count");
    std::vector<int> calls;
    Subscription second;
    count.addListener([&](int, int) {
        calls.push_back(1);
        // Runs before the second listener's turn, as listeners are called in the order they were
        // added. The next set cancels the same subscription again, which has no effect.
        second.cancel();
    });
    second = count.addListener([&](int, int) { calls.push_back(2); });
    count.set(1);
    count.set(2);
    EXPECT_EQ(calls, (std::vector<int>{1, 1}));
}

TEST(Property, AListenerAddedDuringANotificationIsFirstCalledForTheNextChange) {
    Property<int> count("count");
    std::vector<int> added;
    count.addListener([&](int, int) {
        // Each change adds one more listener. The one added by set(1) hears 2, while the one added
        // by set(2) has heard nothing yet, so the list holds a single 2.
        count.addListener([&](int, int newValue) { added.push_back(newValue); });
    });
    count.set(1);
    EXPECT_TRUE(added.empty());
    count.set(2);
    EXPECT_EQ(added, (std::vector<int>{2}));
}

TEST(Property, AFailingListenerDoesNotStopTheSetOrTheOtherListeners) {
    Property<int> count("count");
    int reached = 0;
    count.addListener([](int, int) { throw base::ArgumentError(std::string("listener failed")); });
    count.addListener([&](int, int) { ++reached; });
    ::testing::internal::CaptureStderr();
    count.set(3);
    // The capture has to surround the set, because the failure is logged while the listeners run.
    // The set itself returns normally.
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(count.get(), 3);
    EXPECT_EQ(reached, 1);
    EXPECT_NE(log.find("[ERROR] vesk.ui.component Uncaught failure in a listener"), std::string::npos) << log;
}

TEST(Property, ABoundPropertyFollowsItsSourceAndRefusesSet) {
    Property<int> source("source", 1);
    Property<int> follower("follower");
    std::vector<int> seen;
    follower.addListener([&](int, int newValue) { seen.push_back(newValue); });
    // Binding takes over the source's value at once and reports it, which is where the 1 in the
    // seen values comes from.
    follower.bind(source);
    source.set(2);
    EXPECT_TRUE(follower.isBound());
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
    EXPECT_EQ(testing::outcome([&] { follower.set(5); }), "StateError: A bound value cannot be set.");
    follower.unbind();
    source.set(3);
    // Unbinding keeps the last value received, so the source's move to 3 no longer arrives.
    EXPECT_EQ(follower.get(), 2);
    follower.set(5);
    EXPECT_EQ(follower.get(), 5);
}

TEST(Property, ASourceThatEndsFirstLeavesTheFollowerWithItsLastValue) {
    Property<int> follower("follower");
    {
        Property<int> source("source", 7);
        follower.bind(source);
    }
    EXPECT_EQ(follower.get(), 7);
    // Unbinding still works when the source has already gone, and makes the property settable
    // again.
    follower.unbind();
    follower.set(8);
    EXPECT_EQ(follower.get(), 8);
}

TEST(Binding, RecomputesOnEveryDependencyChangeUntilDisposed) {
    Property<int> width("width", 2);
    Property<int> height("height", 3);
    int computations = 0;
    Binding<int> area(
        [&] {
            ++computations;
            return width.get() * height.get();
        },
        {width, height});
    std::vector<int> seen;
    area.addListener([&](int, int newValue) { seen.push_back(newValue); });
    width.set(4);
    height.set(5);
    EXPECT_EQ(area.get(), 20);
    EXPECT_EQ(seen, (std::vector<int>{12, 20}));
    // One computation when the binding is built (2 * 3 = 6), then one for each change: 4 * 3 = 12
    // and 4 * 5 = 20. Reading the value adds none.
    EXPECT_EQ(computations, 3);

    area.dispose();
    width.set(10);
    EXPECT_TRUE(area.isDisposed());
    EXPECT_EQ(computations, 3);
    // Stays at the last result instead of becoming 10 * 5 = 50.
    EXPECT_EQ(area.get(), 20);
}

TEST(Binding, AnUnchangedResultNotifiesNobody) {
    Property<int> number("number", 2);
    Binding<bool> even([&] { return number.get() % 2 == 0; }, {number});
    int changes = 0;
    even.addListener([&](bool, bool) { ++changes; });
    // Going from 2 to 4 recomputes, but the result is still true, so listeners are not called; 5
    // makes it false.
    number.set(4);
    EXPECT_EQ(changes, 0);
    number.set(5);
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(even.get());
}

TEST(Binding, ABindingThatEndsStopsListeningToItsDependencies) {
    Property<int> number("number", 1);
    int computations = 0;
    {
        const Binding<int> twice(
            [&] {
                ++computations;
                return number.get() * 2;
            },
            {number});
    }
    number.set(2);
    // The one computation is from building the binding. The dependency outlives it, so a listener
    // left behind would run the function again here.
    EXPECT_EQ(computations, 1);
}

}  // namespace
}  // namespace vesk::ui::component
