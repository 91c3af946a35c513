#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "jvm/object.hpp"

namespace vesk::jvm {

// A map keyed by host object identity that never keeps its keys alive: an
// entry goes the moment its key dies, so the map holds only live objects.
// Safe to use from any thread.
template <typename V>
class WeakIdentityMap {
public:
    WeakIdentityMap() : core_(std::make_shared<Core>()) {}

    [[nodiscard]] std::optional<V> get(const Object& key) const {
        const std::lock_guard guard(core_->mutex);
        const auto found = core_->entries.find(&key);
        return found == core_->entries.end() ? std::nullopt : std::optional<V>(found->second);
    }

    void put(const Object& key, V value) {
        bool added = false;
        {
            const std::lock_guard guard(core_->mutex);
            added = core_->entries.insert_or_assign(&key, std::move(value)).second;
        }
        if (added) {
            key.watchDeath(core_);
        }
    }

    bool remove(const Object& key) {
        const std::lock_guard guard(core_->mutex);
        return core_->entries.erase(&key) > 0;
    }

    [[nodiscard]] std::size_t size() const {
        const std::lock_guard guard(core_->mutex);
        return core_->entries.size();
    }

    void clear() {
        const std::lock_guard guard(core_->mutex);
        core_->entries.clear();
    }

private:
    struct Core final : DeathListener {
        std::mutex mutex;
        std::unordered_map<const Object*, V> entries;

        void died(const Object* object) noexcept override {
            // Drop the value outside the lock: it may own objects whose own death reaches this map.
            std::optional<V> dropped;
            const std::lock_guard guard(mutex);
            if (const auto found = entries.find(object); found != entries.end()) {
                dropped.emplace(std::move(found->second));
                entries.erase(found);
            }
        }
    };

    std::shared_ptr<Core> core_;
};

}  // namespace vesk::jvm
