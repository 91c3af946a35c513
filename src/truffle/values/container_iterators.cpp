/*
 * Picks a native iterator by the kind of the container value and pairs it with the run-time type
 * of what it yields. Lists, sets and deque-backed containers share one template over their
 * collection's own iterator, maps get an adapter that builds pairs, and ranges supply their own
 * iterator. Element types come from the container's type arguments, except for ranges, which
 * always yield integers.
 */
#include "truffle/values/container_iterators.hpp"

#include <string>

#include "base/failure.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/range_value.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// Yields the elements of a stateful collection's iterator.
template <typename Collection>
class ElementIterator final : public HostIterator {
public:
    // `collection` must belong to `container`: the iterator reads it by reference, and only the
    // stored value keeps it from being freed.
    ElementIterator(Value container, Collection& collection)
        : container_(std::move(container)), iterator_(collection.iterator()) {}

    [[nodiscard]] bool hasNext() override { return iterator_.hasNext(); }
    [[nodiscard]] Value next() override { return iterator_.next(); }

private:
    Value container_;  // keeps the collection alive
    typename Collection::Iterator iterator_;
};

// Yields a map's entries as pairs of the key and the value it holds now.
class EntryIterator final : public HostIterator {
public:
    // Members are initialised in declaration order, so `map_` has to stay declared before
    // `iterator_`, which is opened from the stored value and not from the moved-from parameter.
    EntryIterator(Value map, RuntimeType pairType)
        : map_(std::move(map)), iterator_(map_.as<MapValue>().map().iterator()), pairType_(pairType) {}

    [[nodiscard]] bool hasNext() override { return iterator_.hasNext(); }
    [[nodiscard]] Value next() override {
        const RuntimeCollections::MapEntry entry = iterator_.next();
        // A fresh pair is made at each step, so pairs handed out earlier are not changed by later
        // ones.
        return PairValue::make(pairType_, entry.getKey(), entry.getValue());
    }

private:
    Value map_;
    RuntimeCollections::StatefulMap::Iterator iterator_;
    RuntimeType pairType_;
};

// Callers index the result without a check of their own, so `needed` must cover the highest index
// they use: 1 for elements, 2 for a map's key and value.
const std::vector<core::CoreTypePtr>& typeArguments(RuntimeType type, std::size_t needed) {
    if (type->is<core::CoreType::Declared>()) {
        const auto& arguments = type->as<core::CoreType::Declared>().arguments();
        if (arguments.size() >= needed) {
            return arguments;
        }
    }
    throw base::StateError(std::string("runtime container type has no element type"));
}

RuntimeType elementType(RuntimeType containerType) { return RuntimeType::of(typeArguments(containerType, 1)[0]); }

template <typename Collection>
Ref<NativeIteratorValue> overElements(const Value& container, Collection& collection) {
    return NativeIteratorValue::make(elementType(container.as<ContainerValue>().type()),
                                     std::make_unique<ElementIterator<Collection>>(container, collection));
}

}  // namespace

namespace {

struct IteratorOf : ValueVisitor<IteratorOf, Ref<NativeIteratorValue>> {
    // The fallback for kinds without a visit function of their own below.
    [[noreturn]] static Ref<NativeIteratorValue> visitValue(const Value&) {
        throw base::StateError(std::string("value is not iterable"));
    }
    static Ref<NativeIteratorValue> visitSequence(const Value& iterable) {
        return overElements(iterable, iterable.as<ListBackedValue>().list());
    }
    static Ref<NativeIteratorValue> visitSet(const Value& iterable) {
        return overElements(iterable, iterable.as<SetValue>().set());
    }
    static Ref<NativeIteratorValue> visitDequeBacked(const Value& iterable) {
        return overElements(iterable, iterable.as<DequeBackedContainer>().deque());
    }
    static Ref<NativeIteratorValue> visitMap(const Value& iterable) {
        // Fetched before any iterator exists, so a map type lacking its key or value type fails
        // here and not in the middle of an iteration.
        const auto& arguments = typeArguments(iterable.as<MapValue>().type(), 2);
        const RuntimeType pairType =
            RuntimeTypes::builtin("std.core.Pair", {arguments[0], arguments[1]}, core::CoreValueCategory::VALUE,
                                  core::CoreNullability::NON_NULL);
        // One pair type serves twice: as the element type the iterator reports and as the type of
        // each pair it makes, so the two cannot disagree.
        return NativeIteratorValue::make(pairType, std::make_unique<EntryIterator>(iterable, pairType));
    }
    static Ref<NativeIteratorValue> visitRange(const Value& iterable) {
        return NativeIteratorValue::make(RuntimeTypes::integerType(), iterable.as<RangeValue>().iterator());
    }
};

}  // namespace

Ref<NativeIteratorValue> nativeIteratorOf(const Value& iterable) { return IteratorOf().visit(iterable); }

}  // namespace vesk::truffle::RuntimeValues
