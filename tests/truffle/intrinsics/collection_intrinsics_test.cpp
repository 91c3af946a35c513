/*
 * Checks the collection operations by looking them up by IntrinsicId and running them on real
 * runtime values: ranges, lists, arrays, maps, sets, stacks, queues, deques and their iterators. A
 * test builds a container through a construct operation, changes it through further operations,
 * then reads it back through an iterator, a size or an index read. Guest-visible failures are
 * compared as a code plus an exact message, while misuse of an operation is expected to throw a
 * C++ exception from base. Tables of cases push related operations through the same steps, and the
 * expectations within a test often depend on the changes made just before them.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "intrinsic_fixture.hpp"
#include "truffle/nodes/value_stack.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/range_value.hpp"
#include "truffle/values/value_observations.hpp"

namespace vesk::truffle::testing {
namespace {

// Element type shared by the tests; it is passed as the type argument whenever a container of
// integers is built.
const RuntimeValues::RuntimeType integers = RuntimeValues::RuntimeTypes::integerType();

// Adds iteration and construction helpers on top of the shared call object. GoogleTest creates a
// new fixture object for each test, so containers built in one test are not carried into another.
class CollectionIntrinsicsTest : public ::testing::Test {
protected:
    // Every element of the value's iterator, through the loop's operations.
    std::vector<Value> iterate(IntrinsicId iteratorId, const Value& iterable) const {
        // The iterator is created once and keeps the position between calls. The loop ends only
        // when ITERATOR_HAS_NEXT turns false, so this suits short sequences; a range over the full
        // integer span would try to collect billions of values.
        const Value iterator = call(iteratorId, iterable);
        std::vector<Value> elements;
        while (call(IntrinsicId::ITERATOR_HAS_NEXT, iterator).asBoolean()) {
            elements.push_back(call(IntrinsicId::ITERATOR_NEXT, iterator));
        }
        return elements;
    }
    // Unwraps what iterate collected, keeping its order, so one comparison covers contents, order
    // and length. It expects integer elements, since asInteger is applied to each one.
    std::vector<std::int32_t> integersOf(IntrinsicId iteratorId, const Value& iterable) const {
        std::vector<std::int32_t> values;
        for (const Value& element : iterate(iteratorId, iterable)) {
            values.push_back(element.asInteger());
        }
        return values;
    }
    // Leaves the step operand out entirely when none is given, so RANGE_CONSTRUCT receives two
    // operands and applies its own default. A step of 0 is still passed on as a third operand,
    // which the failure test relies on.
    Value range(std::int32_t start, std::int32_t end, std::optional<std::int32_t> step = std::nullopt) const {
        std::vector<Value> operands{integer(start), integer(end)};
        if (step.has_value()) {
            operands.push_back(integer(*step));
        }
        return call.construct(IntrinsicId::RANGE_CONSTRUCT, builtinType("std.core.Range"), std::move(operands));
    }
    // Starts from an empty list and appends one value at a time, so the list has the order of the
    // argument, and an empty argument gives an empty list. LIST_ADD therefore has to work for the
    // tests that use this helper.
    Value integerList(std::vector<std::int32_t> values) const {
        const Value result = call.construct(IntrinsicId::LIST_CONSTRUCT, builtinType("std.core.List", {integers}));
        for (const std::int32_t value : values) {
            call(IntrinsicId::LIST_ADD, result, {integer(value)});
        }
        return result;
    }

    // Runs an operation by id; construct additionally takes the type of the value to build. The
    // const helpers above use it, so running an operation must not require a mutable object.
    Intrinsics call;
};

// The end is exclusive, and an omitted step counts upwards, so 5..1 without a step is empty
// instead of descending. SIZE must agree with the number of values iterated: 0..10 by 3 yields 0,
// 3, 6, 9 and a size of 4. In the last case 2147483645 + 5 would pass the largest 32-bit integer,
// so iteration has to stop there and not wrap to a negative value.
TEST_F(CollectionIntrinsicsTest, RangesStepWithoutWrappingAndCountTheirSize) {
    struct Case {
        std::int32_t start, end;
        std::optional<std::int32_t> step;
        std::vector<std::int32_t> values;
    };
    const std::vector<Case> cases{
        {0, 10, 3, {0, 3, 6, 9}},
        {10, 0, -2, {10, 8, 6, 4, 2}},
        {5, 1, std::nullopt, {}},
        {0, 3, std::nullopt, {0, 1, 2}},
        {2147483640, 2147483647, 5, {2147483640, 2147483645}},
    };
    for (const Case& c : cases) {
        const Value made = range(c.start, c.end, c.step);
        EXPECT_EQ(integersOf(IntrinsicId::RANGE_ITERATOR, made), c.values) << c.start << ".." << c.end;
        EXPECT_EQ(call(IntrinsicId::SIZE, made).asInteger(), static_cast<std::int32_t>(c.values.size()));
    }
}

TEST_F(CollectionIntrinsicsTest, RangeFailures) {
    // With the default step this range holds 4294967295 values, more than an Integer can count.
    // Constructing it succeeds and only SIZE fails; asking its iterator for a next element still
    // works.
    const Value whole = range(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(IntrinsicId::SIZE, whole)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "range size exceeds Integer"}));
    EXPECT_TRUE(call(IntrinsicId::ITERATOR_HAS_NEXT, call(IntrinsicId::RANGE_ITERATOR, whole)).asBoolean());
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(range(0, 10, 0)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "range step must not be zero"}));
    // An empty Value stands as receiver and no result type is supplied, unlike in construct. That
    // is reported as a C++ exception, not as a runtime failure with a code.
    EXPECT_THROW(static_cast<void>(call(IntrinsicId::RANGE_CONSTRUCT, Value(), {integer(0), integer(1)})),
                 base::MissingValueError);
}

TEST_F(CollectionIntrinsicsTest, PositionalAccessOutsideTheSizeFailsAndChangesNothing) {
    const Value values = integerList({1, 2, 3});
    const Value fixed = RuntimeValues::ArrayValue::make(builtinType("std.core.Array", {integers}),
                                                        std::vector<Value>{integer(1), integer(2), integer(3)});
    struct Case {
        IntrinsicId id;
        // A reference, so the receivers must outlive the table; both are locals declared before
        // it. It also means every case acts on the same list or array, which lets the checks at
        // the end see any change a failed call left behind.
        const Value& receiver;
        // Operands that follow the index, such as the 9 a write would store.
        std::vector<Value> extra;
    };
    const std::vector<Case> cases{
        {IntrinsicId::LIST_INDEX_READ, values, {}},
        {IntrinsicId::LIST_INDEX_WRITE, values, {integer(9)}},
        {IntrinsicId::LIST_REMOVE_AT, values, {}},
        {IntrinsicId::LIST_GET, values, {}},
        {IntrinsicId::ARRAY_INDEX_READ, fixed, {}},
        {IntrinsicId::ARRAY_INDEX_WRITE, fixed, {integer(9)}},
    };
    for (const Case& c : cases) {
        // With three elements, 3 is the first index past the end and -1 the first below the start.
        // A negative index is not counted back from the end.
        for (const std::int32_t index : {3, -1}) {
            // The index goes first and the extra operands after it, so a write at 3 receives 3, 9.
            std::vector<Value> operands{integer(index)};
            operands.insert(operands.end(), c.extra.begin(), c.extra.end());
            EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(c.id, c.receiver, operands)); }),
                      (RuntimeFailure{RuntimeErrorCode::INDEX_OUT_OF_BOUNDS,
                                      "index " + std::to_string(index) + " is outside collection size 3"}))
                << name(c.id);
        }
    }
    // A write that stored before checking its index, or a removal that took an element anyway,
    // would show up here as a 9 or a shorter sequence.
    EXPECT_EQ(integersOf(IntrinsicId::LIST_ITERATOR, values), (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(integersOf(IntrinsicId::ARRAY_ITERATOR, fixed), (std::vector<std::int32_t>{1, 2, 3}));
}

// The steps build on each other: 1, 2, 3 loses its first element and becomes 2, 3; LIST_LAST reads
// 3 without removing it; LIST_REMOVE_LAST returns the same 3 and leaves 2; the indexed write turns
// that into 7.
TEST_F(CollectionIntrinsicsTest, ListMembers) {
    const Value values = integerList({1, 2, 3});
    EXPECT_EQ(call(IntrinsicId::LIST_REMOVE_AT, values, {integer(0)}).asInteger(), 1);
    EXPECT_EQ(integersOf(IntrinsicId::LIST_ITERATOR, values), (std::vector<std::int32_t>{2, 3}));
    EXPECT_EQ(call(IntrinsicId::LIST_LAST, values).asInteger(), 3);
    EXPECT_EQ(call(IntrinsicId::LIST_REMOVE_LAST, values).asInteger(), 3);
    EXPECT_EQ(integersOf(IntrinsicId::LIST_ITERATOR, values), (std::vector<std::int32_t>{2}));
    call(IntrinsicId::LIST_INDEX_WRITE, values, {integer(0), integer(7)});
    EXPECT_EQ(call(IntrinsicId::LIST_INDEX_READ, values, {integer(0)}).asInteger(), 7);
    EXPECT_EQ(integersOf(IntrinsicId::LIST_ITERATOR, call(IntrinsicId::LIST_REVERSED, integerList({1, 2, 3}))),
              (std::vector<std::int32_t>{3, 2, 1}));

    // Both operations need a last element, so an empty list gives the EMPTY_COLLECTION failure,
    // not an index error, and its size is still 0 afterwards.
    const Value empty = integerList({});
    for (const IntrinsicId id : {IntrinsicId::LIST_REMOVE_LAST, IntrinsicId::LIST_LAST}) {
        EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(id, empty)); }),
                  (RuntimeFailure{RuntimeErrorCode::EMPTY_COLLECTION, "List is empty"}));
    }
    EXPECT_EQ(call(IntrinsicId::SIZE, empty).asInteger(), 0);
}

TEST_F(CollectionIntrinsicsTest, StoresCopiesAndIndexReadsHandOutTheStoredElement) {
    const Value outer = call.construct(IntrinsicId::LIST_CONSTRUCT,
                                       builtinType("std.core.List", {builtinType("std.core.List", {integers})}));
    const Value inner = list({integer(1)});
    call(IntrinsicId::LIST_ADD, outer, {inner});
    // Grows the original after it was added. The stored element keeps size 1, which shows that
    // LIST_ADD took a copy.
    call(IntrinsicId::LIST_ADD, inner, {integer(2)});
    const Value stored = call(IntrinsicId::LIST_INDEX_READ, outer, {integer(0)});
    EXPECT_EQ(RuntimeValues::size(stored), 1);
    // Two index reads return the same object, so a change made through one is visible through the
    // other. LIST_GET and the iterator hand out a different object instead.
    EXPECT_TRUE(stored.sameReference(call(IntrinsicId::LIST_INDEX_READ, outer, {integer(0)})));
    EXPECT_FALSE(stored.sameReference(call(IntrinsicId::LIST_GET, outer, {integer(0)})));
    EXPECT_FALSE(stored.sameReference(call(IntrinsicId::ITERATOR_NEXT, call(IntrinsicId::LIST_ITERATOR, outer))));
}

TEST_F(CollectionIntrinsicsTest, FilledCollectionsHoldIndependentCopies) {
    // The operands are the size and then the fill element, here three slots filled from one empty
    // list.
    const Value filled = call.construct(IntrinsicId::ARRAY_FILLED, builtinType("std.core.Array", {integers}),
                                        {integer(3), list({})});
    // The index read hands out the stored element, so this append changes slot 0 in place. If the
    // slots shared one list, slot 1 would also have size 1 instead of 0.
    call(IntrinsicId::LIST_ADD, call(IntrinsicId::ARRAY_INDEX_READ, filled, {integer(0)}), {integer(1)});
    EXPECT_EQ(RuntimeValues::size(call(IntrinsicId::ARRAY_INDEX_READ, filled, {integer(0)})), 1);
    EXPECT_EQ(RuntimeValues::size(call(IntrinsicId::ARRAY_INDEX_READ, filled, {integer(1)})), 0);
    // Zero is a valid size and gives an empty list; -1, just below the range, is rejected.
    EXPECT_EQ(RuntimeValues::size(call.construct(IntrinsicId::LIST_FILLED, builtinType("std.core.List", {integers}),
                                                 {integer(0), integer(5)})),
              0);
    for (const IntrinsicId id : {IntrinsicId::ARRAY_FILLED, IntrinsicId::LIST_FILLED}) {
        EXPECT_EQ(runtimeFailureOf([&] {
                      static_cast<void>(call.construct(id, builtinType("std.core.Array", {integers}),
                                                       {integer(-1), integer(0)}));
                  }),
                  (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "collection size is outside 0..2147483647"}));
    }
}

TEST_F(CollectionIntrinsicsTest, MapsKeepFirstInsertionOrderAndReportAbsentKeys) {
    const auto strings = RuntimeValues::RuntimeTypes::stringType();
    const Value values = call.construct(IntrinsicId::MAP_CONSTRUCT, builtinType("std.core.Map", {strings, integers}));
    EXPECT_TRUE(call(IntrinsicId::IS_EMPTY, values).asBoolean());
    call(IntrinsicId::MAP_PUT, values, {text("a"), integer(1)});
    call(IntrinsicId::MAP_INDEX_WRITE, values, {text("b"), integer(2)});
    // Writing an existing key replaces its value but keeps its place, so "a" still comes before
    // "b" and iteration gives a=3, b=2. MAP_PUT and MAP_INDEX_WRITE feed the same order.
    call(IntrinsicId::MAP_PUT, values, {text("a"), integer(3)});
    EXPECT_FALSE(call(IntrinsicId::IS_EMPTY, values).asBoolean());

    std::vector<std::string> entries;
    for (const Value& entry : iterate(IntrinsicId::MAP_ITERATOR, values)) {
        entries.push_back(utf8(call(IntrinsicId::PAIR_FIRST_READ, entry)) + "=" +
                          std::to_string(call(IntrinsicId::PAIR_SECOND_READ, entry).asInteger()));
    }
    EXPECT_EQ(entries, (std::vector<std::string>{"a=3", "b=2"}));

    // An absent key gives null from MAP_GET but a failure from MAP_INDEX_READ.
    EXPECT_TRUE(call(IntrinsicId::MAP_GET, values, {text("z")}).isNull());
    EXPECT_EQ(call(IntrinsicId::MAP_INDEX_READ, values, {text("b")}).asInteger(), 2);
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(IntrinsicId::MAP_INDEX_READ, values, {text("z")})); }),
              (RuntimeFailure{RuntimeErrorCode::MISSING_MAP_KEY, "map key does not exist"}));
    EXPECT_TRUE(call(IntrinsicId::MAP_CONTAINS_KEY, values, {text("a")}).asBoolean());
    // The result tells whether the key was present, so removing it again gives false without
    // failing, and only "b" is left.
    EXPECT_TRUE(call(IntrinsicId::MAP_REMOVE, values, {text("a")}).asBoolean());
    EXPECT_FALSE(call(IntrinsicId::MAP_REMOVE, values, {text("a")}).asBoolean());
    EXPECT_EQ(call(IntrinsicId::SIZE, values).asInteger(), 1);
}

// An indexed store reads its arguments lent from the caller's locals, but its
// listeners run guest code that may end such a local: the change holds
// references of its own, so the key it stores is still the caller's text.
TEST_F(CollectionIntrinsicsTest, ObservedStoreOutlivesTheLocalItWasLent) {
    using RuntimeValues::ValueObservations;
    const IntrinsicOperationPtr& store = call.registry().find(IntrinsicId::MAP_INDEX_WRITE);
    // The rest of the test depends on the operation merely reading its arguments, so a different
    // use stops the test here.
    ASSERT_EQ(store->argumentUse(), ArgumentUse::Read);
    const auto strings = RuntimeValues::RuntimeTypes::stringType();
    const Value values = call.construct(IntrinsicId::MAP_CONSTRUCT, builtinType("std.core.Map", {strings, integers}));
    Value local = text("key");
    // The listener captures local by reference, so it must not run once local is gone. The
    // subscription is ended explicitly before the final checks.
    const ValueObservations::Release release = ValueObservations::subscribe(
        values.as<RuntimeValues::ContainerValue>(),
        std::make_shared<const std::function<ValueObservations::Completion()>>([&local] {
            // Drops the caller's reference while the store is under way; the returned completion
            // does nothing.
            local = Value();
            return ValueObservations::Completion([] {});
        }));
    {
        std::array<Value, 2> arguments;
        // Fills the first argument slot on loan from local. Being declared after the array, key is
        // destroyed before it at the end of the block.
        const LentValue key(arguments[0], local);
        arguments[1] = integer(7);
        // Executes the operation directly, so the lent slot itself is what the store reads.
        static_cast<void>(store->execute(IntrinsicCall{values, arguments, nullptr, nullptr, nullptr, nullptr, nullptr}));
    }
    release();
    // Proves that the listener ran; without it the lookup below would pass even if nothing had
    // been cleared. That lookup uses a newly made text, so it matches by content.
    EXPECT_TRUE(local.isEmpty());
    EXPECT_EQ(call(IntrinsicId::MAP_INDEX_READ, values, {text("key")}).asInteger(), 7);
}

TEST_F(CollectionIntrinsicsTest, SetsStacksQueuesAndDeques) {
    // SET_ADD reports whether the element was new, and iteration follows insertion, not numeric
    // order: adding 2, 2, 1 gives 2, 1.
    const Value elements = call.construct(IntrinsicId::SET_CONSTRUCT, builtinType("std.core.Set", {integers}));
    EXPECT_TRUE(call(IntrinsicId::SET_ADD, elements, {integer(2)}).asBoolean());
    EXPECT_FALSE(call(IntrinsicId::SET_ADD, elements, {integer(2)}).asBoolean());
    call(IntrinsicId::SET_ADD, elements, {integer(1)});
    EXPECT_EQ(integersOf(IntrinsicId::SET_ITERATOR, elements), (std::vector<std::int32_t>{2, 1}));
    EXPECT_TRUE(call(IntrinsicId::SET_REMOVE, elements, {integer(2)}).asBoolean());
    EXPECT_FALSE(call(IntrinsicId::SET_CONTAINS, elements, {integer(2)}).asBoolean());

    // Each kind fed 1, 2, 3 by its own insertion, then taken apart by its own removal.
    struct Case {
        const char* type;
        IntrinsicId construct, add, peek, remove, iterator;
        // Iteration and removal order are separate expectations because they can differ: a deque
        // filled and emptied at its last end iterates 1, 2, 3 but is removed as 3, 2, 1.
        std::vector<std::int32_t> iterated, removed;
        const char* empty;
    };
    const std::vector<Case> cases{
        {"std.core.Stack", IntrinsicId::STACK_CONSTRUCT, IntrinsicId::STACK_PUSH, IntrinsicId::STACK_PEEK,
         IntrinsicId::STACK_POP, IntrinsicId::STACK_ITERATOR, {3, 2, 1}, {3, 2, 1}, "Stack is empty"},
        {"std.core.Queue", IntrinsicId::QUEUE_CONSTRUCT, IntrinsicId::QUEUE_ADD, IntrinsicId::QUEUE_PEEK,
         IntrinsicId::QUEUE_REMOVE, IntrinsicId::QUEUE_ITERATOR, {1, 2, 3}, {1, 2, 3}, "Queue is empty"},
        {"std.core.Deque", IntrinsicId::DEQUE_CONSTRUCT, IntrinsicId::DEQUE_ADD_LAST, IntrinsicId::DEQUE_PEEK_LAST,
         IntrinsicId::DEQUE_REMOVE_LAST, IntrinsicId::DEQUE_ITERATOR, {1, 2, 3}, {3, 2, 1}, "Deque is empty"},
        {"std.core.Deque", IntrinsicId::DEQUE_CONSTRUCT, IntrinsicId::DEQUE_ADD_FIRST, IntrinsicId::DEQUE_PEEK_FIRST,
         IntrinsicId::DEQUE_REMOVE_FIRST, IntrinsicId::DEQUE_ITERATOR, {3, 2, 1}, {3, 2, 1}, "Deque is empty"},
    };
    for (const Case& c : cases) {
        const Value made = call.construct(c.construct, builtinType(c.type, {integers}));
        for (const std::int32_t value : {1, 2, 3}) {
            call(c.add, made, {integer(value)});
        }
        EXPECT_EQ(integersOf(c.iterator, made), c.iterated) << name(c.add);
        std::vector<std::int32_t> removed;
        // Drains the container until it reports empty, which needs each removal to shrink it.
        // Peeking first and comparing shows that peek names the element the next removal returns.
        while (!call(IntrinsicId::IS_EMPTY, made).asBoolean()) {
            const std::int32_t peeked = call(c.peek, made).asInteger();
            removed.push_back(call(c.remove, made).asInteger());
            EXPECT_EQ(peeked, removed.back());
        }
        EXPECT_EQ(removed, c.removed) << name(c.remove);
        // The container is empty after the loop above, so both peek and remove must fail with the
        // message of its kind.
        for (const IntrinsicId id : {c.peek, c.remove}) {
            EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(id, made)); }),
                      (RuntimeFailure{RuntimeErrorCode::EMPTY_COLLECTION, c.empty}))
                << name(id);
        }
    }
}

TEST_F(CollectionIntrinsicsTest, IteratorsAndReceiversOfTheWrongKind) {
    const Value iterator = call(IntrinsicId::LIST_ITERATOR, integerList({1}));
    EXPECT_EQ(call(IntrinsicId::ITERATOR_NEXT, iterator).asInteger(), 1);
    // Going past the end is a runtime failure; iterate avoids it by asking ITERATOR_HAS_NEXT
    // before each step.
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(call(IntrinsicId::ITERATOR_NEXT, iterator)); }),
              (RuntimeFailure{RuntimeErrorCode::EMPTY_COLLECTION, "iterator is exhausted"}));

    // A receiver or operand of the wrong kind raises a C++ exception. IS_EMPTY refuses an array as
    // well as null, and the text "0" is not converted to an index.
    EXPECT_THROW(static_cast<void>(call(IntrinsicId::IS_EMPTY, array({}))), base::StateError);
    EXPECT_THROW(static_cast<void>(call(IntrinsicId::IS_EMPTY, Value::null())), base::StateError);
    EXPECT_THROW(static_cast<void>(call(IntrinsicId::LIST_ITERATOR, array({}))), base::StateError);
    EXPECT_THROW(static_cast<void>(call(IntrinsicId::LIST_INDEX_READ, integerList({1}), {text("0")})),
                 base::StateError);
    // SIZE also accepts a builder, not just collections, and gives 3 for "abc".
    EXPECT_EQ(call(IntrinsicId::SIZE, builder("abc")).asInteger(), 3);
}

}  // namespace
}  // namespace vesk::truffle::testing
