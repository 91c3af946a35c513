/*
 * Implements the guest list, deque, map and set over a storage that gives a view for reading and a
 * writable collection for changes. An iterator keeps hold of the collection it started on, while
 * write() may return a different object; remove() therefore either edits the walked collection or
 * finds the same element again in the copy. Structural changes raise modCount, which iterators
 * compare with the count they expect, whereas replacing a value in place leaves it alone. Maps and
 * sets probe their tables with the same hash and equality helpers and share one iterator base.
 */
#include "truffle/state/runtime_collections.hpp"

#include <cstring>
#include <string>

#include "base/failure.hpp"
#include "truffle/state/concurrent_modification_error.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::RuntimeCollections {

namespace {

[[noreturn]] void noSuchElement() { throw base::NotFoundError(); }

// Keys are mostly strings: their cached hash, and their units compared once
// the hashes agree, without the general walk.
std::int32_t keyHash(const Value& key) {
    // The table compares cached hashes before keys, so every lookup and insertion of maps and sets
    // has to take its hash from here; a hash from elsewhere could miss an entry that is present.
    return key.kind() == RuntimeValues::ValueKind::String ? key.as<RuntimeValues::StringValue>().hash()
                                                          : RuntimeValues::hash(key);
}

template <typename Word>
bool sameWord(const char16_t* a, const char16_t* b) noexcept {
    Word left;
    Word right;
    // Copied with memcpy because a char16_t pointer need not be aligned for Word, and reading the
    // text through a Word pointer would break the aliasing rules.
    std::memcpy(&left, a, sizeof(Word));
    std::memcpy(&right, b, sizeof(Word));
    return left == right;
}

// Whether two texts of `count` units each hold the same units. Keys are
// mostly short (a word, a name): up to eight units take two loads of each
// side, overlapping where the count is not a power of two, instead of a
// call of the block compare or a loop over the units.
bool sameUnits(const char16_t* a, const char16_t* b, std::size_t count) noexcept {
    // Eight units is the most that two loads of four units can cover.
    if (count > 8) {
        return std::memcmp(a, b, count * sizeof(char16_t)) == 0;
    }
    // With 6 units the loads cover 0 to 3 and 2 to 5, so units 2 and 3 are compared twice; with 8
    // they meet without overlap.
    if (count >= 4) {
        return sameWord<std::uint64_t>(a, b) && sameWord<std::uint64_t>(a + count - 4, b + count - 4);
    }
    // Here the count is 2 or 3; for 3 the loads cover units 0 to 1 and 1 to 2.
    if (count >= 2) {
        return sameWord<std::uint32_t>(a, b) && sameWord<std::uint32_t>(a + count - 2, b + count - 2);
    }
    // For a count of zero neither pointer is read.
    return count == 0 || *a == *b;
}

// Inline in every probe: the string case is a few instructions, a call as many again.
[[gnu::always_inline]] inline bool equalKeys(const Value& left, const Value& right) {
    if (left.kind() == RuntimeValues::ValueKind::String && right.kind() == RuntimeValues::ValueKind::String) {
        const std::u16string& a = left.as<RuntimeValues::StringValue>().text();
        const std::u16string& b = right.as<RuntimeValues::StringValue>().text();
        // The sizes must agree first: sameUnits takes a single count for both sides and would read
        // past the end of the shorter text.
        return a.size() == b.size() && sameUnits(a.data(), b.data(), a.size());
    }
    return RuntimeValues::equal(left, right);
}

}  // namespace

void ListFunctions::apply(ValueList& stored, const ValueList& copy) {
    // Overwrites the shared prefix, then adjusts the tail. With 5 stored and 3 copied elements,
    // three are set and the rest is cut; with 3 stored and 5 copied, indexes 3 and 4 are appended.
    const std::size_t common = std::min(stored.elements.size(), copy.elements.size());
    for (std::size_t index = 0; index < common; ++index) {
        stored.elements.set(index, copy.elements[index]);
    }
    // Equal lengths leave modCount as it was, in line with set(), where replacing an element is no
    // structural change.
    if (stored.elements.size() != copy.elements.size()) {
        stored.elements.truncate(copy.elements.size());
        for (std::size_t index = common; index < copy.elements.size(); ++index) {
            stored.elements.push_back(copy.elements[index]);
        }
        ++stored.modCount;
    }
}

void DequeFunctions::apply(ValueDeque& stored, const ValueDeque& copy) {
    stored.elements = copy.elements;
    // Counts on from the stored deque's own number, not the copy's, and does so even when the
    // contents are equal.
    ++stored.modCount;
}

void throwConcurrentModification() {
    throw ConcurrentModificationError(std::string("collection was modified during iteration"));
}

void throwIllegalState() { throw base::StateError(); }

