/*
 * Maintains two maps under one mutex: from callback key to host object, and from the object's
 * address back to its key. record() fills both and asks the object to report its death; died()
 * then uses the address to find and remove what is left. Objects are held weakly, so find() has to
 * lock an entry and may get null from one whose object is already gone.
 */
#include "bridge/callback_cache.hpp"

#include <optional>

#include "base/failure.hpp"
#include "base/hash.hpp"

namespace vesk::bridge {
namespace {

std::int32_t identityHashOf(const void* identity) noexcept {
    if (identity == nullptr) {
        return 0;
    }
    // Folding the high bits down twice spreads addresses that differ in few bits; the final mask
    // clears the sign bit, so the result is 0 to 2147483647.
    auto bits = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(identity));
    bits ^= bits >> 33;
    bits *= UINT64_C(0xff51afd7ed558ccd);
    bits ^= bits >> 33;
    return static_cast<std::int32_t>(bits & 0x7fffffffu);
}

}  // namespace

CallbackKey::CallbackKey(std::shared_ptr<JarBindingCallback> callback, std::shared_ptr<const JavaCallbackType> type)
    : callback_(base::requirePresent(std::move(callback), "callback")),
      type_(base::requirePresent(std::move(type), "type")) {}

bool CallbackKey::operator==(const CallbackKey& other) const {
    const void* mine = callback_->functionIdentity();
    // Without a function identity a callback equals only itself, the same JarBindingCallback
    // object.
    const bool sameFunction = mine != nullptr ? mine == other.callback_->functionIdentity() : callback_ == other.callback_;
    return sameFunction && *type_ == *other.type_;
}

std::int32_t CallbackKey::hashCode() const {
    return base::hashCombine(identityHashOf(callback_->functionIdentity()), type_->hashCode());
}

// record() calls weak_from_this(), which works only on a Core owned by a shared pointer.
CallbackCache::CallbackCache() : core_(std::make_shared<Core>()) {}

// The caller must hold the mutex, as getOrMake() does. Assigning rather than inserting replaces an
// entry whose object has died but is not yet removed.
void CallbackCache::Core::record(const CallbackKey& key, const std::shared_ptr<jvm::Proxy>& object) {
    entries.insert_or_assign(key, Entry{object, object.get()});
    keysByObject.insert_or_assign(object.get(), key);
    object->watchDeath(weak_from_this());
}

std::shared_ptr<jvm::Proxy> CallbackCache::find(const CallbackKey& key) const {
    std::shared_ptr<jvm::Proxy> live;  // outlives the lock: its release may reach `died`
    const std::lock_guard guard(core_->mutex);
    if (const auto found = core_->entries.find(key); found != core_->entries.end()) {
        live = found->second.object.lock();
    }
    return live;
}

std::size_t CallbackCache::size() const {
    const std::lock_guard guard(core_->mutex);
    return core_->entries.size();
}

void CallbackCache::clear() {
    // Keys hold guest callbacks: release them outside the lock.
    std::unordered_map<CallbackKey, Entry, CallbackKey::Hash> entries;
    std::unordered_map<const jvm::Object*, CallbackKey> keys;
    const std::lock_guard guard(core_->mutex);
    entries.swap(core_->entries);
    keys.swap(core_->keysByObject);
}

void CallbackCache::Core::died(const jvm::Object* object) noexcept {
    std::optional<CallbackKey> released;  // destroyed after the lock is released
    const std::lock_guard guard(mutex);
    const auto byObject = keysByObject.find(object);
    if (byObject == keysByObject.end()) {
        return;
    }
    released.emplace(std::move(byObject->second));
    keysByObject.erase(byObject);
    // A dead entry may already have been replaced by a newer object for the same key.
    if (const auto entry = entries.find(*released); entry != entries.end() && entry->second.address == object) {
        entries.erase(entry);
    }
}

}  // namespace vesk::bridge
