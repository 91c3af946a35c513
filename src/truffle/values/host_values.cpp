/*
 * Builds the guest values that wrap host objects and settles how they compare and hash. Each
 * factory refuses a missing host part before it allocates. Identity hashing serves both host
 * objects without a hash of their own and opaque values whose type is not a value type.
 */
#include "truffle/values/host_values.hpp"

#include <bit>

#include "base/failure.hpp"
#include "base/hash.hpp"

namespace vesk::truffle::RuntimeValues {

// The low four address bits are dropped because allocation alignment usually leaves them equal:
// 0x1000 and 0x1010 become 0x100 and 0x101.
std::int32_t identityHash(const void* object) noexcept {
    return base::hashOf(static_cast<std::int64_t>(std::bit_cast<std::uintptr_t>(object) >> 4));
}

std::int32_t HostObject::hostHash() const { return identityHash(this); }

std::shared_ptr<HostFailure> HostFailureLink::current() const {
    // Guards against `share` replacing the weak pointer in another thread while it is read here.
    const std::lock_guard guard(lock_);
    return failure_.lock();
}

Ref<NativeIteratorValue> NativeIteratorValue::make(RuntimeType elementType, std::unique_ptr<HostIterator> iterator) {
    static_cast<void>(base::requirePresent(iterator, "iterator"));
    return Ref<NativeIteratorValue>(
        new NativeIteratorValue(RuntimeTypes::nativeIteratorOf(elementType), std::move(iterator)));
}

bool NativeIteratorValue::hasNext() {
    const bool more = iterator_->hasNext();
    if (!more) {
        // Nothing sets the flag back, so a later true answer does not make the iterator active
        // again. The release store pairs with the acquire load in `active`.
        active_.store(false, std::memory_order_release);
    }
    return more;
}

OpaqueValue::OpaqueValue(RuntimeType type, HostObjectPtr value, std::u16string displayName,
                         std::shared_ptr<const HostObjectInfo> hostInfo, OpaqueOwner owner) noexcept
    : HeapObject(staticKind),
      type_(type),
      value_(std::move(value)),
      displayName_(std::move(displayName)),
      hostInfo_(std::move(hostInfo)),
      owner_(std::move(owner)) {}

Ref<OpaqueValue> OpaqueValue::make(RuntimeType type, HostObjectPtr value, std::u16string displayName,
                                   std::shared_ptr<const HostObjectInfo> hostInfo, OpaqueOwner owner) {
    static_cast<void>(base::requirePresent(value, "value"));
    return Ref<OpaqueValue>(
        new OpaqueValue(type, std::move(value), std::move(displayName), std::move(hostInfo), std::move(owner)));
}

bool OpaqueValue::sameValue(const OpaqueValue& other) const {
    // For value types the run-time types must match before the host object is asked, so
    // `hostEquals` only sees an object held under the same type.
    if (type_.isValueType()) {
        return type_ == other.type_ && value_->hostEquals(*other.value_);
    }
    // Keeps the comparison symmetric: a value type and another type are unequal from either side,
    // even over one host object.
    if (other.type_.isValueType()) {
        return false;
    }
    return value_ == other.value_;
}

std::int32_t OpaqueValue::valueHash() const {
    if (type_.isValueType()) {
        return base::hashCombine(type_->hashCode(), value_->hostHash());
    }
    // The type is left out because `sameValue` ignores it here: two such values over one host
    // object are equal and must hash alike.
    return identityHash(value_.get());
}

OpaqueResource::OpaqueResource(RuntimeType type, std::shared_ptr<HostResource> resource, HostObjectPtr hostValue,
                               std::u16string displayName, std::shared_ptr<const HostObjectInfo> hostInfo,
                               OpaqueOwner owner) noexcept
    : HeapObject(staticKind),
      type_(type),
      resource_(std::move(resource)),
      hostValue_(std::move(hostValue)),
      displayName_(std::move(displayName)),
      hostInfo_(std::move(hostInfo)),
      owner_(std::move(owner)) {}

Ref<OpaqueResource> OpaqueResource::make(RuntimeType type, std::shared_ptr<HostResource> resource,
                                         std::u16string displayName, std::shared_ptr<const HostObjectInfo> hostInfo,
                                         OpaqueOwner owner) {
    static_cast<void>(base::requirePresent(resource, "resource"));
    // Taken in its own statement, since argument evaluation order is unspecified and `resource` is
    // moved from in the call below.
    HostObjectPtr hostValue = resource->hostValue();
    return Ref<OpaqueResource>(new OpaqueResource(type, std::move(resource), std::move(hostValue),
                                                  std::move(displayName), std::move(hostInfo), std::move(owner)));
}

}  // namespace vesk::truffle::RuntimeValues