void throwOutOfBounds(std::size_t index, std::size_t length) {
    throw base::IndexError("Index " + std::to_string(index) + " out of bounds for length " + std::to_string(length));
}

// ---- list

StatefulList::Iterator StatefulList::iterator() { return Iterator(*this, storage_.owner(), storage_.viewHolder()); }

void StatefulList::add(Value element) {
    ValueList& list = storage_.write();
    list.elements.push_back(std::move(element));
    ++list.modCount;
}

void StatefulList::add(std::size_t index, Value element) {
    ValueList& list = storage_.write();
    // An index equal to the size is allowed and inserts at the end; set and remove need an
    // existing element and so reject it.
    if (index > list.elements.size()) {
        throwOutOfBounds(index, list.elements.size());
    }
    list.elements.insert(index, std::move(element));
    ++list.modCount;
}

Value StatefulList::set(std::size_t index, Value element) {
    ValueList& list = storage_.write();
    if (index >= list.elements.size()) {
        throwOutOfBounds(index, list.elements.size());
    }
    // Returns the value that was replaced. modCount stays, so running iterators are not ended.
    return list.elements.set(index, std::move(element));
}

Value StatefulList::remove(std::size_t index) {
    ValueList& list = storage_.write();
    if (index >= list.elements.size()) {
        throwOutOfBounds(index, list.elements.size());
    }
    Value removed = list.elements.erase(index);
    ++list.modCount;
    return removed;
}

void StatefulList::clear() {
    ValueList& list = storage_.write();
    list.elements.clear();
    ++list.modCount;
}

const Value& StatefulList::Iterator::next() {
    // Checked before the end test, so a list changed during the walk is reported as modified and
    // not as exhausted.
    checkForComodification();
    if (cursor_ >= iterated_->elements.size()) {
        noSuchElement();
    }
    // position_ counts along with cursor_, but is what remove() uses to find the element in a
    // copy, where cursor_ does not apply.
    ++position_;
    canRemove_ = true;
    return iterated_->elements[cursor_++];
}

void StatefulList::Iterator::remove() {
    requireRemovable();
    ValueList& written = list_->storage_.write();
    // The walked list itself is written. After next() returned index 2, cursor_ is 3; the erase
    // moves the following element down to 2, so cursor_ goes back to 2 and nothing is skipped.
    if (&written == iterated_.get()) {
        checkForComodification();
        const std::size_t last = cursor_ - 1;
        static_cast<void>(written.elements.erase(last));
        ++written.modCount;
        // Takes over the new count, or the iterator's own removal would look like a foreign change
        // at the following next().
        expectedModCount_ = modCountOf(written);
        cursor_ = last;
        --position_;
    } else {
        // The walked list stays whole, so each earlier removal shifts the copy by one. For A, B,
        // C, D: B is removed at 1 - 0 = 1, then C, at position 2 of the walk, at 2 - 1 = 1 in the
        // copy A, C, D.
        const auto index = static_cast<std::size_t>(position_) - removed_;
        if (index >= written.elements.size()) {
            throwOutOfBounds(index, written.elements.size());
        }
        static_cast<void>(written.elements.erase(index));
        ++written.modCount;
        ++removed_;
    }
    // Another next() is needed before the next removal.
    canRemove_ = false;
}

// ---- deque

Value StatefulDeque::peekLast() const {
    const std::deque<Value>& elements = storage_.view().elements;
    // An empty value stands for an empty deque, which is why addLast and push refuse empty
    // elements.
    return elements.empty() ? Value() : elements.back();
}

Value StatefulDeque::peekFirst() const {
    const std::deque<Value>& elements = storage_.view().elements;
    return elements.empty() ? Value() : elements.front();
}

StatefulDeque::Iterator StatefulDeque::iterator() {
    return Iterator(*this, storage_.owner(), storage_.viewHolder(), false);
}

StatefulDeque::Iterator StatefulDeque::descendingIterator() {
    return Iterator(*this, storage_.owner(), storage_.viewHolder(), true);
}

void StatefulDeque::addLast(Value element) {
    // Refused before write() is called, so a rejected element does not touch the storage.
    if (element.isEmpty()) {
        throw base::MissingValueError();
    }
    ValueDeque& deque = storage_.write();
    deque.elements.push_back(std::move(element));
    ++deque.modCount;
}

void StatefulDeque::push(Value element) {
    if (element.isEmpty()) {
        throw base::MissingValueError();
    }
    ValueDeque& deque = storage_.write();
    deque.elements.push_front(std::move(element));
    ++deque.modCount;
}

Value StatefulDeque::pollFirst() {
    ValueDeque& deque = storage_.write();
    // An empty deque gives an empty value and keeps its modCount.
    if (deque.elements.empty()) {
        return {};
    }
    // Moved out first, since pop_front destroys the element.
    Value head = std::move(deque.elements.front());
    deque.elements.pop_front();
    ++deque.modCount;
    return head;
}

