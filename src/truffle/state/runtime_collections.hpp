#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "truffle/state/ordered_table.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/state/storage.hpp"
#include "truffle/values/reference_tracer.hpp"
#include "truffle/values/value.hpp"
#include "truffle/values/value_array.hpp"

// The host collections behind guest lists, arrays, maps, sets, stacks, queues
// and deques. Each keeps its contents in one Storage, so every read goes
// through the thread's state view and every write through its state write.
// References returned by reads are valid until the next operation on the
// collection.
namespace vesk::truffle::RuntimeCollections {

using RuntimeValues::HeapObject;
using RuntimeValues::Ref;
using RuntimeValues::Value;

// The backing array list: elements plus a count of structural changes.
struct ValueList {
    RuntimeValues::ValueArray elements;
    std::uint64_t modCount = 0;
};

// The backing array deque, head first.
struct ValueDeque {
    std::deque<Value> elements;
    std::uint64_t modCount = 0;
};

using ValueMap = OrderedValueTable<true>;
using ValueSet = OrderedValueTable<false>;

struct ListFunctions {
    [[nodiscard]] static ValueList copy(const ValueList& source) { return ValueList{source.elements, 0}; }
    // Element-wise: an unchanged prefix costs one store per element.
    static void apply(ValueList& stored, const ValueList& copy);
    static void trace(const ValueList& stored, RuntimeValues::ReferenceTracer& tracer) { tracer(stored.elements); }
    static void clear(ValueList& stored) noexcept { stored.elements.clear(); }
};

// Maps and sets: the keys (and values) of the live entries.
template <bool Mapped>
struct TableFunctions {
    using Table = OrderedValueTable<Mapped>;
    [[nodiscard]] static Table copy(const Table& source) { return source; }
    static void apply(Table& stored, const Table& copy) { stored.assign(copy); }
    static void trace(const Table& stored, RuntimeValues::ReferenceTracer& tracer) {
        for (std::size_t position = stored.nextLive(0); position < stored.end();
             position = stored.nextLive(position + 1)) {
            tracer(stored.at(position).key);
            if constexpr (Mapped) {
                tracer(stored.at(position).value);
            }
        }
    }
    static void clear(Table& stored) noexcept { stored.clear(); }
};

using MapFunctions = TableFunctions<true>;
using SetFunctions = TableFunctions<false>;

struct DequeFunctions {
    [[nodiscard]] static ValueDeque copy(const ValueDeque& source) { return ValueDeque{source.elements, 0}; }
    static void apply(ValueDeque& stored, const ValueDeque& copy);
    static void trace(const ValueDeque& stored, RuntimeValues::ReferenceTracer& tracer) {
        for (const Value& element : stored.elements) {
            tracer(element);
        }
    }
    static void clear(ValueDeque& stored) noexcept { stored.elements.clear(); }
};

// The failures of the backing collections, out of line.
[[noreturn]] void throwConcurrentModification();
// "Index 3 out of bounds for length 3".
[[noreturn]] void throwOutOfBounds(std::size_t index, std::size_t length);
// The iterator removal without a preceding next (no message).
[[noreturn]] void throwIllegalState();

// The structural-change count of a backing collection.
[[nodiscard]] inline std::uint64_t modCountOf(const ValueList& list) noexcept { return list.modCount; }
[[nodiscard]] inline std::uint64_t modCountOf(const ValueDeque& deque) noexcept { return deque.modCount; }
template <bool Mapped>
[[nodiscard]] std::uint64_t modCountOf(const OrderedValueTable<Mapped>& table) noexcept {
    return table.modCount();
}

// Shared state of the fail-fast iterators: the collection that was the state
// view when the iterator was made (kept alive with its owner), and the removal
// bookkeeping that carries removals into a transaction's later copy.
template <typename Backing>
class IteratedView {
protected:
    IteratedView(const HeapObject& owner, std::shared_ptr<const Backing> iterated)
        : owner_(&owner), iterated_(std::move(iterated)), expectedModCount_(modCountOf(*iterated_)) {}

    // The concurrent-modification failure when the iterated collection changed
    // other than through this iterator.
    void checkForComodification() const {
        if (modCountOf(*iterated_) != expectedModCount_) {
            throwConcurrentModification();
        }
    }
    // The illegal-state failure (no message) without a `next` since the last removal.
    void requireRemovable() const {
        if (!canRemove_) {
            throwIllegalState();
        }
    }

    Ref<const HeapObject> owner_;
    std::shared_ptr<const Backing> iterated_;
    std::uint64_t expectedModCount_;
    bool canRemove_ = false;
};

// Shared by the map and set iterators: both walk an insertion-ordered hash
// table by live position, and remove the last key either by position in the
// iterated table or, when a transaction has copied the table since, by key in
// the copy.
template <typename Table>
class TableIteratedView : protected IteratedView<Table> {
protected:
    using IteratedView<Table>::IteratedView;

