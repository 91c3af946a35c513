/*
 * Tracks host objects through handles, closing the owned ones with their scope and leaving
 * borrowed ones to their owner. A scope keeps owned handles in registration order and looks
 * handles up by their object's address. Closing a handle removes it from its scope; closing the
 * scope empties both tables first and then closes the owned handles, newest first. Locks are taken
 * handle first, then scope, because a closing handle calls into its scope, so the scope must not
 * close a handle under its own lock.
 */
#include "execution/resource_scope.hpp"

#include <algorithm>
#include <iterator>
#include <vector>

#include "execution/suppression.hpp"

namespace vesk::execution {

// host_ is the strong reference that makes a handle an owner; a borrowed handle gets only weak
// ones and does not prolong its object's life. identity_ is the lookup key and stays usable after
// host_ is gone.
ManagedResource::ManagedResource(Made, std::string name, const std::shared_ptr<HostResource>& host,
                                 std::weak_ptr<const void> lender, bool borrowed, std::weak_ptr<ResourceScope> scope)
    : name_(std::move(name)),
      scope_(std::move(scope)),
      identity_(host.get()),
      hostReference_(host),
      lender_(std::move(lender)),
      borrowed_(borrowed),
      host_(borrowed ? nullptr : host) {}

bool ManagedResource::closed() const {
    const std::lock_guard guard(mutex_);
    return closed_;
}

std::shared_ptr<HostResource> ManagedResource::hostValue() const {
    const std::lock_guard guard(mutex_);
    if (host_) {
        return host_;
    }
    // A borrowed handle has no host_ and answers from here while someone else keeps the object
    // alive.
    if (auto host = hostReference_.lock()) {
        return host;
    }
    throw base::StateError(std::string("closed resource is unavailable"));
}

// The caller holds mutex_. Moving host_ out leaves the handle without a strong reference and
// passes it to the caller, which still needs the object to close it.
std::shared_ptr<HostResource> ManagedResource::markClosed() {
    closed_ = true;
    if (const auto scope = scope_.lock()) {
        scope->forget(*this);
    }
    return std::move(host_);
}

void ManagedResource::close() {
    const std::lock_guard guard(mutex_);
    if (borrowed_) {
        throw base::StateError(std::string("borrowed resource must be closed by its owner"));
    }
    // The host object is closed at most once from here: later calls return quietly or throw the
    // first failure again.
    if (closed_) {
        if (failure_) {
            std::rethrow_exception(failure_);
        }
        return;
    }
    const std::shared_ptr<HostResource> host = markClosed();
    try {
        host->close();
    } catch (...) {
        failure_ = std::make_exception_ptr(ResourceCloseException("failed to close " + name_, std::current_exception()));
        std::rethrow_exception(failure_);
    }
}

// Gives up the object without calling its close, so a later close of an owned handle returns
// quietly.
void ManagedResource::closedExternally() {
    const std::lock_guard guard(mutex_);
    if (!closed_) {
        static_cast<void>(markClosed());
    }
}

std::shared_ptr<ResourceScope> ResourceScope::create() {
    // Shared ownership from the start is what lets weak_from_this give each new handle a link back
    // to the scope.
    return std::shared_ptr<ResourceScope>(new ResourceScope());
}

void ResourceScope::requireOpenLocked() const {
    if (closed_) {
        throw base::StateError(std::string("resource scope is closed"));
    }
}

std::shared_ptr<ManagedResource> ResourceScope::findLocked(const std::shared_ptr<HostResource>& host) {
    // Only borrowed entries go stale (an owned handle keeps its object until it
    // closes, and closing drops the entry); sweeping them whenever the table
    // has doubled keeps registration amortised constant.
    if (byIdentity_.size() >= 2 * sweptSize_) {
        std::erase_if(byIdentity_, [](const auto& entry) { return entry.second->hostReference_.expired(); });
        // With 5 entries left the next sweep comes at 16, with 20 left at 40.
        sweptSize_ = std::max<std::size_t>(byIdentity_.size(), 8);
    }
    const auto found = byIdentity_.find(host.get());
    if (found == byIdentity_.end()) {
        return nullptr;
    }
    // The address may be a new object's where a discarded one lived.
    if (found->second->hostReference_.lock() != host) {
        byIdentity_.erase(found);
        return nullptr;
    }
    return found->second;
}

std::shared_ptr<ManagedResource> ResourceScope::registerResource(std::string name,
                                                                 std::shared_ptr<HostResource> host) {
    const std::lock_guard guard(mutex_);
    requireOpenLocked();
    static_cast<void>(base::requirePresent(host, "resource"));
    // A borrowed handle for the same object does not count: a new owned one takes over its table
    // entry below.
    if (auto existing = findLocked(host); existing && !existing->borrowed()) {
        return existing;
    }
    auto resource = std::make_shared<ManagedResource>(ManagedResource::Made{}, std::move(name), host,
                                                      std::weak_ptr<const void>(), false, weak_from_this());
    resources_.push_back(resource);
    byIdentity_.insert_or_assign(host.get(), resource);
    return resource;
}

std::shared_ptr<ManagedResource> ResourceScope::borrow(std::string name, std::shared_ptr<HostResource> host,
                                                       const std::shared_ptr<const void>& owner) {
    const std::lock_guard guard(mutex_);
    requireOpenLocked();
    static_cast<void>(base::requirePresent(host, "resource"));
    static_cast<void>(base::requirePresent(owner, "owner"));
    if (auto existing = findLocked(host)) {
        return existing;
    }
    // Not added to resources_, so closing the scope does not close it.
    auto resource = std::make_shared<ManagedResource>(ManagedResource::Made{}, std::move(name), host, owner, true,
                                                      weak_from_this());
    byIdentity_.emplace(host.get(), resource);
    return resource;
}

void ResourceScope::forget(const ManagedResource& resource) {
    const std::lock_guard guard(mutex_);
    const auto open = std::find_if(resources_.begin(), resources_.end(),
                                   [&resource](const auto& held) { return held.get() == &resource; });
    if (open != resources_.end()) {
        resources_.erase(open);
    }
    // Only this handle's own entry: a host object handed out again gets a new handle.
    if (const auto entry = byIdentity_.find(resource.identity_);
        entry != byIdentity_.end() && entry->second.get() == &resource) {
        byIdentity_.erase(entry);
    }
}

void ResourceScope::close() {
    std::vector<std::shared_ptr<ManagedResource>> closing;
    {
        const std::lock_guard guard(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        // Resources registered as A, B, C close as C, B, A, so a later one may still use an
        // earlier one while closing.
        closing.assign(std::make_move_iterator(resources_.rbegin()), std::make_move_iterator(resources_.rend()));
        resources_.clear();
        // Each handle still calls forget as it closes below; with the tables empty it finds
        // nothing to remove.
        byIdentity_.clear();
    }
    FailureCollector failures;
    for (const auto& resource : closing) {
        failures.run([&resource] { resource->close(); });
    }
    failures.rethrow();
}

bool ResourceScope::closed() const {
    const std::lock_guard guard(mutex_);
    return closed_;
}

}  // namespace vesk::execution
