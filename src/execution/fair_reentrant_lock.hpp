#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace vesk::execution {

// A reentrant lock that waiting threads acquire strictly in arrival order: a
// release hands the lock straight to the longest-waiting thread, and a thread
// arriving while others wait queues behind them even when the lock is free at
// that instant. `releaseAll` gives up every hold of the current thread at once
// and `lock(count)` takes a number of holds back in one turn in the queue,
// which is what a host call needs to lend the run's lock out and restore it.
// Waiting for the lock is not interruptible: a holder always lets it go soon.
class FairReentrantLock {
public:
    FairReentrantLock() = default;
    FairReentrantLock(const FairReentrantLock&) = delete;
    FairReentrantLock& operator=(const FairReentrantLock&) = delete;

    // Takes `holds` holds (at least 1), waiting in line if another thread owns
    // the lock or others are waiting.
    void lock(int holds = 1);

    // Gives up one hold; fails with a state error when the current thread
    // holds none.
    void unlock();

    // Gives up every hold of the current thread and returns how many there were.
    int releaseAll();

    [[nodiscard]] bool heldByCurrentThread() const noexcept;

    // The current thread's hold count (0 when it does not hold the lock).
    [[nodiscard]] int holdCount() const noexcept;

    // How many threads wait for the lock (a snapshot, for diagnostics).
    [[nodiscard]] std::size_t queueLength() const;

private:
    struct Waiter {
        Waiter(std::thread::id waiting, int wanted) : thread(waiting), holds(wanted) {}
        std::thread::id thread;
        int holds;
        bool granted = false;
        std::condition_variable wake;
    };

    // Hands the lock to the first waiter or frees it; the caller holds mutex_.
    void releaseLocked();

    mutable std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int holds_ = 0;  // written by the owner, or under mutex_ at a hand-over
    std::deque<Waiter*> queue_;
};

}  // namespace vesk::execution
