/*
 * Implements the operations a program performs on ranges, arrays, lists, maps, sets, stacks,
 * queues, deques, pairs and iterators. A function takes its receiver and operands from the
 * IntrinsicCall, checks the index or the emptiness where that matters, works on the receiver's
 * store and returns a Value. Guest mistakes end in `fail` with an error code, before the store is
 * changed. The table at the end ties the functions to their intrinsic ids and also sets how they
 * are called: operations that change a collection or a pair are wrapped in observedMutation, and
 * some entries mark their arguments as only read.
 */
#include "truffle/intrinsics/collection_intrinsics.hpp"

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/observed_mutation.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/values/container_iterators.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/range_value.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using execution::RuntimeErrorCode;
using IntrinsicOperands::argument;
using IntrinsicOperands::as;
using IntrinsicOperands::callType;
using IntrinsicOperands::fail;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

namespace RV = RuntimeValues;

// Every positional access checks its index against the size of the moment,
// before anything is read or changed.
std::size_t checkedIndex(const IntrinsicCall& call, const Value& index, std::size_t size) {
    // The sign is tested before the cast, because -1 as std::size_t would be a huge number. With
    // size 3 the positions 0 to 2 pass; with size 0 none does.
    const std::int32_t position = IntrinsicOperands::integer(index);
    if (position < 0 || static_cast<std::size_t>(position) >= size) {
        fail(call, RuntimeErrorCode::INDEX_OUT_OF_BOUNDS,
             "index " + std::to_string(position) + " is outside collection size " + std::to_string(size));
    }
    return static_cast<std::size_t>(position);
}

// Never returns, so callers can read an element right after their size test without an else
// branch.
[[noreturn]] void failEmpty(const IntrinsicCall& call, const char* kind) {
    fail(call, RuntimeErrorCode::EMPTY_COLLECTION, std::string(kind) + " is empty");
}

// The list store of an array or a list (the kind the operation serves).
template <ValueKind K>
RuntimeCollections::StatefulList& sequence(const Value& value) {
    // The reference leads into the receiver's own store, so a change made through it is a change
    // to the receiver.
    return as<RV::SequenceValue<K>>(value).list();
}

// T is the value class of a stack, a queue or a deque. All three keep a StatefulDeque, which lets
// them share the head and tail operations below.
template <typename T>
RuntimeCollections::StatefulDeque& dequeOf(const Value& value) {
    return as<T>(value).deque();
}

// Constructors.

Value rangeConstruct(const IntrinsicCall& call) {
    const Value& stepOperand = argument(call, 2);
    // An empty step operand counts as 1. Zero is refused because such a range would never advance;
    // a negative step is passed on to the range.
    const std::int32_t step = stepOperand.isEmpty() ? 1 : IntrinsicOperands::integer(stepOperand);
    if (step == 0) {
        fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "range step must not be zero");
    }
    const std::int32_t start = IntrinsicOperands::integer(argument(call, 0));
    const std::int32_t end = IntrinsicOperands::integer(argument(call, 1));
    return RV::RangeValue::make(callType(call), start, end, step);
}

// One template serves the seven container kinds bound to it. The type comes from the call, as
// there are no elements to tell it.
template <typename T>
Value constructEmpty(const IntrinsicCall& call) {
    return T::make(callType(call));
}

Value pairConstruct(const IntrinsicCall& call) {
    // The copies go into locals first, which fixes their order: C++ leaves open the order in which
    // the arguments of one call are evaluated. The pair then holds values of its own instead of
    // the caller's.
    Value first = RV::copy(argument(call, 0));
    Value second = RV::copy(argument(call, 1));
    return RV::PairValue::make(callType(call), std::move(first), std::move(second));
}

