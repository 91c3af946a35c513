#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/observable_value.hpp"

namespace vesk::ui::component {

// One change of a list: the elements `removed` that stood from index `from`
// were replaced by the `addedSize` elements that now stand there. Every
// operation makes exactly one change (a replace-all too), reported after the
// list holds its new contents; an operation that changes nothing reports
// none.
template <typename T>
struct ListChange {
    std::size_t from;
    std::vector<T> removed;
    std::size_t addedSize;

    [[nodiscard]] std::size_t addedEnd() const noexcept { return from + addedSize; }
};

// A list that can be read and listened to. Views and unmodifiable exposures
// are handed out as this.
template <typename T>
class ReadOnlyList : public Observable {
public:
    using ChangeListener = std::function<void(const ListChange<T>& change)>;

    [[nodiscard]] const std::vector<T>& items() const noexcept { return items_; }
    [[nodiscard]] std::size_t size() const noexcept { return items_.size(); }
    [[nodiscard]] bool empty() const noexcept { return items_.empty(); }
    [[nodiscard]] auto begin() const noexcept { return items_.begin(); }
    [[nodiscard]] auto end() const noexcept { return items_.end(); }

    // Fails with an index error outside 0 to size() - 1.
    [[nodiscard]] const T& at(std::size_t index) const {
        checkIndex(index, items_.size());
        return items_[index];
    }

    [[nodiscard]] bool contains(const T& value) const {
        return std::find(items_.begin(), items_.end(), value) != items_.end();
    }

    // The first index holding `value`, or -1.
    [[nodiscard]] std::ptrdiff_t indexOf(const T& value) const {
        const auto found = std::find(items_.begin(), items_.end(), value);
        return found == items_.end() ? -1 : found - items_.begin();
    }

    Subscription addListener(ChangeListener listener) const { return changes_.add(std::move(listener)); }
    Subscription addInvalidationListener(Observable::InvalidationListener listener) const override {
        return invalidation_.add(std::move(listener));
    }

protected:
    ReadOnlyList() = default;
    explicit ReadOnlyList(std::vector<T> items) : items_(std::move(items)) {}

    // Replaces items_[from, from + removedSize) by `added` and reports it.
    void replace(std::size_t from, std::size_t removedSize, std::vector<T> added) {
        if (removedSize == 0 && added.empty()) {
            return;
        }
        const auto first = items_.begin() + static_cast<std::ptrdiff_t>(from);
        const auto last = first + static_cast<std::ptrdiff_t>(removedSize);
        ListChange<T> change{from, std::vector<T>(std::make_move_iterator(first), std::make_move_iterator(last)),
                             added.size()};
        const auto at = items_.erase(first, last);
        items_.insert(at, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
        report(change);
    }

    // Makes the contents `next`, reported as one change over the span between
    // the longest common head and tail of the old and the new contents.
    void assign(std::vector<T> next) {
        const std::size_t oldSize = items_.size();
        const std::size_t newSize = next.size();
        std::size_t head = 0;
        while (head < oldSize && head < newSize && items_[head] == next[head]) {
            ++head;
        }
        std::size_t tail = 0;
        while (tail < oldSize - head && tail < newSize - head &&
               items_[oldSize - 1 - tail] == next[newSize - 1 - tail]) {
            ++tail;
        }
        const auto addedFirst = next.begin() + static_cast<std::ptrdiff_t>(head);
        const auto addedLast = next.end() - static_cast<std::ptrdiff_t>(tail);
        replace(head, oldSize - head - tail,
                std::vector<T>(std::make_move_iterator(addedFirst), std::make_move_iterator(addedLast)));
    }

    static void checkIndex(std::size_t index, std::size_t size) {
        if (index >= size) {
            throw base::IndexError("Index " + std::to_string(index) + " out of bounds for length " +
                                   std::to_string(size));
        }
    }

private:
    void report(const ListChange<T>& change) const {
        invalidation_.notify();
        changes_.notify(change);
    }

    std::vector<T> items_;
    detail::ListenerList<> invalidation_;
    detail::ListenerList<const ListChange<T>&> changes_;
};

// A list of values that reports each modification as one change. Shared by
// pointer where a view or a component keeps it (views hold their source).
template <typename T>
class ObservableList final : public ReadOnlyList<T> {
public:
    ObservableList() = default;
    explicit ObservableList(std::vector<T> items) : ReadOnlyList<T>(std::move(items)) {}

    [[nodiscard]] static std::shared_ptr<ObservableList> make(std::vector<T> items = {}) {
        return std::make_shared<ObservableList>(std::move(items));
    }

    void add(T value) { this->replace(this->size(), 0, single(std::move(value))); }

    // Fails with an index error outside 0 to size().
    void add(std::size_t index, T value) {
        this->checkIndex(index, this->size() + 1);
        this->replace(index, 0, single(std::move(value)));
    }

    void addAll(std::vector<T> values) { this->replace(this->size(), 0, std::move(values)); }

    // Replaces the whole contents: one change, even when nothing differs.
    void setAll(std::vector<T> values) { this->replace(0, this->size(), std::move(values)); }

    // Fails with an index error outside 0 to size() - 1.
    void set(std::size_t index, T value) {
        this->checkIndex(index, this->size());
        this->replace(index, 1, single(std::move(value)));
    }

    // Fails with an index error outside 0 to size() - 1.
    T removeAt(std::size_t index) {
        this->checkIndex(index, this->size());
        T removed = this->items()[index];
        this->replace(index, 1, {});
        return removed;
    }

    // Removes the first element equal to `value`; false when there is none.
    bool remove(const T& value) {
        const std::ptrdiff_t index = this->indexOf(value);
        if (index < 0) {
            return false;
        }
        this->replace(static_cast<std::size_t>(index), 1, {});
        return true;
    }

    // Removes every element `test` accepts, as one change over the span from
    // the first to the last removed element. True when any was removed.
    template <typename Test>
    bool removeIf(Test test) {
        const auto& items = this->items();
        std::vector<bool> removed(items.size());
        std::size_t first = items.size();
        std::size_t last = 0;
        for (std::size_t i = 0; i < items.size(); ++i) {
            removed[i] = test(items[i]);
            if (removed[i]) {
                first = std::min(first, i);
                last = i + 1;
            }
        }
        if (first == items.size()) {
            return false;
        }
        std::vector<T> kept;
        for (std::size_t i = first; i < last; ++i) {
            if (!removed[i]) {
                kept.push_back(items[i]);
            }
        }
        this->replace(first, last - first, std::move(kept));
        return true;
    }

    void clear() { this->replace(0, this->size(), {}); }

private:
    static std::vector<T> single(T value) {
        std::vector<T> values;
        values.push_back(std::move(value));
        return values;
    }
};

}  // namespace vesk::ui::component
