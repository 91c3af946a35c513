#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/failure.hpp"

namespace vesk::execution {

// A host resource that a scope can close.
class HostResource {
public:
    virtual ~HostResource() = default;
    virtual void close() = 0;
};

// A failed close of a managed resource: "failed to close " and its name, with
// the host failure as cause.
class ResourceCloseException : public base::Failure {
public:
    using Failure::Failure;
};

class ResourceScope;

// The handle of one owned host resource; it holds its scope weakly.
class ManagedResource {
public:
    ManagedResource(std::string name, std::shared_ptr<HostResource> hostValue, std::weak_ptr<ResourceScope> scope);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }

    // The host resource; "closed resource is unavailable" once closed.
    [[nodiscard]] std::shared_ptr<HostResource> hostValue() const;

    // Closes the host resource once (later calls do nothing) and removes it
    // from its scope; a failed close is a ResourceCloseException.
    void close();

private:
    std::string name_;
    std::weak_ptr<ResourceScope> scope_;
    mutable std::mutex mutex_;
    std::shared_ptr<HostResource> hostValue_;  // null once closed
};

// The owner of a run's resources: closes each once, in reverse order of
// registration. Create with `create` (resources refer back to it weakly).
class ResourceScope : public std::enable_shared_from_this<ResourceScope> {
public:
    [[nodiscard]] static std::shared_ptr<ResourceScope> create();

    // Appends an owned resource; "resource scope is closed" after close.
    std::shared_ptr<ManagedResource> registerResource(std::string name, std::shared_ptr<HostResource> hostValue);

    // Closes every registered resource in reverse order of registration; the
    // first failure is raised after the last close with later failures
    // suppressed in it. A second call does nothing.
    void close();

    [[nodiscard]] bool closed() const;

private:
    friend class ManagedResource;
    ResourceScope() = default;
    void forget(const ManagedResource& resource);

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<ManagedResource>> resources_;
    bool closed_ = false;
};

}  // namespace vesk::execution
