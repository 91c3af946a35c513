#pragma once

#include <algorithm>
#include <any>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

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
// names, in the order first stored.
class PropertyMap {
public:
    template <typename T>
    void put(const PropertyKey<T>& key, T value) {
        if (T* stored = get(key)) {
            *stored = std::move(value);
        } else {
            entries_.push_back(Entry{&key, std::any(std::move(value))});
        }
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
        return std::erase_if(entries_, holds(key)) > 0;
    }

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
};

}  // namespace vesk::ui::component