// `size` independent copies of the value.
template <typename T>
Value filled(const IntrinsicCall& call) {
    const std::int32_t size = IntrinsicOperands::integer(argument(call, 0));
    // Tested before the cast below, which would turn a negative size into an enormous reservation.
    // Zero is allowed and gives an empty collection.
    if (size < 0) {
        fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "collection size is outside 0..2147483647");
    }
    const Value& element = argument(call, 1);
    std::vector<Value> elements;
    elements.reserve(static_cast<std::size_t>(size));
    for (std::int32_t i = 0; i < size; ++i) {
        // Copied anew for each slot: storing the same value repeatedly would let a change made
        // through one element show in the others. The argument itself is not stored.
        elements.push_back(RV::copy(element));
    }
    return T::make(callType(call), std::move(elements));
}

// Members shared by several kinds.

Value size(const IntrinsicCall& call) {
    // A range can span more elements than an Integer counts, for example from -2147483648 to
    // 2147483647 by 1. The arithmetic error this raises is turned into a failure the program sees,
    // instead of escaping as a host exception.
    if (call.receiver.kind() == ValueKind::Range) {
        try {
            return Value::ofInteger(call.receiver.as<RV::RangeValue>().size());
        } catch (const base::ArithmeticError&) {
            fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "range size exceeds Integer");
        }
    }
    return Value::ofInteger(RV::size(call.receiver));
}

// Lists, maps, sets and the deque-backed kinds; an array's size is fixed.
struct IsEmpty : RV::ValueVisitor<IsEmpty, Value> {
    // Fallback for a kind without a method of its own below. Ending here is an internal failure,
    // not a guest error, because no such receiver is expected to arrive.
    [[noreturn]] static Value visitValue(const Value&) { internalFailure("invalid isEmpty receiver"); }
    static Value visitList(const Value& receiver) { return empty(receiver); }
    static Value visitMap(const Value& receiver) { return empty(receiver); }
    static Value visitSet(const Value& receiver) { return empty(receiver); }
    static Value visitDequeBacked(const Value& receiver) { return empty(receiver); }

private:
    static Value empty(const Value& receiver) { return Value::ofBoolean(RV::size(receiver) == 0); }
};

Value isEmpty(const IntrinsicCall& call) { return IsEmpty().visit(call.receiver); }

// Arrays and lists.

template <ValueKind K>
Value indexRead(const IntrinsicCall& call) {
    // An indexed read returns what the store gives without RV::copy, whereas listGet copies the
    // element. The two are therefore not interchangeable, even though they check the index alike.
    const RuntimeCollections::StatefulList& list = sequence<K>(call.receiver);
    return list.get(checkedIndex(call, argument(call, 0), list.size()));
}

template <ValueKind K>
Value indexWrite(const IntrinsicCall& call) {
    RuntimeCollections::StatefulList& list = sequence<K>(call.receiver);
    // The index is checked before the value is copied, so a bad index fails with the store
    // untouched. The table binds this operation with ArgumentUse::Read, so the copy made here is
    // what gives the store a value of its own. The result of `set` is not needed and is dropped.
    const std::size_t index = checkedIndex(call, argument(call, 0), list.size());
    static_cast<void>(list.set(index, RV::copy(argument(call, 1))));
    return {};
}

template <ValueKind K>
Value last(const IntrinsicCall& call) {
    const RuntimeCollections::StatefulList& list = sequence<K>(call.receiver);
    // Must come before the subtraction below: sizes are unsigned, and 0 - 1 would wrap to the
    // largest std::size_t.
    if (list.size() == 0) {
        failEmpty(call, K == ValueKind::List ? "List" : "Array");
    }
    return RV::copy(list.get(list.size() - 1));
}

template <ValueKind K>
Value reversed(const IntrinsicCall& call) {
    const auto& source = as<RV::SequenceValue<K>>(call.receiver);
    const RV::ValueArray& elements = source.list().elements();
    std::vector<Value> copies;
    copies.reserve(elements.size());
    // Runs from the size down to 1 and reads at i - 1, since an unsigned index could not count
    // below zero to end the loop. For three elements it copies positions 2, 1 and 0; for an empty
    // source the body is skipped.
    for (std::size_t i = elements.size(); i > 0; --i) {
        copies.push_back(RV::copy(elements[i - 1]));
    }
    // The new sequence takes the source's type, not one from the call, and the source keeps its
    // order.
    return RV::SequenceValue<K>::make(source.type(), std::move(copies));
}