bool StatefulDeque::remove(const Value& element) {
    ValueDeque& deque = storage_.write();
    for (auto it = deque.elements.begin(); it != deque.elements.end(); ++it) {
        if (RuntimeValues::equal(element, *it)) {
            // Only the first match from the front goes. Erasing invalidates the loop's iterator,
            // so the method has to return without advancing it.
            deque.elements.erase(it);
            ++deque.modCount;
            return true;
        }
    }
    return false;
}

void StatefulDeque::clear() {
    ValueDeque& deque = storage_.write();
    deque.elements.clear();
    ++deque.modCount;
}

// The initializers read iterated_, set by the base, because the parameter has been moved from by
// then. For an empty deque walked backwards, size() - 1 wraps to the largest size_t, but
// remaining_ is 0 and next() throws before using it.
StatefulDeque::Iterator::Iterator(StatefulDeque& deque, const HeapObject& owner,
                                  std::shared_ptr<const ValueDeque> iterated, bool descending)
    : IteratedView(owner, std::move(iterated)),
      deque_(&deque),
      descending_(descending),
      cursor_(descending ? iterated_->elements.size() - 1 : 0),
      remaining_(iterated_->elements.size()) {}

const Value& StatefulDeque::Iterator::next() {
    checkForComodification();
    // The end is told by remaining_, not by cursor_: a backward walk over 3 elements visits 2, 1,
    // 0 and then cursor_ wraps around.
    if (remaining_ == 0) {
        noSuchElement();
    }
    lastIndex_ = cursor_;
    cursor_ = descending_ ? cursor_ - 1 : cursor_ + 1;
    --remaining_;
    ++position_;
    canRemove_ = true;
    return iterated_->elements[lastIndex_];
}

void StatefulDeque::Iterator::remove() {
    requireRemovable();
    ValueDeque& written = deque_->storage_.write();
    if (&written == iterated_.get()) {
        checkForComodification();
        written.elements.erase(written.elements.begin() + static_cast<std::ptrdiff_t>(lastIndex_));
        ++written.modCount;
        expectedModCount_ = modCountOf(written);
        // Going forward, the elements behind the erased one move down, so cursor_ returns to its
        // index. Going backward, cursor_ already points below it, at elements that keep their
        // index.
        if (!descending_) {
            cursor_ = lastIndex_;
        }
        --position_;
    } else {
        // The same element of the copy: position - removed + 1 steps of a new
        // iterator in the same direction.
        const auto steps = static_cast<std::size_t>(position_) - removed_;
        // Also keeps the subtraction below from wrapping.
        if (steps >= written.elements.size()) {
            noSuchElement();
        }
        // Backwards over A, B, C, D, removing after D and C were returned gives steps 1 and index
        // 4 - 1 - 1 = 2, which is C.
        const std::size_t index = descending_ ? written.elements.size() - 1 - steps : steps;
        written.elements.erase(written.elements.begin() + static_cast<std::ptrdiff_t>(index));
        ++written.modCount;
        ++removed_;
    }
    canRemove_ = false;
}

// ---- map

const Value* StatefulMap::get(const Value& key) const {
    const ValueMap& table = storage_.view();
    const std::ptrdiff_t position = table.find(key, keyHash(key), equalKeys);
    // A null pointer means the key is absent, which a caller can tell from a key mapped to an
    // empty value. The pointer leads into the table and must not be kept across changes.
    return position == ValueMap::absent ? nullptr : &table.at(static_cast<std::size_t>(position)).value;
}

StatefulMap::Iterator StatefulMap::iterator() { return Iterator(*this, storage_.owner(), storage_.viewHolder()); }

template <typename OwnKey>
Value StatefulMap::putWith(const Value& key, Value value, OwnKey&& own) {
    const std::int32_t hash = keyHash(key);
    ValueMap& table = storage_.write();
    const std::ptrdiff_t position = table.find(key, hash, equalKeys);
    if (position != ValueMap::absent) {
        Value& slot = table.at(static_cast<std::size_t>(position)).value;
        // The swap leaves the old value in value, to be returned. The stored key, its place in the
        // order and modCount stay as they are.
        std::swap(slot, value);
        return value;
    }
    // own() is called only here, once the key is known to be absent, so a key that is already
    // stored is neither moved from nor copied.
    table.append(own(), hash).value = std::move(value);
    return {};
}

Value StatefulMap::put(Value key, Value value) {
    // The probe reads key by reference, so the move has to wait until own() runs after the search.
    return putWith(key, std::move(value), [&key] { return std::move(key); });
}

Value StatefulMap::put(const Value& key, Value value, Value (*own)(const Value&)) {
    return putWith(key, std::move(value), [&key, own] { return own(key); });
}