    [[nodiscard]] bool hasNextPosition() const noexcept {
        return this->iterated_->nextLive(cursor_) < this->iterated_->end();
    }
    // The position of the next live entry, remembered for removal.
    std::size_t advance();
    // Removes the last key from `written`, the table's current write view.
    void removeLast(Table& written);

    [[nodiscard]] const Value& lastKey() const noexcept { return lastKey_; }

private:
    std::size_t cursor_ = 0;
    std::size_t lastPosition_ = 0;
    Value lastKey_;
};

class StatefulList {
public:
    class Iterator;

    StatefulList(const HeapObject& owner, RuntimeValues::ValueArray elements)
        : storage_(owner, ValueList{std::move(elements), 0}) {}

    [[nodiscard]] const Value& get(std::size_t index) const {
        const RuntimeValues::ValueArray& elements = storage_.view().elements;
        if (index >= elements.size()) [[unlikely]] {
            throwOutOfBounds(index, elements.size());
        }
        return elements[index];
    }
    [[nodiscard]] std::size_t size() const { return storage_.view().elements.size(); }
    [[nodiscard]] Iterator iterator();

    void add(Value element);
    void add(std::size_t index, Value element);
    // Returns the element that was at `index`.
    Value set(std::size_t index, Value element);
    // The element store that needs nothing `set` does: a plain value over a
    // plain element inside the bounds, outside a state transaction (the
    // stored list is then the one every view reads). Whether it stored; the
    // caller tests for observers and sends every other store through `set`.
    [[nodiscard, gnu::always_inline]] bool storePlain(std::size_t index, const Value& element) noexcept {
        if (RuntimeStateTransaction::current() != nullptr) {
            return false;
        }
        RuntimeValues::ValueArray& elements = storage_.storedOutsideTransaction().elements;
        return index < elements.size() && elements.storePlain(index, element);
    }
    Value remove(std::size_t index);
    void clear();

    // The current view, for whole-list reads (equality, hashing, copying).
    [[nodiscard]] const RuntimeValues::ValueArray& elements() const { return storage_.view().elements; }

    // The stored contents' guest values, for the cycle collector.
    void traceReferences(RuntimeValues::ReferenceTracer& tracer) const { storage_.traceStored(tracer); }
    void clearReferences() noexcept { storage_.clearStored(); }

private:
    friend class Iterator;
    Storage<ValueList, ListFunctions> storage_;
};

class StatefulList::Iterator : IteratedView<ValueList> {
public:
    Iterator(StatefulList& list, const HeapObject& owner, std::shared_ptr<const ValueList> iterated)
        : IteratedView(owner, std::move(iterated)), list_(&list) {}

    [[nodiscard]] bool hasNext() const noexcept { return cursor_ != iterated_->elements.size(); }
    [[nodiscard]] const Value& next();
    void remove();

private:
    StatefulList* list_;
    std::size_t cursor_ = 0;
    std::ptrdiff_t position_ = -1;
    std::size_t removed_ = 0;
};

class StatefulDeque {
public:
    class Iterator;

    StatefulDeque(const HeapObject& owner, std::deque<Value> elements)
        : storage_(owner, ValueDeque{std::move(elements), 0}) {}

    [[nodiscard]] std::size_t size() const { return storage_.view().elements.size(); }
    // The tail, or the empty reference when empty.
    [[nodiscard]] Value peekLast() const;
    // The head, or the empty reference when empty.
    [[nodiscard]] Value peekFirst() const;
    [[nodiscard]] Iterator iterator();
    [[nodiscard]] Iterator descendingIterator();

    // Tail insertion (add, addLast, offer); the empty reference is refused.
    void addLast(Value element);
    // Head insertion: the top of a stack.
    void push(Value element);
    // Takes the head; the empty reference when empty (poll, pollFirst).
    Value pollFirst();
    // Removes the first element equal (guest equality) to `element`.
    bool remove(const Value& element);
    void clear();

    [[nodiscard]] const std::deque<Value>& elements() const { return storage_.view().elements; }

    // The stored contents' guest values, for the cycle collector.
    void traceReferences(RuntimeValues::ReferenceTracer& tracer) const { storage_.traceStored(tracer); }
    void clearReferences() noexcept { storage_.clearStored(); }

private:
    friend class Iterator;
    Storage<ValueDeque, DequeFunctions> storage_;
};

class StatefulDeque::Iterator : IteratedView<ValueDeque> {
public:
    Iterator(StatefulDeque& deque, const HeapObject& owner, std::shared_ptr<const ValueDeque> iterated,
             bool descending);