Value listAdd(const IntrinsicCall& call) {
    // A copy is stored, so later changes made through the caller's value do not reach the list.
    // The default Value returned here, as in the other writing operations without a result,
    // carries nothing.
    sequence<ValueKind::List>(call.receiver).add(RV::copy(argument(call, 0)));
    return {};
}

Value listGet(const IntrinsicCall& call) {
    const RuntimeCollections::StatefulList& list = sequence<ValueKind::List>(call.receiver);
    return RV::copy(list.get(checkedIndex(call, argument(call, 0), list.size())));
}

Value listRemoveAt(const IntrinsicCall& call) {
    RuntimeCollections::StatefulList& list = sequence<ValueKind::List>(call.receiver);
    const std::size_t index = checkedIndex(call, argument(call, 0), list.size());
    // `remove` hands back the element it takes out, so no separate read is needed beforehand.
    return RV::copy(list.remove(index));
}

Value listRemoveLast(const IntrinsicCall& call) {
    RuntimeCollections::StatefulList& list = sequence<ValueKind::List>(call.receiver);
    // Checked first so that size() - 1 cannot wrap. With three elements the one at index 2 is
    // removed.
    if (list.size() == 0) {
        failEmpty(call, "List");
    }
    return RV::copy(list.remove(list.size() - 1));
}

// Maps and sets.

Value mapPut(const IntrinsicCall& call) {
    // Serves both MAP_PUT and MAP_INDEX_WRITE. Key and value go to the shared helper without a
    // copy made here, unlike in listAdd, and the helper's result is dropped, so the program gets
    // nothing back from a put.
    static_cast<void>(RV::mapPut(as<RV::MapValue>(call.receiver), argument(call, 0), argument(call, 1)));
    return {};
}

// A key that is not in the map is no failure here, in contrast to mapIndexRead, which reports
// MISSING_MAP_KEY.
Value mapGet(const IntrinsicCall& call) {
    return RV::copy(RV::mapGetOrNull(as<RV::MapValue>(call.receiver), argument(call, 0)));
}

Value mapContainsKey(const IntrinsicCall& call) {
    return Value::ofBoolean(RV::mapContains(as<RV::MapValue>(call.receiver), argument(call, 0)));
}

Value mapRemove(const IntrinsicCall& call) {
    // The map's `remove` returns an empty value when it had no such key, so the negation is true
    // exactly when an entry was removed. The test is for empty, which is a different state from a
    // stored null.
    return Value::ofBoolean(!as<RV::MapValue>(call.receiver).map().remove(argument(call, 0)).isEmpty());
}

Value mapIndexRead(const IntrinsicCall& call) {
    const RV::MapValue& map = as<RV::MapValue>(call.receiver);
    // The lookup returns a pointer so that a missing key, a null pointer, stays distinct from a
    // key whose stored value is null. As in indexRead, the value found is returned without
    // RV::copy.
    const Value* stored = map.map().get(argument(call, 0));
    if (stored == nullptr) {
        fail(call, RuntimeErrorCode::MISSING_MAP_KEY, "map key does not exist");
    }
    return *stored;
}

Value setAdd(const IntrinsicCall& call) {
    return Value::ofBoolean(RV::setAdd(as<RV::SetValue>(call.receiver), argument(call, 0)));
}

Value setContains(const IntrinsicCall& call) {
    return Value::ofBoolean(as<RV::SetValue>(call.receiver).set().contains(argument(call, 0)));
}

Value setRemove(const IntrinsicCall& call) {
    return Value::ofBoolean(as<RV::SetValue>(call.receiver).set().remove(argument(call, 0)));
}

// Stacks, queues and deques: the head is a stack's top and a queue's front.

