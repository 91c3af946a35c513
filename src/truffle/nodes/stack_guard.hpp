#pragma once

#include <cstdint>

// Guest recursion runs on the thread's C++ stack. Every activation checks
// that a safety margin of it is left, so runaway recursion ends the run with
// a failure instead of overflowing the stack.
namespace vesk::truffle::StackGuard {

namespace detail {
extern constinit thread_local std::uintptr_t limit;
// Finds the thread's stack bounds (once per thread) and returns the limit.
[[nodiscard]] std::uintptr_t findLimit() noexcept;
[[noreturn]] void exhausted();
}  // namespace detail

// The state error "guest call stack is exhausted" when less than the margin
// (256 KiB) of the thread's stack is left below this call.
inline void check() {
    char probe = 0;
    std::uintptr_t limit = detail::limit;
    if (limit == 0) {
        limit = detail::findLimit();
    }
    if (reinterpret_cast<std::uintptr_t>(&probe) < limit) {
        detail::exhausted();
    }
}

}  // namespace vesk::truffle::StackGuard
