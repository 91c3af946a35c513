#include "execution/fair_reentrant_lock.hpp"

#include <string>

#include "base/failure.hpp"

namespace vesk::execution {

void FairReentrantLock::lock(int holds) {
    if (holds < 1) {
        throw base::ArgumentError(std::string("lock holds must be positive"));
    }
    const auto self = std::this_thread::get_id();
    if (owner_.load(std::memory_order_acquire) == self) {
        holds_ += holds;
        return;
    }
    std::unique_lock guard(mutex_);
    if (owner_.load(std::memory_order_relaxed) == std::thread::id() && queue_.empty()) {
        holds_ = holds;
        owner_.store(self, std::memory_order_release);
        return;
    }
    Waiter waiter(self, holds);
    queue_.push_back(&waiter);
    waiter.wake.wait(guard, [&waiter] { return waiter.granted; });
}

void FairReentrantLock::unlock() {
    if (!heldByCurrentThread()) {
        throw base::StateError(std::string("lock is not held by the current thread"));
    }
    if (holds_ > 1) {
        --holds_;
        return;
    }
    const std::lock_guard guard(mutex_);
    releaseLocked();
}

int FairReentrantLock::releaseAll() {
    if (!heldByCurrentThread()) {
        return 0;
    }
    const int released = holds_;
    const std::lock_guard guard(mutex_);
    releaseLocked();
    return released;
}

void FairReentrantLock::releaseLocked() {
    if (queue_.empty()) {
        holds_ = 0;
        owner_.store(std::thread::id(), std::memory_order_release);
        return;
    }
    Waiter* next = queue_.front();
    queue_.pop_front();
    holds_ = next->holds;
    owner_.store(next->thread, std::memory_order_release);
    next->granted = true;
    next->wake.notify_one();
}

bool FairReentrantLock::heldByCurrentThread() const noexcept {
    return owner_.load(std::memory_order_acquire) == std::this_thread::get_id();
}

int FairReentrantLock::holdCount() const noexcept {
    return heldByCurrentThread() ? holds_ : 0;
}

std::size_t FairReentrantLock::queueLength() const {
    const std::lock_guard guard(mutex_);
    return queue_.size();
}

}  // namespace vesk::execution
