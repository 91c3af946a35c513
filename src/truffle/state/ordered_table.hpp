#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeCollections {

// One slot of an insertion-ordered table. A removed entry stays as a dead slot
// until the next rebuild, so positions of live entries never move while an
// iteration may be running (only insertions rebuild, and they are structural
// changes that end every running iteration anyway).
template <bool Mapped>
struct TableEntry {
    RuntimeValues::Value key;
    std::int32_t hash = 0;
    bool live = false;
};

template <>
struct TableEntry<true> {
    RuntimeValues::Value key;
    RuntimeValues::Value value;
    std::int32_t hash = 0;
    bool live = false;
};

// The backing host collection of guest maps (Mapped) and sets: insertion
// ordered, keys compared by guest equality with their guest hash cached per
// entry. Entries sit in insertion order in one array; an open-addressing index
// of positions finds them. `modCount` counts structural changes, for the
// fail-fast iterators.
template <bool Mapped>
class OrderedValueTable {
public:
    using Entry = TableEntry<Mapped>;
    static constexpr std::ptrdiff_t absent = -1;

    [[nodiscard]] std::size_t size() const noexcept { return size_; }
    [[nodiscard]] std::uint64_t modCount() const noexcept { return modCount_; }

    // Positions run from 0 to end(); dead positions are skipped by nextLive.
    [[nodiscard]] std::size_t end() const noexcept { return entries_.size(); }
    [[nodiscard]] std::size_t nextLive(std::size_t position) const noexcept {
        position = std::max(position, firstLive_);
        while (position < entries_.size() && !entries_[position].live) {
            ++position;
        }
        return position;
    }
    [[nodiscard]] const Entry& at(std::size_t position) const noexcept { return entries_[position]; }
    [[nodiscard]] Entry& at(std::size_t position) noexcept { return entries_[position]; }

    // The position of the entry whose key equals `key` under `equal`, or absent.
    template <typename Equal>
    [[nodiscard]] std::ptrdiff_t find(const RuntimeValues::Value& key, std::int32_t hash, Equal&& equal) const {
        if (size_ == 0) {
            return absent;
        }
        const std::size_t mask = index_.size() - 1;
        for (std::size_t slot = home(hash);; slot = (slot + 1) & mask) {
            const std::int32_t position = index_[slot];
            if (position == emptySlot) {
                return absent;
            }
            if (position >= 0) {
                const Entry& entry = entries_[static_cast<std::size_t>(position)];
                if (entry.hash == hash && (entry.key.sameReference(key) || equal(entry.key, key))) {
                    return position;
                }
            }
        }
    }

    // Appends an entry for a key known to be absent.
    Entry& append(RuntimeValues::Value key, std::int32_t hash) {
        if ((entries_.size() + 1) * 4 > index_.size() * 3) {
            rebuild(size_ + 1);
        }
        const std::size_t mask = index_.size() - 1;
        std::size_t slot = home(hash);
        while (index_[slot] != emptySlot) {
            slot = (slot + 1) & mask;
        }
        index_[slot] = static_cast<std::int32_t>(entries_.size());
        Entry& entry = entries_.emplace_back();
        entry.key = std::move(key);
        entry.hash = hash;
        entry.live = true;
        ++size_;
        ++modCount_;
        return entry;
    }

    void erase(std::size_t position) {
        Entry& entry = entries_[position];
        const std::size_t mask = index_.size() - 1;
        std::size_t slot = home(entry.hash);
        while (index_[slot] != static_cast<std::int32_t>(position)) {
            slot = (slot + 1) & mask;
        }
        index_[slot] = deadSlot;
        entry = Entry();
        --size_;
        ++modCount_;
        // Dropping the eldest entries one by one (a cache, a queue) must not
        // make every later search for the first live entry walk the dead run.
        while (firstLive_ < entries_.size() && !entries_[firstLive_].live) {
            ++firstLive_;
        }
    }

    void clear() noexcept {
        entries_.clear();
        index_.clear();
        size_ = 0;
        firstLive_ = 0;
        ++modCount_;
    }

    // Makes this table hold exactly the entries of `other`, in its order; the
    // table object keeps its identity (apply at commit).
    void assign(const OrderedValueTable& other) {
        const std::uint64_t count = modCount_;
        *this = other;
        modCount_ = count + 1;
    }

    // Room for `count` entries without a rebuild.
    void reserve(std::size_t count) {
        if (count * 4 > index_.size() * 3) {
            rebuild(count);
        }
        entries_.reserve(count);
    }

private:
    static constexpr std::int32_t emptySlot = -1;
    static constexpr std::int32_t deadSlot = -2;

    // Fibonacci hashing spreads the 31-polynomial hashes, whose low bits are weak.
    [[nodiscard]] std::size_t home(std::int32_t hash) const noexcept {
        return (static_cast<std::uint32_t>(hash) * 0x9E3779B9u) >> shift_;
    }

    // Drops dead entries and sizes the index for at least `count` live ones,
    // with room for half as many again: a table of steady size that removes
    // and inserts (each insertion adds an entry, live or dead ones alike count
    // towards the next rebuild) rebuilds only after that many insertions.
    void rebuild(std::size_t count) {
        const std::size_t room = count + count / 2;
        std::size_t capacity = 8;
        while (capacity * 3 < room * 4 + 4) {
            capacity *= 2;
        }
        if (size_ != entries_.size()) {
            std::size_t kept = 0;
            for (std::size_t position = 0; position < entries_.size(); ++position) {
                if (entries_[position].live) {
                    if (kept != position) {
                        entries_[kept] = std::move(entries_[position]);
                    }
                    ++kept;
                }
            }
            entries_.resize(kept);
        }
        firstLive_ = 0;
        index_.assign(capacity, emptySlot);
        shift_ = 32 - std::countr_zero(capacity);
        const std::size_t mask = capacity - 1;
        for (std::size_t position = 0; position < entries_.size(); ++position) {
            std::size_t slot = home(entries_[position].hash);
            while (index_[slot] != emptySlot) {
                slot = (slot + 1) & mask;
            }
            index_[slot] = static_cast<std::int32_t>(position);
        }
    }

    std::vector<Entry> entries_;
    std::vector<std::int32_t> index_;
    std::size_t size_ = 0;
    std::size_t firstLive_ = 0;  // every position before it is dead
    std::uint64_t modCount_ = 0;
    int shift_ = 29;
};

}  // namespace vesk::truffle::RuntimeCollections
