/*
 * Gives each thread a shared interrupt flag and a sleep that an interrupt from another thread can
 * cut short.
 */
#include "execution/thread_interrupt.hpp"

namespace vesk::execution {

std::shared_ptr<ThreadInterrupt> ThreadInterrupt::current() {
    thread_local const std::shared_ptr<ThreadInterrupt> own = std::make_shared<ThreadInterrupt>();
    return own;
}

void ThreadInterrupt::interrupt() {
    {
        // Setting the flag under the mutex keeps the wakeup from being lost: otherwise it could
        // fall between the sleeper's test of the flag and its wait.
        const std::lock_guard guard(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool ThreadInterrupt::clear() noexcept {
    return flag_.exchange(false, std::memory_order_acq_rel);
}

void ThreadInterrupt::sleepFor(std::chrono::nanoseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    std::unique_lock guard(mutex_);
    // The flag is tested before the first wait, so an earlier interrupt ends the sleep at once;
    // the fixed deadline keeps spurious wakeups from lengthening it.
    const bool interrupted = wake_.wait_until(guard, deadline, [this] { return isInterrupted(); });
    if (interrupted) {
        flag_.store(false, std::memory_order_release);
        throw InterruptedError(std::string("sleep interrupted"));
    }
}

}  // namespace vesk::execution
