/*
 * Runs the runtime value operations on small hand-built values and checks copying, structural map
 * and set keys, type lookup, sizes, code point limits, ranges and native iterators. The copy tests
 * share one pattern: build a source, copy it, change or drop one side, then look at the other,
 * with sameReference telling a shared heap object from an equal but separate one. Ranges and
 * iterators are drained into vectors so that order and stopping point are compared together. Empty
 * values and null values are distinct inputs throughout and are refused with different errors.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "truffle/state/concurrent_modification_error.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/container_iterators.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/range_value.hpp"
#include "value_builders.hpp"

namespace vesk::truffle::testing {
namespace {

using RuntimeValues::copy;
using RuntimeValues::ListValue;
using RuntimeValues::MapValue;
using RuntimeValues::RuntimeType;

// Carries no data, so two tokens differ by object identity alone; this lets the tests see whether
// two wrappers hold the same host.
class Token final : public RuntimeValues::HostObject {};

// The end is exclusive and the step may be negative: range(0, 10, 3) yields 0, 3, 6, 9.
Value range(std::int32_t start, std::int32_t end, std::int32_t step) {
    return RuntimeValues::RangeValue::make(containerType("std.core.Range"), start, end, step);
}

// Builds a new wrapper on each call, so two calls with the same host give values that are equal
// but not the same reference.
Value opaque(const RuntimeValues::HostObjectPtr& host) {
    return RuntimeValues::OpaqueValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.FieldIdentity", {}, core::CoreValueCategory::IDENTITY,
                                             core::CoreNullability::NON_NULL),
        host, u"FieldIdentity");
}

// One inner list sits in both slots of the source. The copy gives each slot its own list, so
// adding to slot 0 must leave both slot 1 and the original inner list at size 1.
TEST(CopyTest, ListOfListsIsIndependent) {
    Value inner = list({integer(1)});
    Value source = list({inner, inner});
    Value copied = copy(source);
    auto& copiedList = copied.as<ListValue>().list();
    EXPECT_FALSE(copiedList.get(0).sameReference(copiedList.get(1)));  // sharing is not kept
    copiedList.get(0).as<ListValue>().list().add(integer(2));
    EXPECT_EQ(inner.as<ListValue>().list().size(), 1u);
    EXPECT_EQ(copiedList.get(1).as<ListValue>().list().size(), 1u);
    EXPECT_TRUE(RuntimeValues::runtimeType(copied) == RuntimeValues::runtimeType(source));
}

// The last element given to stack() is the top, so polling yields 2 and then 1. Polling empties
// the copy's deque while the source must still hold two elements, which shows the two do not share
// storage.
TEST(CopyTest, StackKeepsItsTopAndOrder) {
    Value source = stack({integer(1), integer(2)});
    Value copied = copy(source);
    auto& deque = copied.as<RuntimeValues::StackValue>().deque();
    EXPECT_EQ(deque.pollFirst().asInteger(), 2);
    EXPECT_EQ(deque.pollFirst().asInteger(), 1);
    EXPECT_EQ(source.as<RuntimeValues::StackValue>().deque().size(), 2u);
}

TEST(CopyTest, MapsAndSetsKeepTheirOrder) {
    // The keys z, a, m are in neither ascending nor descending order, so a copy that sorted them
    // would fail the entry checks below.
    Value source = map({{text("z"), list({})}, {text("a"), integer(1)}, {text("m"), integer(2)}});
    Value copied = copy(source);
    const auto entries = RuntimeCollections::entries(copied.as<MapValue>().map());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(equal(entries[0].first, text("z")));
    EXPECT_TRUE(equal(entries[2].first, text("m")));
    // The list stored under z is a mutable value, so the copied entry must hold a different list
    // object than the source does.
    EXPECT_FALSE(entries[0].second.sameReference(RuntimeValues::mapGet(source.as<MapValue>(), text("z"))));
    EXPECT_TRUE(equal(copied, source));
    // The copy's table finds its keys.
    EXPECT_TRUE(RuntimeValues::mapContains(copied.as<MapValue>(), text("a")));

    // Insertion order 3, 1, 2 again differs from sorted order, and contains() looks up the element
    // that the iterator has not reached, so lookup is tested apart from iteration.
    Value sourceSet = set({integer(3), integer(1), integer(2)});
    Value copiedSet = copy(sourceSet);
    auto iterator = copiedSet.as<RuntimeValues::SetValue>().set().iterator();
    EXPECT_EQ(iterator.next().asInteger(), 3);
    EXPECT_EQ(iterator.next().asInteger(), 1);
    EXPECT_TRUE(copiedSet.as<RuntimeValues::SetValue>().set().contains(integer(2)));
}

// Values that copy hands back unchanged, including the empty value and null. A native iterator is
// among them, so a copy shares its position with the original: advancing one advances both.
TEST(CopyTest, SharedKindsComeBackAsTheSameSlot) {
    auto host = std::make_shared<Token>();
    auto iterator = RuntimeValues::NativeIteratorValue::make(RuntimeValues::RuntimeTypes::integerType(),
                                                             range(0, 1, 1).as<RuntimeValues::RangeValue>().iterator());
    const std::vector<Value> shared = {Value(),
                                       Value::null(),
                                       integer(1),
                                       text("s"),
                                       range(0, 3, 1),
                                       Value(iterator),
                                       RuntimeValues::CodePointValue::of(66)};
    for (const Value& value : shared) {
        EXPECT_TRUE(copy(value).sameReference(value));
    }
    // An opaque value behaves differently from the kinds above: copying makes a new wrapper around
    // the same host. Equality follows the host, so the copy equals its source while a wrapper
    // around another token does not.
    Value wrapper = opaque(host);
    Value copiedWrapper = copy(wrapper);
    EXPECT_FALSE(copiedWrapper.sameReference(wrapper));
    EXPECT_TRUE(equal(copiedWrapper, wrapper));  // same host object, not a value type
    EXPECT_FALSE(equal(opaque(std::make_shared<Token>()), wrapper));
}

// Copying goes down into the pair's parts. Appending to the copied builder makes it "abc", and the
// source's builder must still read "ab".
TEST(CopyTest, BuilderAndPairAreNew) {
    Value source = pair(builder("ab"), list({}));
    Value copied = copy(source);
    auto& pairCopy = copied.as<RuntimeValues::PairValue>();
    pairCopy.first().as<RuntimeValues::BuilderValue>().writable().append(u"c");
    EXPECT_EQ(source.as<RuntimeValues::PairValue>().first().as<RuntimeValues::BuilderValue>().value(), u"ab");
}

// A list that starts with plain values and later receives heap values through
// each way of storing: copies and frees must then account for them.
TEST(CopyTest, PlainListThatLaterHoldsHeapValues) {
    Value source = list({integer(1), integer(2), integer(3)});
    // This reference points into the list owned by source, so it must not be used once source is
    // reset further down. The three writes turn [1, 2, 3] into ["set", ["inserted"], 2, 3,
    // "appended"], covering replace, insert and append.
    auto& elements = source.as<ListValue>().list();
    elements.set(0, text("set"));
    elements.add(1, list({text("inserted")}));
    elements.add(text("appended"));
    Value copied = copy(source);
    EXPECT_TRUE(equal(copied, source));
    EXPECT_TRUE(copied.as<ListValue>().list().get(0).sameReference(elements.get(0)));   // strings are shared
    EXPECT_FALSE(copied.as<ListValue>().list().get(1).sameReference(elements.get(1)));  // lists are copied
    // Releasing the source drops its hold on the shared string. The copy must have its own hold,
    // or the read that follows would touch freed memory.
    source = Value();
    EXPECT_EQ(copied.as<ListValue>().list().get(0).as<RuntimeValues::StringValue>().text(), u"set");

    // The same change from plain to heap elements, this time with the writes made while a
    // transaction is open. The list goes from [1] to ["first", "second"].
    Value applied = list({integer(1)});
    {
        auto transaction = RuntimeStateTransaction::open();
        applied.as<ListValue>().list().set(0, text("first"));
        applied.as<ListValue>().list().add(text("second"));
        // Commit has to come before close for the writes to last, and the copy is taken after
        // both, so it sees the finished list.
        transaction->commit();
        transaction->close();
    }
    Value appliedCopy = copy(applied);
    applied = Value();
    EXPECT_EQ(appliedCopy.as<ListValue>().list().get(1).as<RuntimeValues::StringValue>().text(), u"second");
}

// A value handed over is kept only when nothing else holds it and nothing
// would stay behind with the source (an observation hook).
TEST(CopyTest, HandedOverValueIsKeptOnlyWhenNothingTellsItFromItsCopy) {
    // The held variable stays alive beside its entry in the table, which gives that list a second
    // holder. The other lists and the pair are built in place and have just one.
    const Value held = list({list({integer(1)})});
    Value observed = map({{text("k"), list({})}});
    // Asking for the observations for writing is enough to attach the hook; the result itself is
    // not needed. From then on the map must be copied even though it has a single holder.
    static_cast<void>(observed.as<MapValue>().observationsForWrite());
    struct Case {
        const char* name;
        Value value;
        bool kept;
    };
    // A pair that contains a builder is kept, but a builder handed over by itself is copied even
    // when nothing else holds it. The string is kept because copying a string returns the same
    // object anyway.
    Case cases[] = {
        {"sole list of lists", list({list({integer(1)}), text("a")}), true},
        {"sole pair", pair(list({}), builder("b")), true},
        {"list held elsewhere too", held, false},
        {"observed map", std::move(observed), false},
        {"builder", builder("ab"), false},
        {"string", text("s"), true},
    };
    // Iterating by reference matters: a by-value loop variable would add a second holder and turn
    // the kept cases into copies.
    for (Case& entry : cases) {
        // The address and the expected content are both taken before the move, since entry.value
        // can no longer be relied on afterwards. Comparing addresses tells whether the object was
        // kept, and comparing content shows that neither path changes the value.
        const RuntimeValues::HeapObject* before = entry.value.heap();
        const Value expected = copy(entry.value);
        const Value handed = RuntimeValues::copyHeapHandedOver(std::move(entry.value));
        EXPECT_EQ(handed.heap() == before, entry.kept) << entry.name;
        EXPECT_TRUE(equal(handed, expected)) << entry.name;
    }
    // The list with a second holder must come through the handover with its content intact.
    EXPECT_TRUE(equal(held, list({list({integer(1)})})));
}

// A mutable list serves as key. mapPut stores a copy, so later changes to the caller's list can
// neither alter the stored key nor make its hash stale.
TEST(MapOperationsTest, KeysAreCopiedAndMatchStructurally) {
    Value key = list({integer(1)});
    Value value = map({});
    auto& m = value.as<MapValue>();
    // mapPut returns the value it replaced, or the empty value when the key was new.
    EXPECT_TRUE(RuntimeValues::mapPut(m, key, text("one")).isEmpty());
    key.as<ListValue>().list().add(integer(2));  // does not change the stored key
    EXPECT_TRUE(RuntimeValues::mapContains(m, list({integer(1)})));
    // The caller's key is now [1, 2] while the map still holds [1], so this lookup misses, though
    // a freshly built [1] is found.
    EXPECT_FALSE(RuntimeValues::mapContains(m, key));
    // A separately built [1] matches the stored key, so "one" is replaced and returned, and the
    // size stays at 1.
    EXPECT_TRUE(equal(RuntimeValues::mapPut(m, list({integer(1)}), text("uno")), text("one")));
    EXPECT_TRUE(equal(RuntimeValues::mapGet(m, list({integer(1)})), text("uno")));
    EXPECT_EQ(RuntimeValues::size(value), 1);
    // A missing key has two outcomes: mapGetOrNull answers with the null value, mapGet throws.
    // Callers choose by whether absence is an expected case.
    EXPECT_TRUE(RuntimeValues::mapGetOrNull(m, text("absent")).isNull());
    EXPECT_THROW(static_cast<void>(RuntimeValues::mapGet(m, text("absent"))), base::StateError);

    Value s = set({list({integer(1)})});
    // Set membership is structural as well, so adding a second list with content [1] reports false
    // and the size does not grow.
    EXPECT_FALSE(RuntimeValues::setAdd(s.as<RuntimeValues::SetValue>(), list({integer(1)})));
    EXPECT_EQ(RuntimeValues::size(s), 1);
}

// Interning lets code compare types by address. The builtin id comes from the type of the value,
// and a type without such an id makes builtinType throw.
TEST(RuntimeTypeTest, TypesAreInternedAndBuiltinIdsKnown) {
    EXPECT_TRUE(RuntimeValues::runtimeType(integer(1)) == RuntimeValues::RuntimeTypes::integerType());
    EXPECT_EQ(RuntimeValues::builtinType(integer(1)).value(), "std.core.Integer");
    EXPECT_EQ(RuntimeValues::builtinType(longValue(1)).value(), "std.core.Long");
    EXPECT_EQ(RuntimeValues::builtinType(text("x")).value(), "std.core.String");
    // Two separately built equal types intern to one object.
    const RuntimeType a = containerType("std.core.List");
    const RuntimeType b = containerType("std.core.List");
    EXPECT_EQ(&a.type(), &b.type());
    EXPECT_EQ(RuntimeValues::builtinType(list({})).value(), "std.core.List");
    const auto iterator = RuntimeValues::NativeIteratorValue::make(
        RuntimeValues::RuntimeTypes::stringType(), range(0, 0, 1).as<RuntimeValues::RangeValue>().iterator());
    EXPECT_EQ(RuntimeValues::builtinType(Value(iterator)).value(), "std.core.NativeIterator");
    // The iterator's own type is an identity type with the element type as its single argument,
    // unlike the value category used for containers.
    const auto& declared = iterator->type().type().as<core::CoreType::Declared>();
    EXPECT_EQ(declared.category(), core::CoreValueCategory::IDENTITY);
    ASSERT_EQ(declared.arguments().size(), 1u);

    // The empty value stands for no value at all and raises MissingValueError, while null is a
    // real value that merely has no type and raises StateError.
    EXPECT_THROW(static_cast<void>(RuntimeValues::runtimeType(Value())), base::MissingValueError);
    try {
        static_cast<void>(RuntimeValues::runtimeType(Value::null()));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_EQ(*failure.message(), "interface receiver has no builtin type");
    }
    // A type that is not a declared builtin is accepted for an opaque value, but there is no id to
    // return for it.
    const RuntimeType user = RuntimeType::of(core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC));
    const Value userOpaque = RuntimeValues::OpaqueValue::make(user, std::make_shared<Token>(), u"x");
    EXPECT_THROW(static_cast<void>(RuntimeValues::builtinType(userOpaque)), base::StateError);
}

TEST(SizeTest, SizesAndRefusals) {
    // One letter plus one character outside the basic plane, which takes a surrogate pair: 1 + 2 =
    // 3. String and builder sizes therefore count UTF-16 units, not code points.
    const std::u16string astral = u"a\U0001F600";
    EXPECT_EQ(RuntimeValues::size(RuntimeValues::string(astral)), 3);
    EXPECT_EQ(RuntimeValues::size(RuntimeValues::BuilderValue::make(containerType("std.core.StringBuilder"), astral)),
              3);
    EXPECT_EQ(RuntimeValues::size(range(0, 10, 3)), 4);
    EXPECT_EQ(RuntimeValues::size(map({})), 0);
    EXPECT_EQ(RuntimeValues::size(stack({integer(1), integer(1)})), 2);
    // A pair has two parts but is not a collection, so it is refused with the same message as an
    // integer or null.
    for (const Value& value : {pair(integer(1), integer(2)), integer(1), Value::null()}) {
        try {
            static_cast<void>(RuntimeValues::size(value));
            ADD_FAILURE();
        } catch (const base::StateError& failure) {
            EXPECT_EQ(*failure.message(), "value has no size");
        }
    }
    EXPECT_THROW(static_cast<void>(RuntimeValues::size(Value())), base::MissingValueError);
}

TEST(CodePointTest, ValidityRules) {
    struct Case {
        std::int32_t value;
        bool valid;
    };
    // The accepted values touch the edges of the refused ones: 0xD7FF and 0xE000 lie just outside
    // the surrogate block 0xD800 to 0xDFFF, and 0x10FFFF is the last code point before 0x110000.
    for (const Case& c : {Case{0, true}, Case{0x10FFFF, true}, Case{0xE000, true}, Case{0xD7FF, true},
                          Case{0x110000, false}, Case{0xD800, false}, Case{0xDFFF, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.value);
        if (c.valid) {
            EXPECT_EQ(RuntimeValues::CodePointValue::of(c.value).asCodePoint(), c.value);
        } else {
            try {
                static_cast<void>(RuntimeValues::CodePointValue::of(c.value));
                ADD_FAILURE();
            } catch (const base::ArgumentError& failure) {
                EXPECT_EQ(*failure.message(), "invalid Unicode code point");
            }
        }
    }
    // The first text needs two UTF-16 units and the second needs one, so both encoding paths are
    // covered.
    EXPECT_EQ(RuntimeValues::CodePointValue::text(RuntimeValues::CodePointValue::of(0x1F600)), u"\U0001F600");
    EXPECT_EQ(RuntimeValues::CodePointValue::text(RuntimeValues::CodePointValue::of(0x41)), u"A");
}

// Walks a fresh iterator and never asks for size(), so the count and the iteration can be checked
// against each other.
std::vector<std::int32_t> drain(const Value& rangeValue) {
    std::vector<std::int32_t> values;
    auto iterator = rangeValue.as<RuntimeValues::RangeValue>().iterator();
    while (iterator->hasNext()) {
        values.push_back(iterator->next().asInteger());
    }
    return values;
}

TEST(RangeTest, SizesAndIteration) {
    struct Case {
        std::int32_t start, end, step;
        std::vector<std::int32_t> values;
    };
    // A step that points away from the end gives an empty range, as does start equal to end. In
    // the last case 2147483645 + 5 exceeds the int32 maximum, so the iterator has to stop there
    // instead of wrapping to a negative number.
    const Case cases[] = {
        {0, 10, 3, {0, 3, 6, 9}},
        {10, 0, -3, {10, 7, 4, 1}},
        {5, 5, 1, {}},
        {0, 10, -1, {}},
        {2147483640, 2147483647, 5, {2147483640, 2147483645}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const Value r = range(c.start, c.end, c.step);
        EXPECT_EQ(r.as<RuntimeValues::RangeValue>().size(), static_cast<std::int32_t>(c.values.size()));
        EXPECT_EQ(drain(r), c.values);
    }
    // This range has 4294967295 elements, more than an int32 size can express, so an error is
    // raised rather than a wrapped count. The minimum is written as a subtraction because
    // 2147483648 does not fit in an int literal.
    EXPECT_THROW(static_cast<void>(range(-2147483647 - 1, 2147483647, 1).as<RuntimeValues::RangeValue>().size()),
                 base::ArithmeticError);
    // Overflowing near the bottom stops too.
    EXPECT_EQ(drain(range(-2147483644, -2147483647 - 1, -3)), (std::vector<std::int32_t>{-2147483644, -2147483647}));
}

// Even over an empty range the iterator starts active; it turns inactive when hasNext first
// answers false. Equality is by identity, so another iterator built the same way is not equal.
TEST(NativeIteratorTest, InactiveOnceExhausted) {
    auto iterator = RuntimeValues::NativeIteratorValue::make(RuntimeValues::RuntimeTypes::integerType(),
                                                             range(0, 0, 1).as<RuntimeValues::RangeValue>().iterator());
    EXPECT_TRUE(iterator->active());
    EXPECT_FALSE(iterator->hasNext());
    EXPECT_FALSE(iterator->active());
    const Value value(iterator);
    EXPECT_TRUE(equal(value, value));
    EXPECT_FALSE(equal(value, Value(RuntimeValues::NativeIteratorValue::make(
                                  RuntimeValues::RuntimeTypes::integerType(),
                                  range(0, 0, 1).as<RuntimeValues::RangeValue>().iterator()))));
}

}  // namespace
}  // namespace vesk::truffle::testing

namespace vesk::truffle::testing {
namespace {

// Unlike containerType, takes type arguments, which nativeIteratorOf needs in order to work out
// its element type.
core::CoreTypePtr typeOf(const char* id, std::vector<core::CoreTypePtr> arguments) {
    return RuntimeValues::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::VALUE,
                                                core::CoreNullability::NON_NULL)
        .shared();
}

// Uses the iterator up: the caller's object is exhausted afterwards and a second drain yields
// nothing.
std::vector<Value> drainNative(RuntimeValues::NativeIteratorValue& iterator) {
    std::vector<Value> values;
    while (iterator.hasNext()) {
        values.push_back(iterator.next());
    }
    return values;
}

// The element type comes from the container's declared type, not from its contents, so these
// containers are built with explicit type arguments.
TEST(NativeIteratorTest, OverContainersInTheirOrder) {
    const core::CoreTypePtr integerType = RuntimeValues::RuntimeTypes::integerType().shared();
    const core::CoreTypePtr stringType = RuntimeValues::RuntimeTypes::stringType().shared();

    const Value elements =
        RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(typeOf("std.core.List", {integerType})),
                                       RuntimeValues::ValueArray{integer(1), integer(2)});
    auto overList = RuntimeValues::nativeIteratorOf(elements);
    EXPECT_TRUE(overList->type() ==
                RuntimeValues::RuntimeTypes::nativeIteratorOf(RuntimeValues::RuntimeTypes::integerType()));
    EXPECT_TRUE(equal(list(drainNative(*overList)), list({integer(1), integer(2)})));

    auto stackValue =
        RuntimeValues::StackValue::make(RuntimeValues::RuntimeType::of(typeOf("std.core.Stack", {integerType})));
    stackValue->deque().push(integer(1));
    stackValue->deque().push(integer(2));
    auto overStack = RuntimeValues::nativeIteratorOf(Value(stackValue));
    EXPECT_TRUE(equal(list(drainNative(*overStack)), list({integer(2), integer(1)})));  // top first

    auto mapValue = RuntimeValues::MapValue::make(
        RuntimeValues::RuntimeType::of(typeOf("std.core.Map", {stringType, integerType})));
    RuntimeValues::mapPut(*mapValue, text("b"), integer(2));
    RuntimeValues::mapPut(*mapValue, text("a"), integer(1));
    auto overMap = RuntimeValues::nativeIteratorOf(Value(mapValue));
    // Map iteration yields pairs whose type takes over the map's key and value types. The entries
    // come in insertion order, b before a.
    const RuntimeValues::RuntimeType pairType =
        RuntimeValues::RuntimeType::of(typeOf("std.core.Pair", {stringType, integerType}));
    EXPECT_TRUE(overMap->type() == RuntimeValues::RuntimeTypes::nativeIteratorOf(pairType));
    const std::vector<Value> pairs = drainNative(*overMap);
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_TRUE(equal(pairs[0], RuntimeValues::PairValue::make(pairType, text("b"), integer(2))));
    EXPECT_TRUE(RuntimeValues::runtimeType(pairs[1]) == pairType);

    auto overRange = RuntimeValues::nativeIteratorOf(range(0, 6, 3));
    EXPECT_TRUE(equal(list(drainNative(*overRange)), list({integer(0), integer(3)})));

    // Text has a size but cannot be iterated this way.
    EXPECT_THROW(static_cast<void>(RuntimeValues::nativeIteratorOf(text("abc"))), base::StateError);
    EXPECT_THROW(static_cast<void>(RuntimeValues::nativeIteratorOf(list({}))), base::StateError);  // no type argument
}

TEST(NativeIteratorTest, ChangeDuringIterationFailsAndTheContainerStaysAlive) {
    const core::CoreTypePtr integerType = RuntimeValues::RuntimeTypes::integerType().shared();
    Value elements =
        RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(typeOf("std.core.List", {integerType})),
                                       RuntimeValues::ValueArray{integer(1), integer(2)});
    auto iterator = RuntimeValues::nativeIteratorOf(elements);
    EXPECT_EQ(iterator->next().asInteger(), 1);
    // A structural change after the first step makes the old iterator fail on its next call,
    // rather than continue over shifted elements.
    elements.as<RuntimeValues::ListValue>().list().add(integer(3));
    EXPECT_THROW(static_cast<void>(iterator->next()), ConcurrentModificationError);

    // An iterator opened after the change works normally. Once the variable is cleared, the list
    // lives on through its iterators, so reading the first element must still succeed.
    auto survivor = RuntimeValues::nativeIteratorOf(elements);
    elements = Value();
    EXPECT_EQ(survivor->next().asInteger(), 1);
}

}  // namespace
}  // namespace vesk::truffle::testing
