#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "ui/component/observable_list.hpp"

namespace vesk::ui::component {

// The elements of a source list that a predicate accepts, in source order,
// kept in step with the source: each source change becomes one change of the
// view over the elements it touched (none when it touched no accepted one).
template <typename T>
class FilteredList final : public ReadOnlyList<T> {
public:
    // Accepts an element; an empty predicate accepts every element.
    using Predicate = std::function<bool(const T&)>;

    explicit FilteredList(std::shared_ptr<const ReadOnlyList<T>> source, Predicate predicate = {})
        : source_(std::move(base::requirePresent(source, "source"))), predicate_(std::move(predicate)) {
        this->assign(accepted(0, source_->size(), positions_));
        subscription_ = ScopedSubscription(
            source_->addListener([this](const ListChange<T>& change) { follow(change); }));
    }

    [[nodiscard]] const ReadOnlyList<T>& source() const noexcept { return *source_; }

    // Filters the source anew with `predicate`: one change.
    void setPredicate(Predicate predicate) {
        predicate_ = std::move(predicate);
        std::vector<std::size_t> positions;
        std::vector<T> next = accepted(0, source_->size(), positions);
        positions_ = std::move(positions);
        this->assign(std::move(next));
    }

    // The source index of the view's element at `index`.
    [[nodiscard]] std::size_t sourceIndex(std::size_t index) const {
        this->checkIndex(index, positions_.size());
        return positions_[index];
    }

private:
    // The accepted elements of source[first, last), their indices appended to
    // `positions`.
    std::vector<T> accepted(std::size_t first, std::size_t last, std::vector<std::size_t>& positions) const {
        std::vector<T> elements;
        const auto& items = source_->items();
        for (std::size_t i = first; i < last; ++i) {
            if (!predicate_ || predicate_(items[i])) {
                elements.push_back(items[i]);
                positions.push_back(i);
            }
        }
        return elements;
    }

    void follow(const ListChange<T>& change) {
        const std::size_t removedEnd = change.from + change.removed.size();
        const auto low = std::lower_bound(positions_.begin(), positions_.end(), change.from);
        const auto high = std::lower_bound(low, positions_.end(), removedEnd);
        const auto viewFrom = static_cast<std::size_t>(low - positions_.begin());
        const auto viewRemoved = static_cast<std::size_t>(high - low);
        std::vector<std::size_t> added;
        std::vector<T> elements = accepted(change.from, change.addedEnd(), added);
        const auto shift = static_cast<std::ptrdiff_t>(change.addedSize) -
                           static_cast<std::ptrdiff_t>(change.removed.size());
        for (auto position = high; position != positions_.end(); ++position) {
            *position = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(*position) + shift);
        }
        const auto at = positions_.erase(low, high);
        positions_.insert(at, added.begin(), added.end());
        this->replace(viewFrom, viewRemoved, std::move(elements));
    }

    std::shared_ptr<const ReadOnlyList<T>> source_;
    Predicate predicate_;
    // The source index of every element of the view, ascending.
    std::vector<std::size_t> positions_;
    ScopedSubscription subscription_;
};

}  // namespace vesk::ui::component
