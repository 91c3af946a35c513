#pragma once

#include <memory>

#include "base/failure.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

// What a resource value holds of a host object the run's scope owns or
// borrows: the scope's handle, which every close from Vesk goes through, and
// the host object itself for as long as the value lives. So an operation on a
// value closed earlier meets the closed object's own failure; "closed resource
// is unavailable" stays the handle's answer once nobody keeps the object.
// Made over the handle alone, the value reaches its object only through the
// handle (whose host resource is that host object too): once the resource is
// closed and nothing else keeps the object, every use of the value answers
// "closed resource is unavailable", as host calls on a closed host resource do.
class ScopedResource final : public HostResource {
public:
    // A missing handle fails with "handle", a missing host object with "host".
    ScopedResource(std::shared_ptr<execution::ManagedResource> handle, HostObjectPtr host)
        : handle_(base::requirePresent(std::move(handle), "handle")),
          host_(base::requirePresent(std::move(host), "host")) {}
    explicit ScopedResource(std::shared_ptr<execution::ManagedResource> handle)
        : handle_(base::requirePresent(std::move(handle), "handle")) {}

    [[nodiscard]] HostObjectPtr hostValue() const override {
        return host_ != nullptr ? host_ : std::dynamic_pointer_cast<HostObject>(handle_->hostValue());
    }
    [[nodiscard]] execution::ManagedResource& handle() const noexcept { return *handle_; }
    [[nodiscard]] execution::ManagedResource* scopeHandle() const noexcept override { return handle_.get(); }

private:
    const std::shared_ptr<execution::ManagedResource> handle_;
    const HostObjectPtr host_;
};

}  // namespace vesk::truffle::RuntimeValues
