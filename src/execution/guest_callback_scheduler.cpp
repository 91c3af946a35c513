/*
 * Ties guest code to whichever thread holds one fair lock, with migration and closing checks on
 * top. The constructor's hold lasts until close; in between, LentLock gives up all of a thread's
 * holds around host work and Entry takes one for a callback. An open migration is a recorded
 * thread id, which Entry and new scopes check, plus a nesting depth.
 */
#include "execution/guest_callback_scheduler.hpp"

#include <string>

#include "base/failure.hpp"
#include "execution/state_migration.hpp"

namespace vesk::execution {

GuestCallbackScheduler::GuestCallbackScheduler() : owner_(std::this_thread::get_id()) {
    lock_.lock();
}

GuestCallbackScheduler::~GuestCallbackScheduler() = default;

// Tests the lock, not owner_: a callback thread inside invoke passes too.
void GuestCallbackScheduler::requireOwner() const {
    if (!lock_.heldByCurrentThread()) {
        throwNotOwner();
    }
}

void GuestCallbackScheduler::throwNotOwner() {
    throw base::StateError(std::string("Vesk callbacks must run on the execution thread"));
}

void GuestCallbackScheduler::requireMigrationOwner() const {
    // A default thread id means that no migration is open.
    const auto migrating = migrationOwner_.load(std::memory_order_acquire);
    if (migrating != std::thread::id() && migrating != std::this_thread::get_id()) {
        throw StateMigrationFailure(std::string("Asynchronous guest callbacks are not allowed during state migration"));
    }
}

bool GuestCallbackScheduler::isBorrowedExecution() const noexcept {
    // The owner calling invoke inside a hostCall has depth 1, so this is true; outside one, depth
    // 0 gives false.
    return lock_.heldByCurrentThread() && (std::this_thread::get_id() != owner_ || ownerBorrowedDepth_ >= 1);
}

GuestCallbackScheduler::MigrationScope GuestCallbackScheduler::migrationScope() {
    requireOwner();
    requireMigrationOwner();
    migrationOwner_.store(std::this_thread::get_id(), std::memory_order_release);
    ++migrationDepth_;
    return MigrationScope(*this);
}

void GuestCallbackScheduler::MigrationScope::close() {
    if (scheduler_ == nullptr) {
        return;
    }
    // Both checks come before scheduler_ is cleared, so a close that fails leaves the scope open.
    scheduler_->requireOwner();
    scheduler_->requireMigrationOwner();
    GuestCallbackScheduler& scheduler = *std::exchange(scheduler_, nullptr);
    // Scopes nest: closing at depth 2 keeps the owner recorded, closing at depth 1 clears it.
    if (scheduler.migrationDepth_-- == 1) {
        scheduler.migrationOwner_.store(std::thread::id(), std::memory_order_release);
    }
}

GuestCallbackScheduler::MigrationScope::~MigrationScope() {
    try {
        close();
    } catch (const base::Failure&) {
        // Reported only by an explicit close.
    }
}

void GuestCallbackScheduler::close() {
    if (closed()) {
        return;
    }
    requireOwner();
    // Set before the hold goes, so the next thread to get the lock finds the run closed.
    closed_.store(true, std::memory_order_release);
    lock_.unlock();
}

GuestCallbackScheduler::LentLock::LentLock(GuestCallbackScheduler& scheduler)
    : scheduler_(scheduler), owner_(std::this_thread::get_id() == scheduler.owner_) {
    // A migration scope needs the lock, so a thread without it fails there
    // with the owner test's message; releasing every hold tells the rest.
    if (StateMigrationMark::activeFor(scheduler)) {
        migration_.emplace(scheduler.migrationScope());
    }
    if (owner_) {
        ++scheduler.ownerBorrowedDepth_;
    }
    holds_ = scheduler.lock_.releaseAll();
    if (holds_ == 0) {
        // Undone by hand, because the destructor does not run when the constructor throws.
        if (owner_) {
            --scheduler.ownerBorrowedDepth_;
        }
        throwNotOwner();
    }
}

GuestCallbackScheduler::LentLock::~LentLock() {
    if (owner_) {
        --scheduler_.ownerBorrowedDepth_;
    }
    // Takes all holds back in one turn, 3 for 3 given up, and must precede the reset: closing the
    // migration scope requires the lock.
    scheduler_.lock_.lock(holds_);
    migration_.reset();
}

GuestCallbackScheduler::Entry::Entry(GuestCallbackScheduler& scheduler) : scheduler_(scheduler) {
    scheduler.requireMigrationOwner();
    scheduler.lock_.lock();
    try {
        // A migration may have begun while this thread waited in line.
        scheduler.requireMigrationOwner();
    } catch (...) {
        scheduler.lock_.unlock();
        throw;
    }
}

GuestCallbackScheduler::Entry::~Entry() {
    scheduler_.lock_.unlock();
}

void GuestCallbackScheduler::Entry::requireOpen() const {
    if (scheduler_.closed()) {
        throw base::StateError(std::string("Vesk execution is closed"));
    }
}

}  // namespace vesk::execution
