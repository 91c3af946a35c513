/*
 * Checks the stateful list, map, set, deque, pair and text builder, alone and inside transactions.
 * The rule behind most cases is that the first write in a transaction works on a private copy,
 * which close() applies to the stored container if commit() was called before and drops otherwise.
 * Iterators have to cope with that switch: one made before the copy walks the old elements, yet
 * its removals must land in the copy. Nested transactions hand their changes to the parent, and
 * actions registered for after the commit wait for the outermost close.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "truffle/state/concurrent_modification_error.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/host_values.hpp"
#include "value_builders.hpp"
#include "support/failures.hpp"

namespace vesk::truffle::testing {
namespace {

using namespace vesk::testing;
using RuntimeValues::ListValue;
using RuntimeValues::MapValue;

// Takes any range of Values, so it serves both list and deque contents; each element must be an
// integer.
template <typename Values>
std::vector<std::int32_t> integers(const Values& values) {
    std::vector<std::int32_t> result;
    for (const Value& value : values) {
        result.push_back(value.asInteger());
    }
    return result;
}

// Returns the keys in the map's own order, so the tests can check positions as well as presence.
std::vector<std::int32_t> mapKeys(const MapValue& map) {
    std::vector<std::int32_t> keys;
    for (const auto& [key, value] : RuntimeCollections::entries(map.map())) {
        keys.push_back(key.asInteger());
    }
    return keys;
}

Value integers123() { return list({integer(1), integer(2), integer(3)}); }

// Where the `next, next, remove` sequence runs: on the stored list, on a
// transaction's copy made before the iterator, or through an iterator made
// before the transaction's first write (its removal lands in the copy).
enum class Setting { NoTransaction, IteratorAfterFirstWrite, IteratorBeforeFirstWrite };

TEST(StatefulListTest, NextNextRemoveRemovesTheSecondElement) {
    for (Setting setting :
         {Setting::NoTransaction, Setting::IteratorAfterFirstWrite, Setting::IteratorBeforeFirstWrite}) {
        // An enum class has no stream output, so the trace shows its number: 0, 1 or 2 in the
        // order listed above.
        SCOPED_TRACE(static_cast<int>(setting));
        Value value = integers123();
        auto& list = value.as<ListValue>().list();
        std::unique_ptr<RuntimeStateTransaction> transaction;
        // Opened before the iterator is made, so the iterator starts inside the transaction while
        // the list has no copy yet.
        if (setting == Setting::IteratorBeforeFirstWrite) {
            transaction = RuntimeStateTransaction::open();
        }
        auto iterator = list.iterator();
        if (setting == Setting::IteratorAfterFirstWrite) {
            transaction = RuntimeStateTransaction::open();
            list.add(integer(4));
            // The add above changed the structure, so the iterator made earlier cannot be used any
            // more and is replaced by one over the copy.
            iterator = list.iterator();
        } else if (setting == Setting::IteratorBeforeFirstWrite) {
            // This write creates the copy. The iterator goes on over the three old elements and
            // still returns 1 and 2.
            list.add(integer(4));
        }
        EXPECT_EQ(iterator.next().asInteger(), 1);
        EXPECT_EQ(iterator.next().asInteger(), 2);
        iterator.remove();
        // Each next() allows one removal; a second one has no current element.
        EXPECT_THROW(iterator.remove(), base::StateError);
        if (transaction) {
            // The removal must hit the copy that also holds the new 4, whichever of the two was
            // made first.
            EXPECT_EQ(integers(list.elements()), (std::vector<std::int32_t>{1, 3, 4}));
            transaction->commit();
            transaction->close();
            // The same read now reaches the stored list, since no transaction is open.
            EXPECT_EQ(integers(list.elements()), (std::vector<std::int32_t>{1, 3, 4}));
        } else {
            EXPECT_EQ(integers(list.elements()), (std::vector<std::int32_t>{1, 3}));
        }
    }
}

TEST(StatefulListTest, RemoveBeforeNextIsRefused) {
    Value value = integers123();
    auto iterator = value.as<ListValue>().list().iterator();
    // Without a next() there is no current element to remove, and the refusal must leave the list
    // as it was.
    EXPECT_THROW(iterator.remove(), base::StateError);
    EXPECT_EQ(value.as<ListValue>().list().size(), 3u);
}

TEST(StatefulListTest, OldIteratorInsideTransactionVisitsOldElementsAndRemovesEverySecond) {
    Value value = list({integer(0), integer(1), integer(2), integer(3), integer(4), integer(5)});
    auto& list = value.as<ListValue>().list();
    auto transaction = RuntimeStateTransaction::open();
    auto iterator = list.iterator();
    list.add(integer(6));  // first write: the copy
    std::vector<std::int32_t> visited;
    while (iterator.hasNext()) {
        // The added 6 exists only in the copy and is never visited. Removals shift the copy
        // against the old positions: once 1 is gone, 3 sits at index 2 of the copy but is still at
        // index 3 for the iterator. Removing at the old index would take out 4 instead.
        visited.push_back(iterator.next().asInteger());
        if (visited.back() % 2 == 1) {
            iterator.remove();
        }
    }
    EXPECT_EQ(visited, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
    transaction->commit();
    transaction->close();
    EXPECT_EQ(integers(list.elements()), (std::vector<std::int32_t>{0, 2, 4, 6}));
}

TEST(StatefulListTest, StructuralChangeDuringIterationFails) {
    Value value = integers123();
    auto& list = value.as<ListValue>().list();
    auto iterator = list.iterator();
    EXPECT_EQ(iterator.next().asInteger(), 1);
    // No transaction is open, so the add changes the very list being iterated, and the next step
    // has to fail.
    list.add(integer(4));
    EXPECT_THROW(static_cast<void>(iterator.next()), ConcurrentModificationError);
}

TEST(StatefulListTest, SetIsNotAStructuralChange) {
    Value value = integers123();
    auto& list = value.as<ListValue>().list();
    auto iterator = list.iterator();
    EXPECT_EQ(iterator.next().asInteger(), 1);
    // set keeps the size and the positions. The iterator goes on and reads the new 20, so it works
    // on the live elements and not on a snapshot.
    list.set(1, integer(20));
    EXPECT_EQ(iterator.next().asInteger(), 20);
}

TEST(StatefulListTest, PastTheEndAndOutOfBoundsFail) {
    Value value = list({integer(1)});
    auto& list = value.as<ListValue>().list();
    auto iterator = list.iterator();
    static_cast<void>(iterator.next());
    EXPECT_FALSE(iterator.hasNext());
    // The iterator's end and a bad index are reported with different error types.
    EXPECT_THROW(static_cast<void>(iterator.next()), base::NotFoundError);
    EXPECT_THROW(static_cast<void>(list.get(1)), base::IndexError);
    // Setting at the size is out of bounds too, and changes nothing.
    const auto failure = failureOf<base::IndexError>([&] { static_cast<void>(list.set(1, integer(2))); });
    // Stops here if no such error was thrown, because the next line dereferences the result.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Index 1 out of bounds for length 1");
    EXPECT_EQ(integers(list.elements()), (std::vector<std::int32_t>{1}));
}

TEST(StatefulMapTest, IteratorRemoveOutsideAndInsideTransaction) {
    for (bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction);
        Value value = map({{integer(1), text("a")}, {integer(2), text("b")}, {integer(3), text("c")}});
        auto& map = value.as<MapValue>();
        std::unique_ptr<RuntimeStateTransaction> transaction;
        if (inTransaction) {
            transaction = RuntimeStateTransaction::open();
        }
        auto iterator = map.map().iterator();
        if (inTransaction) {
            map.map().put(integer(4), text("d"));  // copy made after the iterator
        }
        // The new key 4 does not disturb this iterator, since it went into the copy while the
        // iterator walks the old entries. Outside a transaction the same put makes next() fail.
        EXPECT_EQ(iterator.next().getKey().asInteger(), 1);
        EXPECT_EQ(iterator.next().getKey().asInteger(), 2);
        iterator.remove();
        if (transaction) {
            transaction->commit();
            transaction->close();
            EXPECT_EQ(mapKeys(map), (std::vector<std::int32_t>{1, 3, 4}));
        } else {
            EXPECT_EQ(mapKeys(map), (std::vector<std::int32_t>{1, 3}));
        }
    }
}

TEST(StatefulMapTest, PutOfNewKeyDuringIterationFails) {
    Value value = map({{integer(1), text("a")}, {integer(2), text("b")}});
    auto& map = value.as<MapValue>().map();
    auto iterator = map.iterator();
    static_cast<void>(iterator.next());
    map.put(integer(1), text("again"));  // replacing a value is not structural
    // Still works, because the put above replaced the value of an existing key.
    static_cast<void>(iterator.next());
    map.put(integer(3), text("c"));
    // Two entries were visited and the map now has three, so hasNext() says yes. It does not
    // report the change; only next() does.
    EXPECT_TRUE(iterator.hasNext());
    EXPECT_THROW(static_cast<void>(iterator.next()), ConcurrentModificationError);
}

TEST(StatefulMapTest, PutKeepsPositionAndReinsertMovesToTheEnd) {
    Value value = map({{integer(1), text("a")}, {integer(2), text("b")}, {integer(3), text("c")}});
    auto& map = value.as<MapValue>();
    // mapPut returns the replaced value, and key 2 stays between 1 and 3.
    const Value previous = RuntimeValues::mapPut(map, integer(2), text("B"));
    EXPECT_TRUE(equal(previous, text("b")));
    EXPECT_EQ(mapKeys(map), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(RuntimeValues::size(value), 3);

    auto transaction = RuntimeStateTransaction::open();
    // Removing a key and putting it back counts as a new insertion, so 1 moves behind 3. The
    // commit has to carry over this order and not only the contents.
    map.map().remove(integer(1));
    RuntimeValues::mapPut(map, integer(1), text("A"));
    EXPECT_EQ(mapKeys(map), (std::vector<std::int32_t>{2, 3, 1}));
    transaction->commit();
    transaction->close();
    EXPECT_EQ(mapKeys(map), (std::vector<std::int32_t>{2, 3, 1}));
}

TEST(StatefulMapTest, LiveEntriesReadTheCurrentValue) {
    Value value = map({{integer(1), text("a")}});
    auto& map = value.as<MapValue>().map();
    auto iterator = map.iterator();
    auto entry = iterator.next();
    // setValue writes through to the map and returns the value it replaced.
    EXPECT_TRUE(equal(entry.setValue(text("b")), text("a")));
    EXPECT_TRUE(equal(entry.getValue(), text("b")));
    map.remove(integer(1));
    // The entry reads from the map each time, so after the removal it yields an empty Value and
    // not the last text it saw.
    EXPECT_TRUE(entry.getValue().isEmpty());
}

TEST(StatefulMapTest, EntriesAreASnapshot) {
    Value value = map({});
    auto& map = value.as<MapValue>().map();
    EXPECT_TRUE(RuntimeCollections::entries(map).empty());
    map.put(integer(1), integer(2));
    // The pairs are held apart from the map, so clearing it leaves them intact.
    const auto snapshot = RuntimeCollections::entries(map);
    map.clear();
    ASSERT_EQ(snapshot.size(), 1u);
    EXPECT_EQ(snapshot[0].second.asInteger(), 2);
    EXPECT_EQ(map.size(), 0u);
}

// String keys compare their units only when their hashes agree: keys of
// every length up to past the short-key compare, each against the keys of
// the same hash that differ from it in two neighbouring units (the
// 31-polynomial hash is unchanged by +1 on one unit and -31 on the next).
TEST(StatefulMapTest, StringKeysOfOneHashAreToldApartAtEveryPosition) {
    // Starts at zero, so the empty string is tried as a key too.
    for (std::size_t length = 0; length <= 12; ++length) {
        std::u16string base;
        for (std::size_t unit = 0; unit < length; ++unit) {
            base.push_back(static_cast<char16_t>(u'a' + unit));
        }
        Value value = map({{RuntimeValues::string(base), integer(1)}});
        const auto& map = value.as<MapValue>().map();
        // Looks up with a newly built string, so a match has to come from equal units and not from
        // the same object.
        EXPECT_TRUE(map.containsKey(RuntimeValues::string(std::u16string(base)))) << "length " << length;
        // Written as unit + 1 < length because length - 1 would wrap around at zero. Lengths 0 and
        // 1 have no neighbouring pair and skip the loop.
        for (std::size_t unit = 0; unit + 1 < length; ++unit) {
            std::u16string other = base;
            // For "ab" this gives "bC": 'a' becomes 'b' and 98 - 31 = 67 is 'C'. Both hash to
            // 3105, as 97 * 31 + 98 equals 98 * 31 + 67.
            other[unit] = static_cast<char16_t>(other[unit] + 1);
            other[unit + 1] = static_cast<char16_t>(other[unit + 1] - 31);
            const Value key = RuntimeValues::string(std::u16string(other));
            // Confirms that the hashes really agree. Otherwise the lookup could fail on the hash
            // alone and the comparison of units would go untested.
            ASSERT_EQ(key.as<RuntimeValues::StringValue>().hash(),
                      map.table().at(0).key.as<RuntimeValues::StringValue>().hash());
            EXPECT_FALSE(map.containsKey(key)) << "length " << length << ", units " << unit << " and " << unit + 1;
        }
    }
}

TEST(StatefulSetTest, IteratorRemoveInsideTransactionLandsInTheCopy) {
    Value value = set({integer(1), integer(2), integer(3)});
    auto& set = value.as<RuntimeValues::SetValue>().set();
    auto transaction = RuntimeStateTransaction::open();
    auto iterator = set.iterator();
    // The first write makes the copy after the iterator exists, so the removal below has to be
    // carried over to it.
    set.add(integer(4));
    static_cast<void>(iterator.next());
    static_cast<void>(iterator.next());
    iterator.remove();
    EXPECT_FALSE(set.contains(integer(2)));
    // The size is 3 both here, as 1, 3 and 4, and after the rollback, as 1, 2 and 3. Only the
    // contains checks tell the two states apart.
    EXPECT_EQ(set.size(), 3u);
    transaction->close();  // rolled back
    EXPECT_TRUE(set.contains(integer(2)));
    EXPECT_EQ(set.size(), 3u);
}

TEST(StatefulDequeTest, EndsAndIterationInBothDirections) {
    Value value = deque({});
    auto& deque = value.as<RuntimeValues::DequeValue>().deque();
    // push adds at the front, while addLast adds at the back.
    deque.push(integer(1));
    EXPECT_EQ(deque.pollFirst().asInteger(), 1);
    // Polling an empty deque is not an error; it returns an empty Value.
    EXPECT_TRUE(deque.pollFirst().isEmpty());
    deque.addLast(integer(2));
    deque.addLast(integer(3));
    deque.push(integer(1));
    EXPECT_EQ(deque.peekLast().asInteger(), 3);
    // An empty Value is what polling returns for an empty deque, and it is refused as an element.
    EXPECT_THROW(deque.addLast(Value()), base::MissingValueError);

    auto descending = deque.descendingIterator();
    EXPECT_EQ(descending.next().asInteger(), 3);
    EXPECT_EQ(descending.next().asInteger(), 2);
    // Removes 2 while walking backwards; the walk must go on to 1 without skipping or repeating an
    // element. The contents still read front to back.
    descending.remove();
    EXPECT_EQ(descending.next().asInteger(), 1);
    EXPECT_EQ(integers(deque.elements()), (std::vector<std::int32_t>{1, 3}));
}

TEST(StatefulDequeTest, RemovingByValueDuringIterationFails) {
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        Value value = deque({integer(1), integer(2), integer(3)});
        auto& deque = value.as<RuntimeValues::DequeValue>().deque();
        auto iterator = descending ? deque.descendingIterator() : deque.iterator();
        static_cast<void>(iterator.next());
        // Removes through the deque and not through the iterator, which therefore has to notice. 2
        // is the next element in both directions.
        EXPECT_TRUE(deque.remove(integer(2)));
        EXPECT_THROW(static_cast<void>(iterator.next()), ConcurrentModificationError);
        EXPECT_EQ(integers(deque.elements()), (std::vector<std::int32_t>{1, 3}));
    }
}

TEST(StatefulDequeTest, NextNextRemoveInsideTransactionWithOldIterator) {
    for (bool descending : {false, true}) {
        SCOPED_TRACE(descending);
        Value value = deque({integer(1), integer(2), integer(3)});
        auto& deque = value.as<RuntimeValues::DequeValue>().deque();
        auto transaction = RuntimeStateTransaction::open();
        auto iterator = descending ? deque.descendingIterator() : deque.iterator();
        // The first write changes the end the iterator walks towards: the
        // removal is carried over by position from the iterator's start.
        if (descending) {
            deque.push(integer(0));
        } else {
            deque.addLast(integer(4));
        }
        // Descending, the copy is 0, 1, 2, 3 and the iterator returns 3 and then 2. That 2 was at
        // index 1 from the front but is now at index 2, so counting from the front would remove 1.
        // Counted from the back it is the second element in both.
        static_cast<void>(iterator.next());
        static_cast<void>(iterator.next());
        iterator.remove();
        transaction->commit();
        transaction->close();
        const std::vector<std::int32_t> expected =
            descending ? std::vector<std::int32_t>{0, 1, 3} : std::vector<std::int32_t>{1, 3, 4};
        EXPECT_EQ(integers(deque.elements()), expected);
    }
}

TEST(StateTransactionTest, ViewAndWriteOutsideAndInside) {
    Value value = integers123();
    auto& list = value.as<ListValue>().list();
    // Keeps the address of the stored elements, so that later lines can tell the stored list from
    // a transaction's copy.
    const auto* stored = &list.elements();
    EXPECT_EQ(&list.elements(), stored);

    auto transaction = RuntimeStateTransaction::open();
    EXPECT_EQ(&list.elements(), stored);  // a read never copies
    list.add(integer(4));
    EXPECT_NE(&list.elements(), stored);
    // The stored list still has three elements while the copy already has four.
    EXPECT_EQ(stored->size(), 3u);
    transaction->commit();
    transaction->close();
    EXPECT_EQ(&list.elements(), stored);  // applied in place
    // The old pointer sees the fourth element, so references taken before the transaction stay
    // usable after the commit.
    EXPECT_EQ(stored->size(), 4u);
}

TEST(StateTransactionTest, RollbackLeavesContentsAndOrder) {
    Value value = map({{integer(1), integer(1)}, {integer(2), integer(2)}});
    auto& map = value.as<MapValue>();
    {
        auto transaction = RuntimeStateTransaction::open();
        map.map().remove(integer(1));
        // Inside the transaction the order is now 2, 1 and the value 10. The rollback has to undo
        // both.
        RuntimeValues::mapPut(map, integer(1), integer(10));
        transaction->close();
    }
    EXPECT_EQ(mapKeys(map), (std::vector<std::int32_t>{1, 2}));
    EXPECT_TRUE(equal(RuntimeValues::mapGet(map, integer(1)), integer(1)));
    // After the close no transaction is left as the current one.
    EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
}

TEST(StateTransactionTest, NestedTransactions) {
    Value value = integers123();
    auto& list = value.as<ListValue>().list();
    std::vector<std::string> ran;

    auto outer = RuntimeStateTransaction::open();
    list.add(integer(4));
    // Outside any transaction this would run at once; here it waits until the outermost
    // transaction has ended.
    RuntimeValues::afterStateCommit([&] { ran.push_back("outer first"); });
    {
        auto failed = RuntimeStateTransaction::open();
        list.add(integer(5));
        RuntimeValues::afterStateCommit([&] { ran.push_back("dropped"); });
        // Closed without a commit, so both the 5 and the registered action are gone. The parent
        // keeps its own 4, which leaves four elements.
        failed->close();
    }
    EXPECT_EQ(list.size(), 4u);
    {
        auto inner = RuntimeStateTransaction::open();
        EXPECT_EQ(list.size(), 4u);  // sees the parent's copy
        list.set(0, integer(10));
        RuntimeValues::afterStateCommit([&] { ran.push_back("inner"); });
        // The child's commit hands its change and its action to the parent; nothing reaches the
        // stored list yet.
        inner->commit();
        inner->close();
    }
    RuntimeValues::afterStateCommit([&] { ran.push_back("outer last"); });
    std::size_t storedSize = 0;
    // Another thread has no part in this transaction and reads the stored list. join() finishes
    // the thread before storedSize is read.
    std::thread([&] { storedSize = list.size(); }).join();
    EXPECT_EQ(storedSize, 3u);  // nothing reached the stored list yet
    outer->commit();
    // commit() only marks the success. The actions run in close().
    EXPECT_TRUE(ran.empty());
    outer->close();
    // The actions run in the order they were registered, with the child's in its place between the
    // parent's two.
    EXPECT_EQ(ran, (std::vector<std::string>{"outer first", "inner", "outer last"}));
    EXPECT_EQ(integers(list.elements()), (std::vector<std::int32_t>{10, 2, 3, 4}));
    outer->close();  // again: nothing
}

TEST(StateTransactionTest, CommittedChildOfFailedParentReachesNothing) {
    Value value = integers123();
    auto& list = value.as<ListValue>().list();
    bool ran = false;
    auto outer = RuntimeStateTransaction::open();
    {
        auto inner = RuntimeStateTransaction::open();
        // The clear goes to the child's copy, then by its commit to the parent, and ends there
        // because the parent closes without one.
        list.clear();
        RuntimeValues::afterStateCommit([&] { ran = true; });
        inner->commit();
        inner->close();
    }
    outer->close();
    EXPECT_FALSE(ran);
    EXPECT_EQ(list.size(), 3u);
}

TEST(StateTransactionTest, AfterCommitRunsAtOnceWithoutTransaction) {
    bool ran = false;
    // With no transaction open there is nothing to wait for, so the action has run by the time the
    // call returns.
    RuntimeValues::afterStateCommit([&] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(StateTransactionTest, ChangesStayPrivateToTheThread) {
    Value value = integers123();
    auto& list = value.as<ListValue>().list();
    auto transaction = RuntimeStateTransaction::open();
    list.add(integer(4));
    std::size_t seenElsewhere = 0;
    // Same list object, two views: the other thread sees 3 elements while this one sees 4.
    std::thread([&] { seenElsewhere = list.size(); }).join();
    EXPECT_EQ(seenElsewhere, 3u);
    EXPECT_EQ(list.size(), 4u);
    transaction->commit();
    transaction->close();
}

// Carries no data; only its lifetime matters, which the test watches through a weak pointer.
class Token final : public RuntimeValues::HostObject {};

// An element that tells when the last list holding it is gone.
Value tokenElement(const std::shared_ptr<Token>& token) {
    // The Value shares ownership of the token, so the token lives as long as some list or copy
    // still holds this element.
    return RuntimeValues::OpaqueValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.FieldIdentity", {}, core::CoreValueCategory::IDENTITY,
                                             core::CoreNullability::NON_NULL),
        token, u"Token");
}

TEST(StateTransactionTest, CopyOutlivesADroppedContainer) {
    auto token = std::make_shared<Token>();
    const std::weak_ptr<Token> watched = token;
    auto transaction = RuntimeStateTransaction::open();
    {
        Value value = list({tokenElement(token)});
        // Gives up the test's own reference. From here only the list, and later the transaction's
        // copy, keep the token alive.
        token.reset();
        // This write makes the transaction copy the list, token included. The Value naming the
        // list then goes out of scope with the block.
        value.as<ListValue>().list().add(integer(4));
    }
    EXPECT_FALSE(watched.expired()) << "the transaction keeps its copy of the dropped list until it ends";
    // The commit is made although the test no longer holds the list it belongs to.
    transaction->commit();
    transaction->close();
    // Destroys the transaction object too, so nothing it might still hold can keep the token alive
    // when the check runs.
    transaction.reset();
    EXPECT_TRUE(watched.expired()) << "the ended transaction released its copy";
}

TEST(PairAndBuilderTest, WritesGoThroughTheTransaction) {
    Value pairValue = pair(integer(1), integer(2));
    Value builderValue = builder("ab");
    auto& p = pairValue.as<RuntimeValues::PairValue>();
    auto& b = builderValue.as<RuntimeValues::BuilderValue>();
    // Remembers where the stored text lives, to show at the end that a commit fills the same
    // object instead of replacing it.
    const auto* buffer = &b.value();
    {
        auto transaction = RuntimeStateTransaction::open();
        // first with an argument writes and without one reads; second works the same way.
        p.first(integer(10));
        // Asking for the writable text inside a transaction yields the private copy, and value()
        // on this thread then reads that copy.
        b.writable().append(u"cd");
        EXPECT_EQ(b.value(), u"abcd");
        transaction->close();
    }
    // The close without a commit left both the pair and the text as they were before the block.
    EXPECT_EQ(p.first().asInteger(), 1);
    EXPECT_EQ(b.value(), u"ab");
    auto transaction = RuntimeStateTransaction::open();
    p.second(integer(20));
    b.writable().append(u"cd");
    transaction->commit();
    transaction->close();
    EXPECT_EQ(p.second().asInteger(), 20);
    EXPECT_EQ(b.value(), u"abcd");
    // As with the list, references to the text taken before the commit stay valid.
    EXPECT_EQ(&b.value(), buffer);
}

}  // namespace
}  // namespace vesk::truffle::testing
