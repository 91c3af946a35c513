#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"

// The host's collection interfaces as C++ faces, and the lists host code
// hands to Vesk and takes from it. Any host list (the component library's
// observable lists too) is an `AbstractList` over five primitives whose
// class extends `collectionClasses().abstractList`; everything else of the
// list interfaces (search, iteration, equality, text) follows from those.
namespace vesk::jvm {

struct CollectionClasses {
    std::shared_ptr<const Class> iterable;             // java.lang.Iterable
    std::shared_ptr<const Class> iterator;             // java.util.Iterator
    std::shared_ptr<const Class> collection;           // java.util.Collection
    std::shared_ptr<const Class> sequencedCollection;  // java.util.SequencedCollection
    std::shared_ptr<const Class> list;                 // java.util.List
    std::shared_ptr<const Class> abstractCollection;   // java.util.AbstractCollection
    std::shared_ptr<const Class> abstractList;         // java.util.AbstractList
    std::shared_ptr<const Class> arrayList;            // java.util.ArrayList
    std::shared_ptr<const Class> immutableList;        // what List.of and List.copyOf make
    std::shared_ptr<const Class> listIterator;         // the iterator of an AbstractList
    [[nodiscard]] std::vector<std::shared_ptr<const Class>> all() const {
        return {iterable, iterator, collection, sequencedCollection, list, abstractCollection, abstractList, arrayList,
                immutableList, listIterator};
    }
};

// Built once, on first use, and never changed.
[[nodiscard]] const CollectionClasses& collectionClasses();

class Iterator {
public:
    virtual ~Iterator() = default;
    [[nodiscard]] virtual bool hasNext() = 0;
    // The end fails with `base::NotFoundError`.
    [[nodiscard]] virtual Ref next() = 0;
    // Removes the element the last `next` gave; by default unsupported.
    virtual void remove();
};

class Iterable {
public:
    virtual ~Iterable() = default;
    // An object that implements `Iterator`.
    [[nodiscard]] virtual Ref iterator() = 0;
    // Calls `action` with each element in turn; a missing action is a missing value.
    void forEach(const std::shared_ptr<Consumer>& action);
};

// The changing members are unsupported by default, as the host's are.
class Collection : public Iterable {
public:
    [[nodiscard]] virtual std::int32_t size() const = 0;
    [[nodiscard]] bool isEmpty() const { return size() == 0; }
    [[nodiscard]] virtual bool contains(const Ref& value) const = 0;
    virtual bool add(Ref value);
    virtual bool remove(const Ref& value);
    virtual void clear();
    // The elements in iteration order, taken at once.
    [[nodiscard]] virtual std::vector<Ref> elements() const = 0;
};

class SequencedCollection : public Collection {
public:
    // An empty collection fails with `base::NotFoundError`.
    [[nodiscard]] virtual Ref getFirst() const = 0;
    [[nodiscard]] virtual Ref getLast() const = 0;
};

class List : public SequencedCollection {
public:
    using Collection::add;
    // Index failures are "Index i out of bounds for length n".
    [[nodiscard]] virtual Ref get(std::int32_t index) const = 0;
    virtual Ref set(std::int32_t index, Ref value) = 0;  // gives the element replaced
    virtual void add(std::int32_t index, Ref value) = 0;
    virtual Ref removeAt(std::int32_t index) = 0;  // gives the element removed
    [[nodiscard]] virtual std::int32_t indexOf(const Ref& value) const = 0;
};

// A list over positional primitives. A subclass gives `size` and `get`, and
// `set`, `add(index, value)` and `removeAt` when it changes (they are
// unsupported here); one that changes its length calls `changedLength` so
// that open iterators fail instead of skipping or repeating elements.
// Elements compare by host equality; none is an element like any other.
class AbstractList : public Object, public List, public std::enable_shared_from_this<AbstractList> {
public:
    Ref set(std::int32_t index, Ref value) override;
    void add(std::int32_t index, Ref value) override;
    Ref removeAt(std::int32_t index) override;

    using List::add;
    bool add(Ref value) override;
    bool remove(const Ref& value) override;
    void clear() override;
    [[nodiscard]] bool contains(const Ref& value) const override { return indexOf(value) >= 0; }
    [[nodiscard]] std::int32_t indexOf(const Ref& value) const override;
    [[nodiscard]] Ref getFirst() const override;
    [[nodiscard]] Ref getLast() const override;
    [[nodiscard]] std::vector<Ref> elements() const override;
    // Fails iterating with `base::StateError` once the list's length changed
    // other than through the iterator.
    [[nodiscard]] Ref iterator() override;

    // A list equals any host list of equal elements in the same order.
    [[nodiscard]] bool equals(const Object& other) const override;
    [[nodiscard]] std::int32_t hashCode() const override;
    // "[a, b]", each element by its host text.
    [[nodiscard]] std::string toString() const override;

    [[nodiscard]] std::uint64_t lengthChanges() const noexcept { return lengthChanges_.load(std::memory_order_acquire); }

protected:
    AbstractList() = default;
    void changedLength() noexcept { lengthChanges_.fetch_add(1, std::memory_order_acq_rel); }

private:
    std::atomic<std::uint64_t> lengthChanges_{0};
};

// The host's resizable list. Each member is atomic for the list: host code
// and several Vesk tasks may share one.
class ArrayList final : public AbstractList {
public:
    ArrayList() = default;
    // A negative capacity fails "Illegal Capacity: " + capacity.
    explicit ArrayList(std::int32_t capacity);
    explicit ArrayList(std::vector<Ref> elements) : elements_(std::move(elements)) {}
    // A copy of the collection's elements; a missing collection is a missing value.
    [[nodiscard]] static std::shared_ptr<ArrayList> copyOf(const Collection* values);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *collectionClasses().arrayList; }

    [[nodiscard]] std::int32_t size() const override;
    [[nodiscard]] Ref get(std::int32_t index) const override;
    Ref set(std::int32_t index, Ref value) override;
    using AbstractList::add;
    void add(std::int32_t index, Ref value) override;
    Ref removeAt(std::int32_t index) override;
    void clear() override;
    [[nodiscard]] std::vector<Ref> elements() const override;

    void ensureCapacity(std::int32_t capacity);
    void trimToSize();

private:
    mutable std::mutex lock_;
    std::vector<Ref> elements_;
};

// A list that never changes (what `List.of` and `List.copyOf` make): every
// changing member fails with `base::UnsupportedOperationError`.
class ImmutableList final : public AbstractList {
public:
    // No element may be none (a missing value, as on the host).
    explicit ImmutableList(std::vector<Ref> elements);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *collectionClasses().immutableList; }
    [[nodiscard]] std::int32_t size() const override { return static_cast<std::int32_t>(elements_.size()); }
    [[nodiscard]] Ref get(std::int32_t index) const override;
    [[nodiscard]] std::vector<Ref> elements() const override { return elements_; }

private:
    const std::vector<Ref> elements_;
};

// `List.of()`; `List.copyOf(values)`: the list itself when it is immutable,
// else an immutable copy (a missing collection is a missing value).
[[nodiscard]] Ref emptyList();
[[nodiscard]] Ref listCopyOf(const std::shared_ptr<Collection>& values);

}  // namespace vesk::jvm
