#pragma once

#include <cstdint>
#include <memory>
#include <utility>

namespace vesk::ui::component {

namespace detail {

// What a subscription reaches: the listener set it was added to.
class ListenerOwner {
public:
    virtual ~ListenerOwner() = default;
    virtual void remove(std::uint64_t id) noexcept = 0;
};

}  // namespace detail

// The handle of one registered listener. Dropping it keeps the listener (as
// long as the observable lives); cancel() removes it. Cancelling is
// idempotent and safe after the observable is gone, and a listener cancelled
// while a notification is running is not called for the rest of it.
class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::ListenerOwner> owner, std::uint64_t id) noexcept
        : owner_(std::move(owner)), id_(id) {}

    void cancel() noexcept {
        if (const auto owner = owner_.lock()) {
            owner->remove(id_);
        }
        owner_.reset();
    }

private:
    std::weak_ptr<detail::ListenerOwner> owner_;
    std::uint64_t id_ = 0;
};

// Cancels its subscription when it ends: for listeners whose target dies with
// their owner.
class ScopedSubscription {
public:
    ScopedSubscription() = default;
    explicit ScopedSubscription(Subscription subscription) noexcept : subscription_(std::move(subscription)) {}
    ScopedSubscription(ScopedSubscription&& other) noexcept : subscription_(std::exchange(other.subscription_, {})) {}
    ScopedSubscription& operator=(ScopedSubscription&& other) noexcept {
        if (this != &other) {
            subscription_.cancel();
            subscription_ = std::exchange(other.subscription_, {});
        }
        return *this;
    }
    ScopedSubscription(const ScopedSubscription&) = delete;
    ScopedSubscription& operator=(const ScopedSubscription&) = delete;
    ~ScopedSubscription() { subscription_.cancel(); }

    void cancel() noexcept { subscription_.cancel(); }

private:
    Subscription subscription_;
};

}  // namespace vesk::ui::component