template <typename T>
Value addFirst(const IntrinsicCall& call) {
    // `push` adds at the head, the end that removeFirst and peekFirst use. That makes a stack
    // last-in, first-out: after pushing 1 and then 2, a pop gives 2.
    dequeOf<T>(call.receiver).push(RV::copy(argument(call, 0)));
    return {};
}

template <typename T>
Value addLast(const IntrinsicCall& call) {
    // Adds at the tail. A queue binds this together with removeFirst, so after adding 1 and then
    // 2, the first removal gives 1.
    dequeOf<T>(call.receiver).addLast(RV::copy(argument(call, 0)));
    return {};
}

// Picks the word for the "is empty" message at compile time. Kinds other than a stack or a queue
// are called "Deque", so a further kind built on a deque would need its own branch.
template <typename T>
constexpr const char* dequeKindName() {
    if constexpr (T::staticKind == ValueKind::Stack) {
        return "Stack";
    } else if constexpr (T::staticKind == ValueKind::Queue) {
        return "Queue";
    } else {
        return "Deque";
    }
}

template <typename T>
Value removeFirst(const IntrinsicCall& call) {
    RuntimeCollections::StatefulDeque& deque = dequeOf<T>(call.receiver);
    // Tested before polling, so that an empty store ends in EMPTY_COLLECTION with the kind's name,
    // and pollFirst runs only when there is an element to take.
    if (deque.size() == 0) {
        failEmpty(call, dequeKindName<T>());
    }
    return RV::copy(deque.pollFirst());
}

template <typename T>
Value peekFirst(const IntrinsicCall& call) {
    const RuntimeCollections::StatefulDeque& deque = dequeOf<T>(call.receiver);
    if (deque.size() == 0) {
        failEmpty(call, dequeKindName<T>());
    }
    return RV::copy(deque.peekFirst());
}

Value dequeRemoveLast(const IntrinsicCall& call) {
    RuntimeCollections::StatefulDeque& deque = dequeOf<RV::DequeValue>(call.receiver);
    if (deque.size() == 0) {
        failEmpty(call, "Deque");
    }
    // The tail is taken out through an iterator that starts there. The order matters: next() steps
    // onto the last element, the copy is made while it is still stored, and remove() then deletes
    // the element that next() returned.
    RuntimeCollections::StatefulDeque::Iterator fromTail = deque.descendingIterator();
    Value removed = RV::copy(fromTail.next());
    fromTail.remove();
    return removed;
}

Value dequePeekLast(const IntrinsicCall& call) {
    const RuntimeCollections::StatefulDeque& deque = dequeOf<RV::DequeValue>(call.receiver);
    if (deque.size() == 0) {
        failEmpty(call, "Deque");
    }
    return RV::copy(deque.peekLast());
}

// Pairs.

Value pairFirstRead(const IntrinsicCall& call) { return RV::copy(as<RV::PairValue>(call.receiver).first()); }
Value pairSecondRead(const IntrinsicCall& call) { return RV::copy(as<RV::PairValue>(call.receiver).second()); }

// The pair's accessor is overloaded: called with a value it replaces the component, called without
// one it reads it, as pairFirstRead does. The copy keeps the pair separate from the caller's
// value.
Value pairFirstWrite(const IntrinsicCall& call) {
    as<RV::PairValue>(call.receiver).first(RV::copy(argument(call, 0)));
    return {};
}

Value pairSecondWrite(const IntrinsicCall& call) {
    as<RV::PairValue>(call.receiver).second(RV::copy(argument(call, 0)));
    return {};
}

// Iterators: each over the store as it reads now, in the collection's order.

template <ValueKind K>
Value iterator(const IntrinsicCall& call) {
    // K is the kind that the bound id names, so LIST_ITERATOR on a set is refused here. Without
    // the test, nativeIteratorOf would be handed a receiver of a kind this binding does not serve.
    if (call.receiver.kind() != K) {
        IntrinsicOperands::failUnavailable(K);
    }
    return RV::nativeIteratorOf(call.receiver);
}

