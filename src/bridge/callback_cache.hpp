#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "bridge/binding_types.hpp"
#include "bridge/jar_binding_runtime.hpp"
#include "jvm/proxy.hpp"

namespace vesk::bridge {

// A guest function presented as one callback type. Two keys are equal when
// their callbacks wrap the same guest function value and their types are
// equal as records.
class CallbackKey {
public:
    CallbackKey(std::shared_ptr<JarBindingCallback> callback, std::shared_ptr<const JavaCallbackType> type);

    [[nodiscard]] const std::shared_ptr<JarBindingCallback>& callback() const noexcept { return callback_; }
    [[nodiscard]] const std::shared_ptr<const JavaCallbackType>& type() const noexcept { return type_; }
    [[nodiscard]] bool operator==(const CallbackKey& other) const;
    // 31 * identity hash of the function (0 for none) + the type's hash.
    [[nodiscard]] std::int32_t hashCode() const;

    struct Hash {
        std::size_t operator()(const CallbackKey& key) const {
            return static_cast<std::size_t>(static_cast<std::uint32_t>(key.hashCode()));
        }
    };

private:
    std::shared_ptr<JarBindingCallback> callback_;
    std::shared_ptr<const JavaCallbackType> type_;
};

// The host objects made for guest callbacks. An entry lives exactly as long
// as its host object: the object's death removes it, so the cache never keeps
// an object alive and never grows past the live ones.
class CallbackCache {
public:
    CallbackCache();

    // The live object for an equal key, or null.
    [[nodiscard]] std::shared_ptr<jvm::Proxy> find(const CallbackKey& key) const;

    // The live object for an equal key, or one made by `make` and recorded.
    // `make` runs outside the cache's lock (making a host object may reach
    // other locks or guest code); when another thread recorded an object for
    // the key meanwhile, that one is returned and the new one dropped, so an
    // equal key still gives one object.
    template <typename Make>
    [[nodiscard]] std::shared_ptr<jvm::Proxy> getOrMake(const CallbackKey& key, Make&& make) {
        if (auto found = find(key)) {
            return found;
        }
        std::shared_ptr<jvm::Proxy> made = std::forward<Make>(make)();  // released, if it lost, after the lock
        const std::lock_guard guard(core_->mutex);
        if (const auto found = core_->entries.find(key); found != core_->entries.end()) {
            if (auto live = found->second.object.lock()) {
                return live;
            }
        }
        core_->record(key, made);
        return made;
    }

    [[nodiscard]] std::size_t size() const;
    void clear();

private:
    struct Entry {
        std::weak_ptr<jvm::Proxy> object;
        const jvm::Object* address;
    };
    struct Core final : jvm::DeathListener, std::enable_shared_from_this<Core> {
        std::mutex mutex;
        std::unordered_map<CallbackKey, Entry, CallbackKey::Hash> entries;
        std::unordered_map<const jvm::Object*, CallbackKey> keysByObject;

        void record(const CallbackKey& key, const std::shared_ptr<jvm::Proxy>& object);
        void died(const jvm::Object* object) noexcept override;
    };

    std::shared_ptr<Core> core_;
};

}  // namespace vesk::bridge
