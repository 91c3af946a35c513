#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

// Values that carry host objects: native iterators, opaque values and opaque
// resources, with the small host-side interfaces they need.
namespace vesk::execution {
class ManagedResource;
}

namespace vesk::truffle::RuntimeValues {

// A host object that Vesk code may hold and pass back. Host-equality and
// host-hash are identity unless the host class defines its own (opaque values
// of value types compare through them).
class HostObject {
public:
    HostObject() = default;
    HostObject(const HostObject&) = delete;
    HostObject& operator=(const HostObject&) = delete;
    virtual ~HostObject() = default;

    [[nodiscard]] virtual bool hostEquals(const HostObject& other) const { return this == &other; }
    [[nodiscard]] virtual std::int32_t hostHash() const;

    // A host object attached to a guest object (ObjectValue::attachHost) may
    // hold guest values itself, the guest object among them (an application
    // object's state): a cycle through the host. While only the guest object
    // holds the host object, those values are the guest object's references
    // to the cycle collector, named by `traceGuestValues` and let go by
    // `clearGuestValues` when the pair is garbage; while host code holds it
    // too (`heldByHost`), they are held from outside. A host object holding no
    // guest values keeps all three defaults.
    [[nodiscard]] virtual bool heldByHost() const noexcept { return false; }
    virtual void traceGuestValues(ReferenceTracer&) const {}
    virtual void clearGuestValues() noexcept {}
};

using HostObjectPtr = std::shared_ptr<HostObject>;

// A host failure held as a host object: what the guest exception made from a
// failed host call carries, so that the failure's report can name it.
class HostFailure final : public HostObject {
public:
    explicit HostFailure(std::exception_ptr failure) noexcept : failure_(std::move(failure)) {}
    [[nodiscard]] const std::exception_ptr& failure() const noexcept { return failure_; }

private:
    const std::exception_ptr failure_;
};

// What a guest exception handed to host code keeps of the host failure it
// became: the failure, weakly. The failure holds the exception (host code that
// keeps it keeps the exception alive), so holding it back strongly would make
// a cycle through the host that the cycle collector cannot see. While anyone
// holds the failure, the exception gives that same failure again.
class HostFailureLink final : public HostObject {
public:
    // The failure while anyone holds it, else null.
    [[nodiscard]] std::shared_ptr<HostFailure> current() const;
    // The current failure, else the one `make` gives, kept from now on.
    template <typename Make>
    [[nodiscard]] std::shared_ptr<HostFailure> share(Make&& make) {
        const std::lock_guard guard(lock_);
        if (std::shared_ptr<HostFailure> held = failure_.lock()) {
            return held;
        }
        std::shared_ptr<HostFailure> made = std::forward<Make>(make)();
        failure_ = made;
        return made;
    }

private:
    mutable std::mutex lock_;
    std::weak_ptr<HostFailure> failure_;  // guarded by lock_
};

// A host iterator that a native iterator value wraps.
class HostIterator {
public:
    HostIterator() = default;
    HostIterator(const HostIterator&) = delete;
    HostIterator& operator=(const HostIterator&) = delete;
    virtual ~HostIterator() = default;

    [[nodiscard]] virtual bool hasNext() = 0;
    [[nodiscard]] virtual Value next() = 0;
};

// What an opaque resource needs of its managed resource (the resource
// scope's handle): its host object, which fails with "closed resource is
// unavailable" once the resource is closed.
class HostResource {
public:
    HostResource() = default;
    HostResource(const HostResource&) = delete;
    HostResource& operator=(const HostResource&) = delete;
    virtual ~HostResource() = default;

    [[nodiscard]] virtual HostObjectPtr hostValue() const = 0;
    // The resource scope's handle, where the resource has one: what closing the resource from Vesk closes.
    [[nodiscard]] virtual execution::ManagedResource* scopeHandle() const noexcept { return nullptr; }
};

// The host-object information of a host-object type: its layout
// (truffle/objects/host_object_info.hpp, made by the value factory).
class HostObjectInfo;

// What an opaque value or resource belongs to (a guest value, the annotation
// runtime, a resource scope); carried, never looked into, here.
using OpaqueOwner = std::shared_ptr<const void>;

// Any 32-bit number fixed for the object's lifetime.
[[nodiscard]] std::int32_t identityHash(const void* object) noexcept;

class NativeIteratorValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::NativeIterator;