Value iteratorHasNext(const IntrinsicCall& call) {
    return Value::ofBoolean(as<RV::NativeIteratorValue>(call.receiver).hasNext());
}

Value iteratorNext(const IntrinsicCall& call) {
    RV::NativeIteratorValue& iterator = as<RV::NativeIteratorValue>(call.receiver);
    // Tested on every step, so a program that skips the has-next operation gets an
    // EMPTY_COLLECTION failure at the end. An element that is found is returned as a copy, so
    // changing it inside a loop leaves the collection as it was.
    if (!iterator.hasNext()) {
        fail(call, RuntimeErrorCode::EMPTY_COLLECTION, "iterator is exhausted");
    }
    return RV::copy(iterator.next());
}

// Lookups by key only read the key: a lone key is lent, not copied. Changes
// keep copying it: their listeners run first, and may run guest code.
constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::RANGE_CONSTRUCT, &rangeConstruct},
    IntrinsicBinding{IntrinsicId::ARRAY_CONSTRUCT, &constructEmpty<RV::ArrayValue>},
    IntrinsicBinding{IntrinsicId::LIST_CONSTRUCT, &constructEmpty<RV::ListValue>},
    IntrinsicBinding{IntrinsicId::MAP_CONSTRUCT, &constructEmpty<RV::MapValue>},
    IntrinsicBinding{IntrinsicId::SET_CONSTRUCT, &constructEmpty<RV::SetValue>},
    IntrinsicBinding{IntrinsicId::STACK_CONSTRUCT, &constructEmpty<RV::StackValue>},
    IntrinsicBinding{IntrinsicId::QUEUE_CONSTRUCT, &constructEmpty<RV::QueueValue>},
    IntrinsicBinding{IntrinsicId::DEQUE_CONSTRUCT, &constructEmpty<RV::DequeValue>},
    IntrinsicBinding{IntrinsicId::PAIR_CONSTRUCT, &pairConstruct},
    IntrinsicBinding{IntrinsicId::SIZE, &size},
    IntrinsicBinding{IntrinsicId::IS_EMPTY, &isEmpty},
    IntrinsicBinding{IntrinsicId::LIST_ADD, &observedMutation<&listAdd>},
    IntrinsicBinding{IntrinsicId::LIST_GET, &listGet},
    IntrinsicBinding{IntrinsicId::LIST_REMOVE_AT, &observedMutation<&listRemoveAt>},
    IntrinsicBinding{IntrinsicId::ARRAY_FILLED, &filled<RV::ArrayValue>},
    IntrinsicBinding{IntrinsicId::ARRAY_LAST, &last<ValueKind::Array>},
    IntrinsicBinding{IntrinsicId::ARRAY_REVERSED, &reversed<ValueKind::Array>},
    IntrinsicBinding{IntrinsicId::LIST_FILLED, &filled<RV::ListValue>},
    IntrinsicBinding{IntrinsicId::LIST_LAST, &last<ValueKind::List>},
    IntrinsicBinding{IntrinsicId::LIST_REMOVE_LAST, &observedMutation<&listRemoveLast>},
    IntrinsicBinding{IntrinsicId::LIST_REVERSED, &reversed<ValueKind::List>},
    IntrinsicBinding{IntrinsicId::MAP_PUT, &observedMutation<&mapPut>},
    IntrinsicBinding{IntrinsicId::MAP_GET, &mapGet, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::MAP_CONTAINS_KEY, &mapContainsKey, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::MAP_REMOVE, &observedMutation<&mapRemove>},
    IntrinsicBinding{IntrinsicId::SET_ADD, &observedMutation<&setAdd>},
    IntrinsicBinding{IntrinsicId::SET_CONTAINS, &setContains, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::SET_REMOVE, &observedMutation<&setRemove>},
    IntrinsicBinding{IntrinsicId::STACK_PUSH, &observedMutation<&addFirst<RV::StackValue>>},
    IntrinsicBinding{IntrinsicId::STACK_POP, &observedMutation<&removeFirst<RV::StackValue>>},
    IntrinsicBinding{IntrinsicId::STACK_PEEK, &peekFirst<RV::StackValue>},
    IntrinsicBinding{IntrinsicId::QUEUE_ADD, &observedMutation<&addLast<RV::QueueValue>>},
    IntrinsicBinding{IntrinsicId::QUEUE_REMOVE, &observedMutation<&removeFirst<RV::QueueValue>>},
    IntrinsicBinding{IntrinsicId::QUEUE_PEEK, &peekFirst<RV::QueueValue>},
    IntrinsicBinding{IntrinsicId::DEQUE_ADD_FIRST, &observedMutation<&addFirst<RV::DequeValue>>},
    IntrinsicBinding{IntrinsicId::DEQUE_ADD_LAST, &observedMutation<&addLast<RV::DequeValue>>},
    IntrinsicBinding{IntrinsicId::DEQUE_REMOVE_FIRST, &observedMutation<&removeFirst<RV::DequeValue>>},
    IntrinsicBinding{IntrinsicId::DEQUE_REMOVE_LAST, &observedMutation<&dequeRemoveLast>},
    IntrinsicBinding{IntrinsicId::DEQUE_PEEK_FIRST, &peekFirst<RV::DequeValue>},
    IntrinsicBinding{IntrinsicId::DEQUE_PEEK_LAST, &dequePeekLast},
    IntrinsicBinding{IntrinsicId::PAIR_FIRST_READ, &pairFirstRead},
    IntrinsicBinding{IntrinsicId::PAIR_FIRST_WRITE, &observedMutation<&pairFirstWrite>},
    IntrinsicBinding{IntrinsicId::PAIR_SECOND_READ, &pairSecondRead},
    IntrinsicBinding{IntrinsicId::PAIR_SECOND_WRITE, &observedMutation<&pairSecondWrite>},
    IntrinsicBinding{IntrinsicId::ARRAY_INDEX_READ, &indexRead<ValueKind::Array>},
    IntrinsicBinding{IntrinsicId::ARRAY_INDEX_WRITE, &observedMutation<&indexWrite<ValueKind::Array>>, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::LIST_INDEX_READ, &indexRead<ValueKind::List>},
    IntrinsicBinding{IntrinsicId::LIST_INDEX_WRITE, &observedMutation<&indexWrite<ValueKind::List>>, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::MAP_INDEX_READ, &mapIndexRead, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::MAP_INDEX_WRITE, &observedMutation<&mapPut>, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::ARRAY_ITERATOR, &iterator<ValueKind::Array>},
    IntrinsicBinding{IntrinsicId::LIST_ITERATOR, &iterator<ValueKind::List>},
    IntrinsicBinding{IntrinsicId::MAP_ITERATOR, &iterator<ValueKind::Map>},
    IntrinsicBinding{IntrinsicId::SET_ITERATOR, &iterator<ValueKind::Set>},
    IntrinsicBinding{IntrinsicId::STACK_ITERATOR, &iterator<ValueKind::Stack>},
    IntrinsicBinding{IntrinsicId::QUEUE_ITERATOR, &iterator<ValueKind::Queue>},
    IntrinsicBinding{IntrinsicId::DEQUE_ITERATOR, &iterator<ValueKind::Deque>},
    IntrinsicBinding{IntrinsicId::RANGE_ITERATOR, &iterator<ValueKind::Range>},
    IntrinsicBinding{IntrinsicId::ITERATOR_HAS_NEXT, &iteratorHasNext},
    IntrinsicBinding{IntrinsicId::ITERATOR_NEXT, &iteratorNext},
};

}  // namespace

// Makes the table above known to the registry; a function without an entry there cannot be reached
// by an intrinsic id. A new operation that changes a collection or a pair belongs inside
// observedMutation like the present ones, so that listeners hear of the change. ArgumentUse::Read
// suits a function that only reads its arguments or makes its own copy of what it keeps.
void registerCollectionIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
