#pragma once

#include <atomic>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>

#include "execution/fair_reentrant_lock.hpp"

namespace vesk::execution {

// The run's lock and the entry for callbacks from other threads. Guest code of
// one run executes only on the thread that holds the lock: the owner (the
// thread that created the scheduler) holds it from creation until `close`;
// blocking host work lends it out completely (`hostCall`); other threads take
// it for the duration of a callback (`invoke`, `tryInvoke`).
class GuestCallbackScheduler {
public:
    // While open, only the migration owner may enter guest code through
    // `invoke` or `tryInvoke`.
    class MigrationScope {
    public:
        MigrationScope(MigrationScope&& other) noexcept
            : scheduler_(std::exchange(other.scheduler_, nullptr)) {}
        MigrationScope(const MigrationScope&) = delete;
        MigrationScope& operator=(const MigrationScope&) = delete;
        MigrationScope& operator=(MigrationScope&&) = delete;
        // Closes an open scope; a failure of that close is dropped (call
        // `close` to see it).
        ~MigrationScope();

        // Does nothing when already closed; otherwise requires the lock and
        // the migration ownership, and ends this scope.
        void close();

    private:
        friend class GuestCallbackScheduler;
        explicit MigrationScope(GuestCallbackScheduler& scheduler) : scheduler_(&scheduler) {}

        GuestCallbackScheduler* scheduler_;  // null once closed
    };

    // The current thread becomes the owner and takes the lock once.
    GuestCallbackScheduler();
    GuestCallbackScheduler(const GuestCallbackScheduler&) = delete;
    GuestCallbackScheduler& operator=(const GuestCallbackScheduler&) = delete;
    ~GuestCallbackScheduler();

    // Runs blocking host work with the lock released completely, then takes
    // back every hold (waiting in line) and returns the work's result or
    // rethrows its failure. Requires the current thread to hold the lock.
    template <typename Operation>
    decltype(auto) hostCall(Operation&& operation) {
        const LentLock lent(*this);
        return std::forward<Operation>(operation)();
    }

    // Runs guest code from any thread under the lock; fails with "Vesk
    // execution is closed" once the run has ended.
    template <typename Supplier>
    decltype(auto) invoke(Supplier&& supplier) {
        const Entry entry(*this);
        entry.requireOpen();
        return std::forward<Supplier>(supplier)();
    }

    // Queues `work`, which must start with `invoke`, for its turn of the lock
    // without holding a thread meanwhile: it runs on a thread `spawn` starts or
    // on one that finished queued work just before it
    // (`FairReentrantLock::enqueue`); `refuse` learns why it never ran when
    // no thread could be started for it.
    void invokeInLine(FairReentrantLock::Work work, FairReentrantLock::Spawn spawn,
                      FairReentrantLock::Refuse refuse) {
        lock_.enqueue(std::move(work), std::move(spawn), std::move(refuse));
    }

    // As `invoke`, but a closed run makes it return false without running.
    template <typename Action>
    bool tryInvoke(Action&& action) {
        const Entry entry(*this);
        if (closed()) {
            return false;
        }
        std::forward<Action>(action)();
        return true;
    }

    // True when the current thread holds the lock and either is not the
    // owner or is inside a host call.
    [[nodiscard]] bool isBorrowedExecution() const noexcept;

    [[nodiscard]] MigrationScope migrationScope();

    // Marks the run closed and releases the owner's creation hold; a second
    // call does nothing.
    void close();

    [[nodiscard]] bool closed() const noexcept { return closed_.load(std::memory_order_acquire); }
    [[nodiscard]] std::thread::id owner() const noexcept { return owner_; }
    [[nodiscard]] bool heldByCurrentThread() const noexcept { return lock_.heldByCurrentThread(); }
    // The current thread's holds of the run's lock.
    [[nodiscard]] int holdCount() const noexcept { return lock_.holdCount(); }
    // How many threads wait for the run's lock (a snapshot, for diagnostics).
    [[nodiscard]] std::size_t waitingThreads() const { return lock_.queueLength(); }

private:
    // Lends every hold of the current thread out for its lifetime.
    class LentLock {
    public:
        explicit LentLock(GuestCallbackScheduler& scheduler);
        LentLock(const LentLock&) = delete;
        LentLock& operator=(const LentLock&) = delete;
        ~LentLock();

    private:
        GuestCallbackScheduler& scheduler_;
        const bool owner_;  // lent by the owner thread, which counts its borrowed depth
        std::optional<MigrationScope> migration_;
        int holds_ = 0;
    };

    // One hold of the lock for a callback, checked against a migration.
    class Entry {
    public:
        explicit Entry(GuestCallbackScheduler& scheduler);
        Entry(const Entry&) = delete;
        Entry& operator=(const Entry&) = delete;
        ~Entry();
        void requireOpen() const;

    private:
        GuestCallbackScheduler& scheduler_;
    };

    void requireOwner() const;
    [[noreturn]] static void throwNotOwner();
    void requireMigrationOwner() const;

    const std::thread::id owner_;
    FairReentrantLock lock_;
    // How many host calls the owner thread is inside. Only the owner's depth
    // tells a borrowed execution (another thread holding the lock always is
    // one), so it is a plain count the owner thread alone touches.
    int ownerBorrowedDepth_ = 0;
    std::atomic<std::thread::id> migrationOwner_{};
    int migrationDepth_ = 0;  // changed only by the lock holder
    std::atomic<bool> closed_{false};
};

}  // namespace vesk::execution
