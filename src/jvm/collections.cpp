/*
 * Builds the class descriptors of the host's collection interfaces and lists, and implements the
 * shared behaviour of lists on top of positional primitives. AbstractList derives search,
 * equality, hash and text from a vector taken through elements(), while its iterator walks the
 * live list through size, get and removeAt. ArrayList overrides the primitives under its mutex,
 * and ImmutableList wraps a vector fixed at construction. The length-change counter links the two
 * sides: ArrayList raises it after each insertion, removal or clear, and an open iterator compares
 * it with the count it remembers before stepping or removing.
 */
#include "jvm/collections.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {
namespace {

// Accepts 0 to length - 1, so an empty list has no valid index. The sign is tested first because a
// negative index cast to size_t would become a huge number. ArrayList calls this with its lock
// held, so the length stays true until the element is reached.
void checkIndex(std::int32_t index, std::size_t length) {
    if (index < 0 || static_cast<std::size_t>(index) >= length) {
        throw indexFailure(index, static_cast<std::int64_t>(length));
    }
}

[[noreturn]] void unsupported() { throw base::UnsupportedOperationError(); }

// Walks a list by position; a change of the list's length other than through
// this iterator fails the next step instead of skipping or repeating elements.
class ListIterator final : public Object, public Iterator {
public:
    // The count is read through list_, not the parameter, which has been moved from by then; this
    // relies on list_ being declared before expectedChanges_.
    explicit ListIterator(std::shared_ptr<AbstractList> list)
        : list_(std::move(list)), expectedChanges_(list_->lengthChanges()) {}

    [[nodiscard]] const Class& hostClass() const noexcept override { return *collectionClasses().listIterator; }

    // Compares with the current size and does not look at the change count, so a change made
    // elsewhere is reported by the following next or remove.
    bool hasNext() override { return cursor_ < list_->size(); }

    Ref next() override {
        checkUnchanged();
        if (cursor_ >= list_->size()) {
            throw base::NotFoundError(std::string("The iteration has no more elements"));
        }
        Ref value = list_->get(cursor_);
        // The position moves only after get succeeded, so a failing get leaves the iterator where
        // it was.
        last_ = cursor_++;
        return value;
    }

    void remove() override {
        if (last_ < 0) {
            throw base::StateError(std::string("Iterator remove needs a preceding next"));
        }
        checkUnchanged();
        // A list without removal support throws here, before the iterator's own state is touched.
        static_cast<void>(list_->removeAt(last_));
        // The elements after the removed one have shifted down by one. If next gave index 2, the
        // cursor stands at 3; after the removal the old element 3 is at index 2, so the cursor
        // goes back to 2.
        cursor_ = last_;
        // A second remove without another next must fail, since the element it would refer to is
        // gone.
        last_ = -1;
        // The removal raised the list's count itself; without taking the new count, the next step
        // would mistake it for an outside change.
        expectedChanges_ = list_->lengthChanges();
    }

private:
    // Compares counts instead of sizes: an add followed by a removal leaves the size as it was,
    // yet raises an ArrayList's count by two and is still noticed.
    void checkUnchanged() const {
        if (list_->lengthChanges() != expectedChanges_) {
            throw base::StateError(std::string("The list changed during its iteration"));
        }
    }

    // Shared ownership keeps the list alive for as long as the iterator is.
    const std::shared_ptr<AbstractList> list_;
    std::uint64_t expectedChanges_;
    std::int32_t cursor_ = 0;
    // Index of the element the last next gave, or -1 when there is nothing to remove.
    std::int32_t last_ = -1;
};

std::vector<Ref> elementsOf(const Collection* values) {
    return base::requirePresent(values, "collection")->elements();
}

}  // namespace

