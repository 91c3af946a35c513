#include "execution/fair_reentrant_lock.hpp"

#include <string>
#include <utility>
#include <vector>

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
    if (owner_.load(std::memory_order_relaxed) == std::thread::id() && !reserved_ && queue_.empty()) {
        holds_ = holds;
        owner_.store(self, std::memory_order_release);
        return;
    }
    Waiter waiter(self, holds);
    queue_.emplace_back(&waiter);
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
    std::unique_lock guard(mutex_);
    auto granted = releaseLocked();
    guard.unlock();
    dispatch(std::move(granted));
}

int FairReentrantLock::releaseAll() {
    if (!heldByCurrentThread()) {
        return 0;
    }
    const int released = holds_;
    std::unique_lock guard(mutex_);
    auto granted = releaseLocked();
    guard.unlock();
    dispatch(std::move(granted));
    return released;
}

void FairReentrantLock::enqueue(Work work, Spawn spawn, Refuse refuse) {
    std::unique_lock guard(mutex_);
    queue_.emplace_back(Queued{std::move(work), std::move(spawn), std::move(refuse)});
    if (owner_.load(std::memory_order_relaxed) != std::thread::id() || reserved_ || queue_.size() > 1) {
        return;
    }
    // The lock is free and nothing was in line: the work's turn is now.
    auto granted = std::get<Queued>(std::move(queue_.front()));
    queue_.pop_front();
    reserved_ = true;
    guard.unlock();
    dispatch(std::move(granted));
}

std::optional<FairReentrantLock::Queued> FairReentrantLock::releaseLocked() {
    holds_ = 0;
    owner_.store(std::thread::id(), std::memory_order_release);
    if (queue_.empty()) {
        return std::nullopt;
    }
    InLine next = std::move(queue_.front());
    queue_.pop_front();
    if (auto* queued = std::get_if<Queued>(&next)) {
        reserved_ = true;
        return std::move(*queued);
    }
    Waiter* const waiter = std::get<Waiter*>(next);
    holds_ = waiter->holds;
    owner_.store(waiter->thread, std::memory_order_release);
    waiter->granted = true;
    waiter->wake.notify_one();
    return std::nullopt;
}

void FairReentrantLock::dispatch(std::optional<Queued> granted) {
    std::vector<std::pair<Refuse, std::exception_ptr>> refused;
    while (granted.has_value()) {
        Queued starting = std::move(*granted);
        granted.reset();
        try {
            starting.spawn([this, work = std::move(starting.work)]() mutable { runQueued(std::move(work)); });
        } catch (...) {
            // No thread for it: its turn passes to the next in line, so that
            // the lock is never kept for nobody.
            refused.emplace_back(std::move(starting.refuse), std::current_exception());
            const std::lock_guard guard(mutex_);
            reserved_ = false;
            granted = releaseLocked();
        }
    }
    // Only once the lock has moved on: a refusal may settle work whose
    // callbacks wait for the lock.
    for (auto& [refuse, failure] : refused) {
        refuse(failure);
    }
}

void FairReentrantLock::runQueued(Work work) {
    const auto self = std::this_thread::get_id();
    {
        const std::lock_guard guard(mutex_);
        reserved_ = false;
        holds_ = 1;
        owner_.store(self, std::memory_order_release);
    }
    while (work) {
        try {
            work();
        } catch (...) {  // NOLINT(bugprone-empty-catch): the work settles its own outcome
        }
        work = nullptr;
        std::unique_lock guard(mutex_);
        if (!queue_.empty() && std::holds_alternative<Queued>(queue_.front())) {
            // The next in line is work too: it runs here, on a thread already awake.
            work = std::get<Queued>(std::move(queue_.front())).work;
            queue_.pop_front();
            holds_ = 1;
            continue;
        }
        // The work gave back its own holds; this one is the lock's turn for it.
        static_cast<void>(releaseLocked());  // the front is a thread or nothing
    }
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