    [[nodiscard]] bool hasNext() const noexcept { return remaining_ != 0; }
    [[nodiscard]] const Value& next();
    void remove();

private:
    StatefulDeque* deque_;
    bool descending_;
    std::size_t cursor_;  // index of the next element to return
    std::size_t remaining_;
    std::size_t lastIndex_ = 0;
    std::ptrdiff_t position_ = -1;
    std::size_t removed_ = 0;
};

class StatefulMap;

// A live map entry: its key is fixed, its value is read again from the map on
// every getValue.
class MapEntry {
public:
    MapEntry(const HeapObject& owner, StatefulMap& map, Value key) : owner_(&owner), map_(&map), key_(std::move(key)) {}

    [[nodiscard]] const Value& getKey() const noexcept { return key_; }
    // The current value; the empty reference once the key is gone.
    [[nodiscard]] Value getValue() const;
    // Stores through the map's put; returns its result.
    Value setValue(Value value);

    [[nodiscard]] bool operator==(const MapEntry& other) const;
    [[nodiscard]] std::int32_t hashCode() const;

private:
    Ref<const HeapObject> owner_;
    StatefulMap* map_;
    Value key_;
};

class StatefulMap {
public:
    class Iterator;

    StatefulMap(const HeapObject& owner, ValueMap entries) : storage_(owner, std::move(entries)) {}

    // The stored value, or null when absent.
    [[nodiscard]] const Value* get(const Value& key) const;
    [[nodiscard]] bool containsKey(const Value& key) const { return get(key) != nullptr; }
    [[nodiscard]] std::size_t size() const { return storage_.view().size(); }
    [[nodiscard]] Iterator iterator();

    // Replaces the value of an equal key in place (keeping its position and
    // first key) or appends; returns the previous value or the empty reference.
    Value put(Value key, Value value);
    // As put, with a key the map does not own: `own` makes the one it keeps,
    // only when the key is new.
    Value put(const Value& key, Value value, Value (*own)(const Value&));
    // Returns the removed value or the empty reference.
    Value remove(const Value& key);
    void clear();

    [[nodiscard]] const ValueMap& table() const { return storage_.view(); }

    // The stored contents' guest values, for the cycle collector.
    void traceReferences(RuntimeValues::ReferenceTracer& tracer) const { storage_.traceStored(tracer); }
    void clearReferences() noexcept { storage_.clearStored(); }

private:
    friend class Iterator;
    friend class MapEntry;

    template <typename OwnKey>
    Value putWith(const Value& key, Value value, OwnKey&& own);

    Storage<ValueMap, MapFunctions> storage_;
};

class StatefulMap::Iterator : TableIteratedView<ValueMap> {
public:
    Iterator(StatefulMap& map, const HeapObject& owner, std::shared_ptr<const ValueMap> iterated)
        : TableIteratedView(owner, std::move(iterated)), map_(&map) {}

    [[nodiscard]] bool hasNext() const noexcept { return hasNextPosition(); }
    [[nodiscard]] MapEntry next();
    void remove() { removeLast(map_->storage_.write()); }

private:
    StatefulMap* map_;
};

class StatefulSet {
public:
    class Iterator;

    StatefulSet(const HeapObject& owner, ValueSet elements) : storage_(owner, std::move(elements)) {}

    [[nodiscard]] bool contains(const Value& element) const;
    [[nodiscard]] std::size_t size() const { return storage_.view().size(); }
    [[nodiscard]] Iterator iterator();

    // True when no equal element was present.
    bool add(Value element);
    bool remove(const Value& element);
    void clear();

    [[nodiscard]] const ValueSet& table() const { return storage_.view(); }

    // The stored contents' guest values, for the cycle collector.
    void traceReferences(RuntimeValues::ReferenceTracer& tracer) const { storage_.traceStored(tracer); }
    void clearReferences() noexcept { storage_.clearStored(); }

private:
    friend class Iterator;
    Storage<ValueSet, SetFunctions> storage_;
};

class StatefulSet::Iterator : TableIteratedView<ValueSet> {
public:
    Iterator(StatefulSet& set, const HeapObject& owner, std::shared_ptr<const ValueSet> iterated)
        : TableIteratedView(owner, std::move(iterated)), set_(&set) {}

    [[nodiscard]] bool hasNext() const noexcept { return hasNextPosition(); }
    [[nodiscard]] const Value& next();
    void remove() { removeLast(set_->storage_.write()); }

private:
    StatefulSet* set_;
};

// The map's state view as an immutable snapshot of (key, value) pairs.
[[nodiscard]] std::vector<std::pair<Value, Value>> entries(const StatefulMap& map);

}  // namespace vesk::truffle::RuntimeCollections
