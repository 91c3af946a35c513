#pragma once

#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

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

// The handle of one host resource handed to Vesk code. An owned handle keeps
// its host object until it is closed; a borrowed one only refers to it (its
// lender closes it) and refuses to close. Locks: the handle's, then its scope's.
class ManagedResource {
    struct Made {};  // only a scope makes handles

public:
    ManagedResource(Made, std::string name, const std::shared_ptr<HostResource>& host,
                    std::weak_ptr<const void> lender, bool borrowed, std::weak_ptr<ResourceScope> scope);

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] bool borrowed() const noexcept { return borrowed_; }
    [[nodiscard]] bool closed() const;

    // The host resource while the handle or anyone else keeps it; "closed
    // resource is unavailable" once neither does.
    [[nodiscard]] std::shared_ptr<HostResource> hostValue() const;

    // Closes the host resource once and leaves the scope. A failed close is a
    // ResourceCloseException, kept and thrown again by later calls. A borrowed
    // handle fails with "borrowed resource must be closed by its owner".
    void close();

    // Marks the handle closed without closing the host resource, which its
    // own code has closed already.
    void closedExternally();

private:
    friend class ResourceScope;

    // Marks closed and leaves the scope; the strong host reference, or null
    // when the handle was closed before.
    std::shared_ptr<HostResource> markClosed();

    const std::string name_;
    const std::weak_ptr<ResourceScope> scope_;
    const HostResource* const identity_;
    const std::weak_ptr<HostResource> hostReference_;
    const std::weak_ptr<const void> lender_;
    const bool borrowed_;
    mutable std::mutex mutex_;
    std::shared_ptr<HostResource> host_;  // owned and open only
    std::exception_ptr failure_;
    bool closed_ = false;
};

// The owner of a run's resources: finds a host object's handle by identity,
// and closes every owned handle still open once, newest first. Create with
// `create` (handles refer back to it weakly).
class ResourceScope : public std::enable_shared_from_this<ResourceScope> {
public:
    [[nodiscard]] static std::shared_ptr<ResourceScope> create();

    // The owned handle of `host`: its open handle when it has one, else a new
    // one appended to the scope. An object only borrowed so far becomes owned
    // (the borrowed handle keeps working for its holders), so registering never
    // yields a resource the scope would not close. "resource scope is closed"
    // after close; a missing host fails with "resource".
    std::shared_ptr<ManagedResource> registerResource(std::string name, std::shared_ptr<HostResource> host);

    // The handle of `host` when it has one, else a borrowed handle that `owner`
    // answers for; "resource" and "owner" when missing.
    std::shared_ptr<ManagedResource> borrow(std::string name, std::shared_ptr<HostResource> host,
                                            const std::shared_ptr<const void>& owner);

    // Closes every open owned handle, newest first; the first failure is raised
    // after the last close with later failures suppressed in it. A second call
    // does nothing.
    void close();

    [[nodiscard]] bool closed() const;

private:
    ResourceScope() = default;
    friend class ManagedResource;

    // Drops the handle from the open list and the identity table.
    void forget(const ManagedResource& resource);
    // The live entry for the object, after dropping entries whose object is gone.
    [[nodiscard]] std::shared_ptr<ManagedResource> findLocked(const std::shared_ptr<HostResource>& host);
    void requireOpenLocked() const;

    mutable std::mutex mutex_;
    std::deque<std::shared_ptr<ManagedResource>> resources_;  // open owned handles, oldest first
    std::unordered_map<const HostResource*, std::shared_ptr<ManagedResource>> byIdentity_;
    std::size_t sweptSize_ = 8;
    bool closed_ = false;
};

}  // namespace vesk::execution
