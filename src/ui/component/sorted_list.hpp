#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/component/observable_list.hpp"

namespace vesk::ui::component {

// The elements of a source list in the order of a comparator, kept in step
// with the source. The order is stable: elements the comparator ranks equal
// keep their source order, and without a comparator the view is in source
// order. Each source change or new comparator becomes one change of the view
// over the span it touched.
template <typename T>
class SortedList final : public ReadOnlyList<T> {
public:
    // Negative, zero or positive as the first element ranks before, with or
    // after the second.
    using Comparator = std::function<int(const T&, const T&)>;

    explicit SortedList(std::shared_ptr<const ReadOnlyList<T>> source, Comparator comparator = {})
        : source_(std::move(base::requirePresent(source, "source"))), comparator_(std::move(comparator)) {
        const auto& items = source_->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            order_.push_back(i);
        }
        sortOrder();
        publish();
        subscription_ = ScopedSubscription(
            source_->addListener([this](const ListChange<T>& change) { follow(change); }));
    }

    [[nodiscard]] const ReadOnlyList<T>& source() const noexcept { return *source_; }

    void setComparator(Comparator comparator) {
        comparator_ = std::move(comparator);
        sortOrder();
        publish();
    }

    // The source index of the view's element at `index`.
    [[nodiscard]] std::size_t sourceIndex(std::size_t index) const {
        this->checkIndex(index, order_.size());
        return order_[index];
    }

private:
    // Whether source element `a` goes before source element `b`.
    [[nodiscard]] bool before(std::size_t a, std::size_t b) const {
        if (comparator_) {
            const auto& items = source_->items();
            const int ranked = comparator_(items[a], items[b]);
            if (ranked != 0) {
                return ranked < 0;
            }
        }
        return a < b;
    }

    void sortOrder() {
        std::sort(order_.begin(), order_.end(), [this](std::size_t a, std::size_t b) { return before(a, b); });
    }

    void follow(const ListChange<T>& change) {
        const std::size_t removedEnd = change.from + change.removed.size();
        const auto shift = static_cast<std::ptrdiff_t>(change.addedSize) -
                           static_cast<std::ptrdiff_t>(change.removed.size());
        std::erase_if(order_, [&](std::size_t index) { return index >= change.from && index < removedEnd; });
        for (auto& index : order_) {
            if (index >= removedEnd) {
                index = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index) + shift);
            }
        }
        const auto ranked = [this](std::size_t a, std::size_t b) { return before(a, b); };
        // A few new elements are inserted one by one; many (a replace-all)
        // are sorted among themselves and merged in, which keeps a large
        // change at n + k log k instead of k insertions of n.
        if (change.addedSize * 16 < order_.size()) {
            for (std::size_t index = change.from; index < change.addedEnd(); ++index) {
                order_.insert(std::upper_bound(order_.begin(), order_.end(), index, ranked), index);
            }
        } else {
            const auto kept = static_cast<std::ptrdiff_t>(order_.size());
            for (std::size_t index = change.from; index < change.addedEnd(); ++index) {
                order_.push_back(index);
            }
            std::sort(order_.begin() + kept, order_.end(), ranked);
            std::inplace_merge(order_.begin(), order_.begin() + kept, order_.end(), ranked);
        }
        publish();
    }

    void publish() {
        const auto& items = source_->items();
        std::vector<T> next;
        next.reserve(order_.size());
        for (const std::size_t index : order_) {
            next.push_back(items[index]);
        }
        this->assign(std::move(next));
    }

    std::shared_ptr<const ReadOnlyList<T>> source_;
    Comparator comparator_;
    // The source index of every element of the view, in view order.
    std::vector<std::size_t> order_;
    ScopedSubscription subscription_;
};

}  // namespace vesk::ui::component
