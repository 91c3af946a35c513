/*
 * Implements identity hashing, default text and death notification for host objects. watchDeath
 * attaches a listener list on first use; the destructor takes that list and tells each listener
 * still alive.
 */
#include "jvm/object.hpp"

#include <cstdio>
#include <mutex>
#include <vector>

#include "jvm/host_class.hpp"

namespace vesk::jvm {

struct Object::Watchers {
    std::mutex mutex;
    std::vector<std::weak_ptr<DeathListener>> listeners;
};

Object::~Object() {
    const std::unique_ptr<Watchers> watchers(watchers_.load(std::memory_order_acquire));
    if (!watchers) {
        return;
    }
    std::vector<std::weak_ptr<DeathListener>> listeners;
    {
        const std::lock_guard guard(watchers->mutex);
        listeners.swap(watchers->listeners);
    }
    // Runs without the lock. The derived parts are already destroyed, so listeners may use the
    // pointer only as an address.
    for (const auto& weak : listeners) {
        if (const auto listener = weak.lock()) {
            listener->died(this);
        }
    }
}

std::string Object::toString() const {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(hashCode()));
    return hostClass().binaryName() + "@" + hex;
}

std::int32_t Object::identityHash() const noexcept {
    // Mix the address so neighbouring objects do not get neighbouring hashes.
    auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(this));
    bits ^= bits >> 33;
    bits *= UINT64_C(0xff51afd7ed558ccd);
    bits ^= bits >> 33;
    // Clears the sign bit, giving a result from 0 to 2147483647.
    return static_cast<std::int32_t>(bits & 0x7fffffffu);
}

void Object::watchDeath(std::weak_ptr<DeathListener> listener) const {
    Watchers* watchers = watchers_.load(std::memory_order_acquire);
    if (!watchers) {
        auto made = std::make_unique<Watchers>();
        // Two threads may both allocate; on losing, watchers is set to the winner's list and made
        // frees the spare.
        if (watchers_.compare_exchange_strong(watchers, made.get(), std::memory_order_acq_rel)) {
            watchers = made.release();
        }
    }
    const std::lock_guard guard(watchers->mutex);
    std::erase_if(watchers->listeners, [](const auto& held) { return held.expired(); });
    for (const auto& held : watchers->listeners) {
        // When neither orders before the other, both share one owner, so a listener is registered
        // once.
        if (!held.owner_before(listener) && !listener.owner_before(held)) {
            return;  // already watching
        }
    }
    watchers->listeners.push_back(std::move(listener));
}

std::string textOf(const Ref& value) { return value ? value->toString() : std::string("null"); }

bool equalRefs(const Ref& left, const Ref& right) {
    // Pointer equality comes first and also covers two empty references.
    return left == right || (left && right && left->equals(*right));
}

}  // namespace vesk::jvm
