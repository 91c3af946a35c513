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
class ScopedResource final : public HostResource {
public:
    // A missing handle fails with "handle", a missing host object with "host".
    ScopedResource(std::shared_ptr<execution::ManagedResource> handle, HostObjectPtr host)
        : handle_(base::requirePresent(std::move(handle), "handle")),
          host_(base::requirePresent(std::move(host), "host")) {}

    [[nodiscard]] HostObjectPtr hostValue() const override { return host_; }
    [[nodiscard]] execution::ManagedResource& handle() const noexcept { return *handle_; }
    [[nodiscard]] execution::ManagedResource* scopeHandle() const noexcept override { return handle_.get(); }

private:
    const std::shared_ptr<execution::ManagedResource> handle_;
    const HostObjectPtr host_;
};

}  // namespace vesk::truffle::RuntimeValues
