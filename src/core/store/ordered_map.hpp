#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/failure.hpp"

namespace vesk::core {

// An immutable map that keeps its entries in the order they were given and
// finds a key with one hash lookup. The store's maps are walked in that order
// (groups in assembly order, annotation sites in map order).
template <typename Key, typename Value, typename Hash = std::hash<Key>>
class InsertionOrderedMap {
public:
    using Entry = std::pair<Key, Value>;

    InsertionOrderedMap() = default;

    // A key given twice fails with the argument error `what` + " " + the key's text.
    InsertionOrderedMap(std::vector<Entry> entries, const char* what) : entries_(std::move(entries)) {
        index_.reserve(entries_.size());
        for (std::size_t i = 0; i < entries_.size(); ++i) {
            if (!index_.emplace(entries_[i].first, i).second) {
                throw base::ArgumentError(std::string(what) + " " + entries_[i].first.toString());
            }
        }
    }

    // Shared records keyed by their own `id()`; an absent record fails with a
    // missing-value error without message.
    [[nodiscard]] static InsertionOrderedMap byOwnId(std::vector<Value> records, const char* what) {
        base::requireElementsPresent(records);
        std::vector<Entry> entries;
        entries.reserve(records.size());
        for (Value& record : records) {
            Key id = record->id();
            entries.emplace_back(std::move(id), std::move(record));
        }
        return InsertionOrderedMap(std::move(entries), what);
    }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }
    [[nodiscard]] bool empty() const noexcept { return entries_.empty(); }
    [[nodiscard]] auto begin() const noexcept { return entries_.begin(); }
    [[nodiscard]] auto end() const noexcept { return entries_.end(); }
    [[nodiscard]] const std::vector<Entry>& entries() const noexcept { return entries_; }

    // The value of `key`, or nullptr when there is none.
    [[nodiscard]] const Value* find(const Key& key) const {
        const auto found = index_.find(key);
        return found == index_.end() ? nullptr : &entries_[found->second].second;
    }

private:
    std::vector<Entry> entries_;
    std::unordered_map<Key, std::size_t, Hash> index_;
};

}  // namespace vesk::core