    // A missing iterator fails with "iterator".
    [[nodiscard]] static Ref<NativeIteratorValue> make(RuntimeType elementType, std::unique_ptr<HostIterator> iterator);

    // std.core.NativeIterator of the element type.
    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] bool active() const noexcept { return active_.load(std::memory_order_acquire); }

    // The host iterator's answer; a false answer clears `active`.
    [[nodiscard]] bool hasNext();
    [[nodiscard]] Value next() { return iterator_->next(); }

private:
    NativeIteratorValue(RuntimeType type, std::unique_ptr<HostIterator> iterator) noexcept
        : HeapObject(staticKind), type_(type), iterator_(std::move(iterator)) {}

    const RuntimeType type_;
    const std::unique_ptr<HostIterator> iterator_;
    std::atomic<bool> active_{true};
};

class OpaqueValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Opaque;

    // A missing host object fails with "value".
    [[nodiscard]] static Ref<OpaqueValue> make(RuntimeType type, HostObjectPtr value, std::u16string displayName,
                                               std::shared_ptr<const HostObjectInfo> hostInfo = nullptr,
                                               OpaqueOwner owner = nullptr);

    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] const HostObjectPtr& value() const noexcept { return value_; }
    // The text form.
    [[nodiscard]] const std::u16string& displayName() const noexcept { return displayName_; }
    [[nodiscard]] const std::shared_ptr<const HostObjectInfo>& hostInfo() const noexcept { return hostInfo_; }
    [[nodiscard]] const OpaqueOwner& owner() const noexcept { return owner_; }

    [[nodiscard]] bool sameValue(const OpaqueValue& other) const;
    [[nodiscard]] std::int32_t valueHash() const;

private:
    OpaqueValue(RuntimeType type, HostObjectPtr value, std::u16string displayName,
                std::shared_ptr<const HostObjectInfo> hostInfo, OpaqueOwner owner) noexcept;

    const RuntimeType type_;
    const HostObjectPtr value_;
    const std::u16string displayName_;
    const std::shared_ptr<const HostObjectInfo> hostInfo_;
    const OpaqueOwner owner_;
};

class OpaqueResource final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::OpaqueResource;

    // A missing resource fails with "resource"; a closed one with the
    // resource's own failure ("closed resource is unavailable").
    [[nodiscard]] static Ref<OpaqueResource> make(RuntimeType type, std::shared_ptr<HostResource> resource,
                                                  std::u16string displayName,
                                                  std::shared_ptr<const HostObjectInfo> hostInfo = nullptr,
                                                  OpaqueOwner owner = nullptr);

    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] const std::shared_ptr<HostResource>& resource() const noexcept { return resource_; }
    // Taken from the resource once, at construction; kept after it closes.
    [[nodiscard]] const HostObjectPtr& hostValue() const noexcept { return hostValue_; }
    [[nodiscard]] const std::u16string& displayName() const noexcept { return displayName_; }
    [[nodiscard]] const std::shared_ptr<const HostObjectInfo>& hostInfo() const noexcept { return hostInfo_; }
    [[nodiscard]] const OpaqueOwner& owner() const noexcept { return owner_; }

private:
    OpaqueResource(RuntimeType type, std::shared_ptr<HostResource> resource, HostObjectPtr hostValue,
                   std::u16string displayName, std::shared_ptr<const HostObjectInfo> hostInfo,
                   OpaqueOwner owner) noexcept;

    const RuntimeType type_;
    const std::shared_ptr<HostResource> resource_;
    const HostObjectPtr hostValue_;
    const std::u16string displayName_;
    const std::shared_ptr<const HostObjectInfo> hostInfo_;
    const OpaqueOwner owner_;
};

}  // namespace vesk::truffle::RuntimeValues
