#pragma once

#include <atomic>
#include <thread>

namespace vesk::truffle {

// A one-byte lock for sections of a few instructions that never call out
// (copying or swapping a value slot or a shared pointer), where a mutex would
// cost a second atomic operation and forty bytes per field. Uncontended, lock
// is one exchange and unlock one release store. A waiter yields rather than
// burns its time slice, in case the holder was preempted. Use with
// std::lock_guard.
class SpinLock {
public:
    SpinLock() noexcept = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void lock() noexcept {
        while (busy_.exchange(true, std::memory_order_acquire)) [[unlikely]] {
            while (busy_.load(std::memory_order_relaxed)) {
                std::this_thread::yield();
            }
        }
    }
    void unlock() noexcept { busy_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> busy_{false};
};

}  // namespace vesk::truffle
