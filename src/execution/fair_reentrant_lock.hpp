#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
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
// Taking a free lock nobody waits for and giving it back when nobody waits
// are one atomic operation each, without the mutex; the mutex orders only the
// line of waiters and every hand-over to one.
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

    // Gives up every hold of the current thread and returns how many there
    // were (0, giving up nothing, when it holds none).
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
        Waiter(std::uintptr_t waiting, int wanted) : thread(waiting), holds(wanted) {}
        std::uintptr_t thread;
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

    // The state word: the owning thread's token, or `reserved` while the
    // lock is kept for queued work whose thread has not claimed it yet, and
    // `inLine` while anyone waits. It changes without mutex_ only from 0 to a
    // token (a free lock taken) and from the bare token back to 0 (a release
    // nobody waits for); a thread joins the line by setting `inLine` under
    // mutex_, which makes the owner's release take mutex_ and hand over.
    static constexpr std::uintptr_t inLine = 1;
    static constexpr std::uintptr_t reserved = 2;
    static constexpr std::uintptr_t flags = inLine | reserved;

    // The current thread's token: never 0 and clear of `flags`.
    [[nodiscard]] static std::uintptr_t currentThread() noexcept;

    // Takes the lock for the current thread when it is free and nobody is in
    // line, or marks the word `inLine` for an entry about to join the line
    // (false). The caller holds mutex_.
    [[nodiscard]] bool claimOrJoinLocked(std::uintptr_t claimant);
    // The word's `inLine` as the queue stands.
    [[nodiscard]] std::uintptr_t lineFlag() const noexcept { return queue_.empty() ? 0 : inLine; }
    [[nodiscard]] bool heldBy(std::uintptr_t thread) const noexcept;
    // Gives up the lock after the last hold of `self`, the current thread.
    void release(std::uintptr_t self);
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
    std::atomic<std::uintptr_t> word_{0};
    int holds_ = 0;  // written by the owner, or under mutex_ at a hand-over
    std::deque<InLine> queue_;
};

}  // namespace vesk::execution
