#pragma once

#include <algorithm>
#include <any>
#include <concepts>
#include <cstddef>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ui/component/listeners.hpp"

namespace vesk::ui::component {

// A key of a property map. Keys compare by identity: two keys with the same
// name are different keys, so a component's private key (a constant of its
// own) cannot collide with anyone else's. The name serves diagnostics.
template <typename T>
class PropertyKey {
public:
    explicit PropertyKey(std::string name) : name_(std::move(name)) {}
    PropertyKey(const PropertyKey&) = delete;
    PropertyKey& operator=(const PropertyKey&) = delete;

    [[nodiscard]] const std::string& name() const noexcept { return name_; }

private:
    std::string name_;
};

// Values stored on a widget under identity keys, each of the type its key
// names, in the order first stored. Change listeners hear of every real
// change: a value stored where none or an unequal one was, or one removed.
class PropertyMap {
public:
    // The key of a change, to be compared with the keys a listener knows.
    class Change {
    public:
        explicit Change(const void* key) noexcept : key_(key) {}
        template <typename T>
        [[nodiscard]] bool isFor(const PropertyKey<T>& key) const noexcept {
            return key_ == static_cast<const void*>(&key);
        }

    private:
        const void* key_;
    };
    using ChangeListener = std::function<void(const Change&)>;

    // A value equal to the stored one (for types with ==) changes nothing.
    template <typename T>
    void put(const PropertyKey<T>& key, T value) {
        if (T* stored = get(key)) {
            if constexpr (std::equality_comparable<T>) {
                if (*stored == value) {
                    return;
                }
            }
            *stored = std::move(value);
        } else {
            entries_.push_back(Entry{&key, std::any(std::move(value))});
        }
        changed_.notify(Change(&key));
    }

    // The value stored under `key`, or null.
    template <typename T>
    [[nodiscard]] T* get(const PropertyKey<T>& key) {
        const auto found = std::find_if(entries_.begin(), entries_.end(), holds(key));
        return found == entries_.end() ? nullptr : std::any_cast<T>(&found->value);
    }
    template <typename T>
    [[nodiscard]] const T* get(const PropertyKey<T>& key) const {
        const auto found = std::find_if(entries_.begin(), entries_.end(), holds(key));
        return found == entries_.end() ? nullptr : std::any_cast<T>(&found->value);
    }

    template <typename T>
    [[nodiscard]] bool contains(const PropertyKey<T>& key) const {
        return get(key) != nullptr;
    }

    // Removes the value under `key`; false when there was none.
    template <typename T>
    bool remove(const PropertyKey<T>& key) {
        if (std::erase_if(entries_, holds(key)) == 0) {
            return false;
        }
        changed_.notify(Change(&key));
        return true;
    }

    Subscription addChangeListener(ChangeListener listener) const { return changed_.add(std::move(listener)); }

    [[nodiscard]] std::size_t size() const noexcept { return entries_.size(); }

private:
    struct Entry {
        const void* key;
        std::any value;
    };

    template <typename T>
    static auto holds(const PropertyKey<T>& key) {
        return [address = static_cast<const void*>(&key)](const Entry& entry) { return entry.key == address; };
    }

    std::vector<Entry> entries_;
    detail::ListenerList<const Change&> changed_;
};

}  // namespace vesk::ui::component