Value StatefulMap::remove(const Value& key) {
    const std::int32_t hash = keyHash(key);
    ValueMap& table = storage_.write();
    const std::ptrdiff_t position = table.find(key, hash, equalKeys);
    if (position == ValueMap::absent) {
        return {};
    }
    // Taken before erase, which resets the whole entry.
    Value removed = std::move(table.at(static_cast<std::size_t>(position)).value);
    table.erase(static_cast<std::size_t>(position));
    return removed;
}

void StatefulMap::clear() { storage_.write().clear(); }

template <typename Table>
std::size_t TableIteratedView<Table>::advance() {
    this->checkForComodification();
    const std::size_t position = this->iterated_->nextLive(cursor_);
    if (position >= this->iterated_->end()) {
        noSuchElement();
    }
    lastPosition_ = position;
    cursor_ = position + 1;
    // The key is kept beside the position because positions hold only for the walked table; in a
    // copy the entry is looked up by key.
    lastKey_ = this->iterated_->at(position).key;
    this->canRemove_ = true;
    return position;
}

template <typename Table>
void TableIteratedView<Table>::removeLast(Table& written) {
    this->requireRemovable();
    if (&written == this->iterated_.get()) {
        this->checkForComodification();
        // Erasing leaves a dead slot and moves no other entry, so cursor_ needs no correction,
        // unlike in the list.
        written.erase(lastPosition_);
        this->expectedModCount_ = modCountOf(written);
    } else if (const std::ptrdiff_t position = written.find(lastKey_, keyHash(lastKey_), equalKeys);
               position != Table::absent) {
        written.erase(static_cast<std::size_t>(position));
    }
    // Reset so that the iterator does not keep the removed key alive.
    lastKey_ = Value();
    this->canRemove_ = false;
}

// The member templates are defined in this source file, so they are instantiated here for both
// table types.
template class TableIteratedView<ValueMap>;
template class TableIteratedView<ValueSet>;

MapEntry StatefulMap::Iterator::next() {
    advance();
    return MapEntry(*owner_, *map_, lastKey());
}

Value MapEntry::getValue() const {
    // Looked up on each call, so the entry shows the map's present value, and an empty one once
    // the key is gone.
    const Value* value = map_->get(key_);
    return value == nullptr ? Value() : *value;
}

// Goes through put, so a key removed in the meantime is added again, at the end of the order.
Value MapEntry::setValue(Value value) { return map_->put(key_, std::move(value)); }

bool MapEntry::operator==(const MapEntry& other) const {
    return RuntimeValues::equal(key_, other.key_) && RuntimeValues::equal(getValue(), other.getValue());
}

// Combines the same two parts that operator== compares, so equal entries get equal hashes.
std::int32_t MapEntry::hashCode() const { return RuntimeValues::hash(key_) ^ RuntimeValues::hash(getValue()); }

std::vector<std::pair<Value, Value>> entries(const StatefulMap& map) {
    const ValueMap& table = map.table();
    std::vector<std::pair<Value, Value>> result;
    result.reserve(table.size());
    // Steps over dead slots: with position 1 of three erased, positions 0 and 2 are copied, in
    // insertion order.
    for (std::size_t position = table.nextLive(0); position < table.end(); position = table.nextLive(position + 1)) {
        result.emplace_back(table.at(position).key, table.at(position).value);
    }
    return result;
}

// ---- set

bool StatefulSet::contains(const Value& element) const {
    return storage_.view().find(element, keyHash(element), equalKeys) != ValueSet::absent;
}

StatefulSet::Iterator StatefulSet::iterator() { return Iterator(*this, storage_.owner(), storage_.viewHolder()); }

bool StatefulSet::add(Value element) {
    // Computed before the element is moved into the table. An element already present stays as
    // stored, and modCount does not change.
    const std::int32_t elementHash = keyHash(element);
    ValueSet& table = storage_.write();
    if (table.find(element, elementHash, equalKeys) != ValueSet::absent) {
        return false;
    }
    table.append(std::move(element), elementHash);
    return true;
}

bool StatefulSet::remove(const Value& element) {
    const std::int32_t elementHash = keyHash(element);
    ValueSet& table = storage_.write();
    const std::ptrdiff_t position = table.find(element, elementHash, equalKeys);
    if (position == ValueSet::absent) {
        return false;
    }
    table.erase(static_cast<std::size_t>(position));
    return true;
}

void StatefulSet::clear() { storage_.write().clear(); }

// The reference leads into the walked table, so a removal in place resets the value behind it;
// copy it first if it is needed after remove().
const Value& StatefulSet::Iterator::next() { return iterated_->at(advance()).key; }

}  // namespace vesk::truffle::RuntimeCollections