// Descriptors are made parents first, because each spec copies the pointers of its superclass and
// interfaces; using a field before its assignment would pass on a null parent. The local static
// makes concurrent first callers wait for one construction.
const CollectionClasses& collectionClasses() {
    static const CollectionClasses built = [] {
        const Library& lib = library();
        const auto make = [&lib](ClassSpec spec) { return Class::make(std::move(spec), lib.classClass); };
        const auto interfaceOf = [&make](const char* name, std::vector<std::shared_ptr<const Class>> parents) {
            return make({.binaryName = name, .kind = ClassKind::INTERFACE, .interfaces = std::move(parents)});
        };
        CollectionClasses c;
        c.iterable = interfaceOf("java.lang.Iterable", {});
        c.iterator = interfaceOf("java.util.Iterator", {});
        c.collection = interfaceOf("java.util.Collection", {c.iterable});
        c.sequencedCollection = interfaceOf("java.util.SequencedCollection", {c.collection});
        c.list = interfaceOf("java.util.List", {c.sequencedCollection});
        c.abstractCollection =
            make({.binaryName = "java.util.AbstractCollection", .superclass = lib.object, .interfaces = {c.collection}});
        c.abstractList =
            make({.binaryName = "java.util.AbstractList", .superclass = c.abstractCollection, .interfaces = {c.list}});
        c.arrayList = make({.binaryName = "java.util.ArrayList", .superclass = c.abstractList, .interfaces = {c.list}});
        // Names no interface of its own: it reaches List through the abstractList superclass.
        c.immutableList = make({.binaryName = "java.util.ImmutableCollections$ListN", .superclass = c.abstractList});
        c.listIterator =
            make({.binaryName = "java.util.AbstractList$Itr", .superclass = lib.object, .interfaces = {c.iterator}});
        return c;
    }();
    return built;
}

void Iterator::remove() { unsupported(); }

void Iterable::forEach(const std::shared_ptr<Consumer>& action) {
    Consumer& consumer = *base::requirePresent(action, "action");
    // Holds the iterator for the whole loop, as the reference below does not own it.
    const Ref walker = iterator();
    auto& each = dynamic_cast<Iterator&>(*walker);
    while (each.hasNext()) {
        consumer.accept(each.next());
    }
}

bool Collection::add(Ref) { unsupported(); }
bool Collection::remove(const Ref&) { unsupported(); }
void Collection::clear() { unsupported(); }

Ref AbstractList::set(std::int32_t, Ref) { unsupported(); }
void AbstractList::add(std::int32_t, Ref) { unsupported(); }
Ref AbstractList::removeAt(std::int32_t) { unsupported(); }

// Appending is an insertion at index size(), so a subclass that overrides only the positional add
// gets this too; the answer is true because duplicates are accepted.
bool AbstractList::add(Ref value) {
    add(size(), std::move(value));
    return true;
}

// Removes the first equal element only: removing a from [a, b, a] leaves [b, a].
bool AbstractList::remove(const Ref& value) {
    const std::int32_t index = indexOf(value);
    if (index < 0) {
        return false;
    }
    static_cast<void>(removeAt(index));
    return true;
}

// Goes from the last index down, so no removal shifts an element still to be visited: three
// elements go as 2, 1, 0.
void AbstractList::clear() {
    for (std::int32_t index = size() - 1; index >= 0; --index) {
        static_cast<void>(removeAt(index));
    }
}

std::int32_t AbstractList::indexOf(const Ref& value) const {
    // Comparison runs on a copy, so ArrayList's lock is not held while an element's own equality
    // code runs; that code may call back into this list, and the mutex is not recursive.
    const std::vector<Ref> all = elements();
    for (std::size_t index = 0; index < all.size(); ++index) {
        if (equalRefs(all[index], value)) {
            return static_cast<std::int32_t>(index);
        }
    }
    return -1;
}

Ref AbstractList::getFirst() const {
    const std::vector<Ref> all = elements();
    if (all.empty()) {
        throw base::NotFoundError(std::string("The list is empty"));
    }
    return all.front();
}

Ref AbstractList::getLast() const {
    const std::vector<Ref> all = elements();
    if (all.empty()) {
        throw base::NotFoundError(std::string("The list is empty"));
    }
    return all.back();
}

std::vector<Ref> AbstractList::elements() const {
    std::vector<Ref> all;
    const std::int32_t length = size();
    all.reserve(static_cast<std::size_t>(length));
    for (std::int32_t index = 0; index < length; ++index) {
        all.push_back(get(index));
    }
    return all;
}

// Needs the list to be owned by a shared_ptr already, otherwise shared_from_this throws.
Ref AbstractList::iterator() { return std::make_shared<ListIterator>(shared_from_this()); }

bool AbstractList::equals(const Object& other) const {
    if (this == &other) {
        return true;
    }
    const auto* list = dynamic_cast<const List*>(&other);
    if (list == nullptr) {
        return false;
    }
    const std::vector<Ref> mine = elements();
    const std::vector<Ref> theirs = list->elements();
    // The four-iterator form also compares lengths, so a list that is only a prefix of the other
    // is not equal to it.
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(), equalRefs);
}

