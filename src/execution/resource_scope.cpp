#include "execution/resource_scope.hpp"

#include <algorithm>

#include "execution/suppression.hpp"

namespace vesk::execution {

ManagedResource::ManagedResource(std::string name, std::shared_ptr<HostResource> hostValue,
                                 std::weak_ptr<ResourceScope> scope)
    : name_(std::move(name)),
      scope_(std::move(scope)),
      hostValue_(base::requirePresent(std::move(hostValue), "value")) {}

std::shared_ptr<HostResource> ManagedResource::hostValue() const {
    const std::lock_guard guard(mutex_);
    if (!hostValue_) {
        throw base::StateError(std::string("closed resource is unavailable"));
    }
    return hostValue_;
}

void ManagedResource::close() {
    std::shared_ptr<HostResource> value;
    {
        const std::lock_guard guard(mutex_);
        value = std::move(hostValue_);
        hostValue_.reset();
    }
    if (!value) {
        return;
    }
    if (const auto scope = scope_.lock()) {
        scope->forget(*this);
    }
    try {
        value->close();
    } catch (...) {
        throw ResourceCloseException("failed to close " + name_, std::current_exception());
    }
}

std::shared_ptr<ResourceScope> ResourceScope::create() {
    return std::shared_ptr<ResourceScope>(new ResourceScope());
}

std::shared_ptr<ManagedResource> ResourceScope::registerResource(std::string name,
                                                                 std::shared_ptr<HostResource> hostValue) {
    const std::lock_guard guard(mutex_);
    if (closed_) {
        throw base::StateError(std::string("resource scope is closed"));
    }
    auto resource = std::make_shared<ManagedResource>(std::move(name), std::move(hostValue), weak_from_this());
    resources_.push_back(resource);
    return resource;
}

void ResourceScope::forget(const ManagedResource& resource) {
    const std::lock_guard guard(mutex_);
    std::erase_if(resources_, [&resource](const auto& held) { return held.get() == &resource; });
}

void ResourceScope::close() {
    std::vector<std::shared_ptr<ManagedResource>> closing;
    {
        const std::lock_guard guard(mutex_);
        if (closed_) {
            return;
        }
        closed_ = true;
        closing.swap(resources_);
    }
    FailureCollector failures;
    for (auto resource = closing.rbegin(); resource != closing.rend(); ++resource) {
        failures.run([&resource] { (*resource)->close(); });
    }
    failures.rethrow();
}

bool ResourceScope::closed() const {
    const std::lock_guard guard(mutex_);
    return closed_;
}

}  // namespace vesk::execution
