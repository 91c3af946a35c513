#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace vesk::truffle {

// A spin lock with a sequence count, for a slot read far more often than it
// is written. The count is even while free and odd while held; lock and
// unlock each move it on by one. A holder takes it like a spin lock
// (uncontended one bit test and set and one release store). A reader that
// only needs a consistent copy of words it can use without owning anything
// reads optimistically instead, with no write to the lock's line: `begin`,
// the words (atomic loads with acquire order), then `unchanged`, which holds
// when no holder came between. The words must be stored under the lock with
// release order: a reader that loads any word a holder stored then also sees
// that holder's odd count, so a torn copy never passes. On x86 the reader's
// path is plain loads. Use with std::lock_guard.
//
// A reader could be misled only by exactly 2^31 lock cycles between its two
// loads of the count.
class SequenceLock {
public:
    SequenceLock() noexcept = default;
    SequenceLock(const SequenceLock&) = delete;
    SequenceLock& operator=(const SequenceLock&) = delete;

    // Sets the count's odd bit (one locked bit test and set). A waiter's
    // attempt finds the bit set and leaves the count as it was.
    void lock() noexcept {
        while ((count_.fetch_or(1U, std::memory_order_acquire) & 1U) != 0) [[unlikely]] {
                // A waiter yields rather than burns its time slice, in case the
                // holder was preempted.
                while ((count_.load(std::memory_order_relaxed) & 1U) != 0) {
                    std::this_thread::yield();
                }
            }
    }
    // While held only the holder changes the count (a waiter sets a bit
    // already set), so a load and a store suffice.
    void unlock() noexcept { count_.store(count_.load(std::memory_order_relaxed) + 1, std::memory_order_release); }

    // The count before an optimistic read.
    [[nodiscard]] std::uint32_t begin() const noexcept { return count_.load(std::memory_order_acquire); }
    // Whether the words loaded since `begin` gave `before` are one state that
    // no holder touched: the lock was free then and has not been taken since.
    [[nodiscard]] bool unchanged(std::uint32_t before) const noexcept {
        return (before & 1U) == 0 && count_.load(std::memory_order_relaxed) == before;
    }

private:
    std::atomic<std::uint32_t> count_{0};
};

}  // namespace vesk::truffle
