#include "execution/fair_reentrant_lock.hpp"

#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"

namespace vesk::execution {

std::uintptr_t FairReentrantLock::currentThread() noexcept {
    // Its address is the thread's identity while the thread lives; the
    // alignment keeps the flag bits clear.
    alignas(flags + 1) thread_local const char token{};
    return reinterpret_cast<std::uintptr_t>(&token);
}

void FairReentrantLock::lock(int holds) {
    if (holds < 1) {
        throw base::ArgumentError(std::string("lock holds must be positive"));
    }
    const auto self = currentThread();
    auto word = word_.load(std::memory_order_acquire);
    if ((word & ~flags) == self) {
        holds_ += holds;
        return;
    }
    if (word == 0 && word_.compare_exchange_strong(word, self, std::memory_order_acquire, std::memory_order_relaxed)) {
        holds_ = holds;
        return;
    }
    std::unique_lock guard(mutex_);
    if (claimOrJoinLocked(self)) {
        holds_ = holds;
        return;
    }
    Waiter waiter(self, holds);
    queue_.emplace_back(&waiter);
    waiter.wake.wait(guard, [&waiter] { return waiter.granted; });
}

bool FairReentrantLock::claimOrJoinLocked(std::uintptr_t claimant) {
    auto word = word_.load(std::memory_order_relaxed);
    while (true) {
        if (word == 0) {
            if (word_.compare_exchange_weak(word, claimant, std::memory_order_acquire, std::memory_order_relaxed)) {
                return true;
            }
        } else if ((word & inLine) != 0 ||
                   word_.compare_exchange_weak(word, word | inLine, std::memory_order_relaxed)) {
            return false;
        }
    }
}

void FairReentrantLock::unlock() {
    const auto self = currentThread();
    if (!heldBy(self)) {
        throw base::StateError(std::string("lock is not held by the current thread"));
    }
    if (holds_ > 1) {
        --holds_;
        return;
    }
    release(self);
}

int FairReentrantLock::releaseAll() {
    const auto self = currentThread();
    if (!heldBy(self)) {
        return 0;
    }
    const int released = holds_;
    release(self);
    return released;
}

void FairReentrantLock::release(std::uintptr_t self) {
    holds_ = 0;
    auto word = self;
    if (word_.compare_exchange_strong(word, 0, std::memory_order_release, std::memory_order_relaxed)) {
        return;
    }
    std::unique_lock guard(mutex_);
    auto granted = releaseLocked();
    guard.unlock();
    dispatch(std::move(granted));
}

void FairReentrantLock::enqueue(Work work, Spawn spawn, Refuse refuse) {
    std::unique_lock guard(mutex_);
    Queued queued{std::move(work), std::move(spawn), std::move(refuse)};
    if (!claimOrJoinLocked(reserved)) {
        queue_.emplace_back(std::move(queued));
        return;
    }
    // The lock was free and nothing was in line: the work's turn is now.
    guard.unlock();
    dispatch(std::move(queued));
}

std::optional<FairReentrantLock::Queued> FairReentrantLock::releaseLocked() {
    holds_ = 0;
    if (queue_.empty()) {
        word_.store(0, std::memory_order_release);
        return std::nullopt;
    }
    InLine next = std::move(queue_.front());
    queue_.pop_front();
    if (auto* queued = std::get_if<Queued>(&next)) {
        word_.store(reserved | lineFlag(), std::memory_order_release);
        return std::move(*queued);
    }
    Waiter* const waiter = std::get<Waiter*>(next);
    holds_ = waiter->holds;
    word_.store(waiter->thread | lineFlag(), std::memory_order_release);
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
    const auto self = currentThread();
    {
        const std::lock_guard guard(mutex_);
        holds_ = 1;
        word_.store(self | lineFlag(), std::memory_order_release);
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
            word_.store(self | lineFlag(), std::memory_order_release);
            continue;
        }
        // The work gave back its own holds; this one is the lock's turn for it.
        static_cast<void>(releaseLocked());  // the front is a thread or nothing
    }
}

bool FairReentrantLock::heldBy(std::uintptr_t thread) const noexcept {
    return (word_.load(std::memory_order_acquire) & ~flags) == thread;
}

bool FairReentrantLock::heldByCurrentThread() const noexcept { return heldBy(currentThread()); }

int FairReentrantLock::holdCount() const noexcept {
    return heldByCurrentThread() ? holds_ : 0;
}

std::size_t FairReentrantLock::queueLength() const {
    const std::lock_guard guard(mutex_);
    return queue_.size();
}

}  // namespace vesk::execution
