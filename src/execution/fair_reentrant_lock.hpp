#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace vesk::execution {

// A reentrant lock that waiting threads acquire strictly in arrival order: a
// release hands the lock straight to the longest-waiting thread, and a thread
// arriving while others wait queues behind them even when the lock is free at
// that instant. `releaseAll` gives up every hold of the current thread at once
// and `lock(count)` takes a number of holds back in one turn in the queue,
// which is what a host call needs to lend the run's lock out and restore it.
// Waiting for the lock is not interruptible: a holder always lets it go soon.
//
// Work that must hold the lock before it does anything can wait in line
// without a thread (`enqueue`). Handing the lock to a sleeping thread costs a
// wake-up on the critical path; a line of queued work instead passes the lock
// along on the thread that ran the previous piece, so only the first piece of
// a run of them needs a thread to be woken.
class FairReentrantLock {
public:
    using Work = std::function<void()>;
    // Starts a thread that calls its argument.
    using Spawn = std::function<void(Work)>;
    // Told why queued work never ran (no thread could be started for it).
    using Refuse = std::function<void(std::exception_ptr)>;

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

    // Queues `work` in line as a waiting thread would. When its turn comes the
    // lock is kept for it and `work` runs holding one hold, on the thread that
    // finished the queued work before it, else on a thread `spawn` starts
    // (called on the releasing thread, never under the lock's own state).
    // `work` must give back every hold it takes; its failures are dropped.
    // When `spawn` fails, the lock goes to the next in line and `refuse`
    // gets that failure instead; it must not throw.
    void enqueue(Work work, Spawn spawn, Refuse refuse);

    // How many threads and pieces of work wait for the lock (a snapshot, for
    // diagnostics).
    [[nodiscard]] std::size_t queueLength() const;

private:
    struct Waiter {
        Waiter(std::thread::id waiting, int wanted) : thread(waiting), holds(wanted) {}
        std::thread::id thread;
        int holds;
        bool granted = false;
        std::condition_variable wake;
    };

    struct Queued {
        Work work;
        Spawn spawn;
        Refuse refuse;
    };
    using InLine = std::variant<Waiter*, Queued>;

    // Hands the lock to the first in line or frees it; the caller holds
    // mutex_. Queued work that gets the lock this way is returned, to be
    // spawned once mutex_ is released.
    [[nodiscard]] std::optional<Queued> releaseLocked();
    // Starts queued work that was handed the lock.
    void dispatch(std::optional<Queued> granted);
    // Runs `work` on the current thread, which the lock was kept for, then the
    // queued work that follows it in line, then lets the lock go.
    void runQueued(Work work);

    mutable std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    int holds_ = 0;  // written by the owner, or under mutex_ at a hand-over
    bool reserved_ = false;  // handed to queued work whose thread has not claimed it yet
    std::deque<InLine> queue_;
};

}  // namespace vesk::execution
