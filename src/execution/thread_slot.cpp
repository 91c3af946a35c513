/*
 * Issues slot ids from a process-wide atomic counter starting at 1; relaxed ordering suffices
 * because just uniqueness matters.
 */
#include "execution/thread_slot.hpp"

#include <atomic>

namespace vesk::execution {

std::uint64_t newThreadSlotId() noexcept {
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace vesk::execution
