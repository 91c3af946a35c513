/*
 * Runs the list and map collections side by side with plain vectors that model the right answer,
 * and compares the two after random or repeated changes. Each random test applies the same
 * operation to both sides, checks what the collection returns, and compares the full contents at
 * intervals or at the end. Order matters throughout, so the map's model is a vector of pairs in
 * insertion order. The last test adds transactions, where the model changes only when a round
 * commits.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "truffle/state/runtime_state_transaction.hpp"
#include "value_builders.hpp"

// The backing collections against plain standard containers under long,
// seeded sequences of random operations: rebuilds, dead slots and the
// plain-or-heap bookkeeping must never change what the collection holds.
namespace vesk::truffle::testing {
namespace {

using RuntimeValues::MapValue;

// Keys are a mix of plain values and strings, so both key paths and hash
// collisions (Integer n and the one-letter string of code n share a hash) occur.
Value keyFor(int number) {
    // Every third number becomes a string: 99 gives 'a' + 21 = "v" and then 99 / 26 = 3 times "x",
    // so "vxxx". Letter and length together are unique, so different numbers never give equal keys
    // and the model can compare plain numbers. Collisions do occur: 0 gives "a", whose code is 97,
    // and 97 stays an Integer.
    if (number % 3 == 0) {
        const std::u16string single(1, static_cast<char16_t>(u'a' + number % 26));
        return RuntimeValues::string(single + std::u16string(static_cast<std::size_t>(number / 26), u'x'));
    }
    return integer(number);
}

TEST(BackingCollectionsTest, MapMatchesAnInsertionOrderedReference) {
    // The fixed seed makes a failure repeatable, since the standard defines the exact output of
    // mt19937.
    std::mt19937 random(20261221);
    Value value = map({});
    // From here the name map means this reference and hides the builder function, so the builder
    // has to be called first.
    auto& map = value.as<MapValue>().map();
    std::vector<std::pair<int, int>> reference;  // (key number, value) in insertion order
    for (int step = 0; step < 20000; ++step) {
        // Only 300 keys over 20000 steps, so keys are replaced, removed and inserted again many
        // times.
        const int number = static_cast<int>(random() % 300);
        const auto found =
            std::find_if(reference.begin(), reference.end(), [&](const auto& entry) { return entry.first == number; });
        // Two of the four cases insert, so insertions are drawn about twice as often as removals
        // and the map stays well filled.
        switch (random() % 4) {
            case 0:
            case 1: {
                // put returns the value it replaced, or an empty Value for a new key.
                const Value previous = map.put(keyFor(number), integer(step));
                if (found == reference.end()) {
                    EXPECT_TRUE(previous.isEmpty());
                    reference.emplace_back(number, step);
                } else {
                    EXPECT_EQ(previous.asInteger(), found->second);
                    // Replacing a value leaves the key at its old position, so the model changes
                    // the pair where it stands.
                    found->second = step;
                }
                break;
            }
            case 2: {
                const Value removed = map.remove(keyFor(number));
                EXPECT_EQ(removed.isEmpty(), found == reference.end());
                if (found != reference.end()) {
                    // Erasing the pair makes a later insertion of the same number go to the end,
                    // as the map must do too.
                    reference.erase(found);
                }
                break;
            }
            default: {
                const Value* stored = map.get(keyFor(number));
                // Must stop the test on a mismatch: if the map held a key the model lacks, found
                // would be the end iterator and the next lines would dereference it.
                ASSERT_EQ(stored == nullptr, found == reference.end());
                if (stored != nullptr) {
                    EXPECT_EQ(stored->asInteger(), found->second);
                }
            }
        }
        // Walking the full contents is costly, so it happens once per 1000 steps; the steps
        // between check only their own key.
        if (step % 1000 == 0) {
            const auto entries = RuntimeCollections::entries(map);
            ASSERT_EQ(entries.size(), reference.size());
            for (std::size_t index = 0; index < entries.size(); ++index) {
                EXPECT_TRUE(equal(entries[index].first, keyFor(reference[index].first)));
                EXPECT_EQ(entries[index].second.asInteger(), reference[index].second);
            }
        }
    }
    EXPECT_EQ(map.size(), reference.size());
}

// A map used as a cache: the eldest key leaves through an iterator and a new
// one comes in, across many index rebuilds and at sizes either side of them;
// then it is emptied from the front and filled again.
TEST(BackingCollectionsTest, EldestRemovalKeepsTheOrderThroughRebuilds) {
    for (const int size : {1, 5, 10, 11, 22, 23, 46}) {
        SCOPED_TRACE(size);
        Value value = map({});
        auto& map = value.as<MapValue>().map();
        std::vector<int> reference;
        for (int number = 0; number < size; ++number) {
            map.put(integer(number), integer(number));
            reference.push_back(number);
        }
        // Each round removes one key and adds one, so the size stays the same while removed slots
        // keep piling up.
        for (int number = size; number < size + 300; ++number) {
            // A new iterator is needed each round, because the put below changes the structure.
            // The next() call also has to come before remove(), which acts on the entry last
            // returned.
            auto iterator = map.iterator();
            ASSERT_EQ(iterator.next().getKey().asInteger(), reference.front());
            iterator.remove();
            reference.erase(reference.begin());
            map.put(integer(number), integer(number));
            reference.push_back(number);
        }
        // Drains from the front and compares the whole key order after every removal, so a wrong
        // link shows at the size where it arises.
        while (map.size() != 0) {
            auto iterator = map.iterator();
            ASSERT_EQ(iterator.next().getKey().asInteger(), reference.front());
            iterator.remove();
            reference.erase(reference.begin());
            std::vector<int> keys;
            for (const auto& [key, stored] : RuntimeCollections::entries(map)) {
                keys.push_back(key.asInteger());
            }
            ASSERT_EQ(keys, reference);
        }
        EXPECT_FALSE(map.iterator().hasNext());
        // An emptied map must work like a new one: the inserted key is both the first and the
        // last.
        map.put(integer(-1), integer(-1));
        auto iterator = map.iterator();
        EXPECT_EQ(iterator.next().getKey().asInteger(), -1);
        EXPECT_FALSE(iterator.hasNext());
    }
}

TEST(BackingCollectionsTest, ListMatchesAVectorReference) {
    std::mt19937 random(7);
    Value value = list({});
    auto& elements = value.as<RuntimeValues::ListValue>().list();
    std::vector<Value> reference;
    for (int step = 0; step < 20000; ++step) {
        // Mixes element kinds by step: 10 gives a nested list, 14 gives text and 11 a plain
        // integer. 35 divides by both, and the first test wins, so it gives a list.
        const Value element = step % 5 == 0 ? list({integer(step)}) : step % 7 == 0 ? text("s") : integer(step);
        const std::size_t size = reference.size();
        switch (random() % 5) {
            case 0:
                elements.add(element);
                reference.push_back(element);
                break;
            case 1: {
                // The index may equal the size, which inserts at the end.
                const std::size_t index = size == 0 ? 0 : random() % (size + 1);
                elements.add(index, element);
                reference.insert(reference.begin() + static_cast<std::ptrdiff_t>(index), element);
                break;
            }
            case 2:
                if (size != 0) {
                    const std::size_t index = random() % size;
                    // The returned Value must be the very element that was stored, not just an
                    // equal one. The check comes before the erase because it still needs
                    // reference[index].
                    EXPECT_TRUE(elements.remove(index).sameReference(reference[index]));
                    reference.erase(reference.begin() + static_cast<std::ptrdiff_t>(index));
                }
                break;
            case 3:
                if (size != 0) {
                    const std::size_t index = random() % size;
                    EXPECT_TRUE(elements.set(index, element).sameReference(reference[index]));
                    reference[index] = element;
                }
                break;
            default:
                // Clears about once in 250 steps, so the list has time to grow in between.
                if (random() % 50 == 0) {
                    elements.clear();
                    reference.clear();
                }
        }
    }
    ASSERT_EQ(elements.size(), reference.size());
    // The copy only has to be equal by value, while the original must still hold the same
    // references as the model.
    const Value copied = RuntimeValues::copy(value);
    for (std::size_t index = 0; index < reference.size(); ++index) {
        EXPECT_TRUE(elements.get(index).sameReference(reference[index]));
        EXPECT_TRUE(equal(copied.as<RuntimeValues::ListValue>().list().get(index), reference[index]));
    }
}

// Rounds of random changes inside transactions that commit or roll back: after
// each round the stored list and map hold exactly what the committed rounds
// made of them.
TEST(BackingCollectionsTest, TransactionsApplyOrDropWholeRounds) {
    std::mt19937 random(99);
    Value listValue = list({});
    Value mapValue = map({});
    auto& elements = listValue.as<RuntimeValues::ListValue>().list();
    auto& entries = mapValue.as<MapValue>().map();
    std::vector<int> committedList;
    std::vector<std::pair<int, int>> committedMap;
    for (int round = 0; round < 300; ++round) {
        // The pending copies model what the open transaction sees; they replace the committed ones
        // only if the round commits.
        std::vector<int> pendingList = committedList;
        std::vector<std::pair<int, int>> pendingMap = committedMap;
        auto transaction = RuntimeStateTransaction::open();
        // In about a third of the rounds all changes are made inside a child transaction.
        const bool nested = random() % 3 == 0;
        std::unique_ptr<RuntimeStateTransaction> inner;
        if (nested) {
            inner = RuntimeStateTransaction::open();
        }
        for (int step = 0; step < 20; ++step) {
            const int number = static_cast<int>(random() % 40);
            // The empty check also guards the modulo below against a zero size.
            if (random() % 2 == 0 && !pendingList.empty()) {
                const std::size_t index = random() % pendingList.size();
                static_cast<void>(elements.remove(index));
                pendingList.erase(pendingList.begin() + static_cast<std::ptrdiff_t>(index));
            } else {
                elements.add(integer(number));
                pendingList.push_back(number);
            }
            const auto found = std::find_if(pendingMap.begin(), pendingMap.end(),
                                            [&](const auto& entry) { return entry.first == number; });
            if (found != pendingMap.end() && random() % 2 == 0) {
                static_cast<void>(entries.remove(integer(number)));
                pendingMap.erase(found);
            } else {
                // The round number is the stored value, so a wrong entry tells which round wrote
                // it.
                static_cast<void>(entries.put(integer(number), integer(round)));
                if (found == pendingMap.end()) {
                    pendingMap.emplace_back(number, round);
                } else {
                    found->second = round;
                }
            }
        }
        const bool commit = random() % 2 == 0;
        if (nested) {
            // The child always commits, so the outer transaction alone decides. When that one
            // rolls back, the child's committed changes must vanish too.
            inner->commit();
            inner->close();
        }
        if (commit) {
            transaction->commit();
            committedList = pendingList;
            committedMap = pendingMap;
        }
        // Closing without a commit drops the round. The comparison comes after it, when reads
        // reach the stored collections again.
        transaction->close();

        ASSERT_EQ(elements.size(), committedList.size());
        for (std::size_t index = 0; index < committedList.size(); ++index) {
            EXPECT_EQ(elements.get(index).asInteger(), committedList[index]);
        }
        const auto stored = RuntimeCollections::entries(entries);
        ASSERT_EQ(stored.size(), committedMap.size());
        for (std::size_t index = 0; index < stored.size(); ++index) {
            EXPECT_EQ(stored[index].first.asInteger(), committedMap[index].first);
            EXPECT_EQ(stored[index].second.asInteger(), committedMap[index].second);
        }
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