// An empty list gives 1 and a null element counts as 0. For elements hashing to 1 and 2: 31 * 1 +
// 1 = 32, then 31 * 32 + 2 = 994. The sum is unsigned because signed overflow would be undefined.
std::int32_t AbstractList::hashCode() const {
    // The host's list hash, in wrapping 32-bit arithmetic.
    std::uint32_t hash = 1;
    for (const Ref& value : elements()) {
        hash = 31 * hash + static_cast<std::uint32_t>(value ? value->hashCode() : 0);
    }
    return static_cast<std::int32_t>(hash);
}

std::string AbstractList::toString() const {
    std::string text = "[";
    bool first = true;
    for (const Ref& value : elements()) {
        text += first ? "" : ", ";
        // A list that directly holds itself would otherwise recurse without end.
        text += value.get() == this ? "(this Collection)" : textOf(value);
        first = false;
    }
    return text + "]";
}

ArrayList::ArrayList(std::int32_t capacity) {
    if (capacity < 0) {
        throw base::ArgumentError("Illegal Capacity: " + std::to_string(capacity));
    }
    // Only reserves storage; the list still starts with size 0.
    elements_.reserve(static_cast<std::size_t>(capacity));
}

std::shared_ptr<ArrayList> ArrayList::copyOf(const Collection* values) {
    return std::make_shared<ArrayList>(elementsOf(values));
}

std::int32_t ArrayList::size() const {
    const std::lock_guard guard(lock_);
    return static_cast<std::int32_t>(elements_.size());
}

Ref ArrayList::get(std::int32_t index) const {
    const std::lock_guard guard(lock_);
    checkIndex(index, elements_.size());
    return elements_[static_cast<std::size_t>(index)];
}

Ref ArrayList::set(std::int32_t index, Ref value) {
    const std::lock_guard guard(lock_);
    checkIndex(index, elements_.size());
    // After the swap the parameter holds the replaced element, which is returned. The length is
    // unchanged, so open iterators stay valid.
    std::swap(elements_[static_cast<std::size_t>(index)], value);
    return value;
}

void ArrayList::add(std::int32_t index, Ref value) {
    {
        const std::lock_guard guard(lock_);
        // The end itself is a place to insert at.
        if (index < 0 || static_cast<std::size_t>(index) > elements_.size()) {
            throw indexFailure(index, static_cast<std::int64_t>(elements_.size()));
        }
        elements_.insert(elements_.begin() + index, std::move(value));
    }
    // Reached only when the insertion succeeded; a rejected index leaves iterators usable.
    changedLength();
}

Ref ArrayList::removeAt(std::int32_t index) {
    Ref removed;
    {
        const std::lock_guard guard(lock_);
        checkIndex(index, elements_.size());
        removed = std::move(elements_[static_cast<std::size_t>(index)]);
        elements_.erase(elements_.begin() + index);
    }
    changedLength();
    // Released outside the lock: its end may run host code that uses this list.
    return removed;
}

// The elements are swapped into a local that outlives the guard, so their destructors run after
// the lock is released. The count rises even if the list was already empty.
void ArrayList::clear() {
    std::vector<Ref> removed;
    {
        const std::lock_guard guard(lock_);
        removed.swap(elements_);
    }
    changedLength();
}

std::vector<Ref> ArrayList::elements() const {
    const std::lock_guard guard(lock_);
    return elements_;
}

void ArrayList::ensureCapacity(std::int32_t capacity) {
    const std::lock_guard guard(lock_);
    // Zero and negative requests are ignored; a negative one cast to size_t would ask for an
    // enormous reservation.
    if (capacity > 0) {
        elements_.reserve(static_cast<std::size_t>(capacity));
    }
}

void ArrayList::trimToSize() {
    const std::lock_guard guard(lock_);
    elements_.shrink_to_fit();
}

ImmutableList::ImmutableList(std::vector<Ref> elements) : elements_(std::move(elements)) {
    // Checks the member, since the parameter was emptied by the move.
    base::requireElementsPresent(elements_);
}

Ref ImmutableList::get(std::int32_t index) const {
    checkIndex(index, elements_.size());
    return elements_[static_cast<std::size_t>(index)];
}

Ref emptyList() { return std::make_shared<ImmutableList>(std::vector<Ref>{}); }

Ref listCopyOf(const std::shared_ptr<Collection>& values) {
    // A null pointer casts to null as well, so a missing collection falls through to elementsOf,
    // which rejects it.
    if (auto same = std::dynamic_pointer_cast<ImmutableList>(values)) {
        return same;
    }
    return std::make_shared<ImmutableList>(elementsOf(values.get()));
}

}  // namespace vesk::jvm
