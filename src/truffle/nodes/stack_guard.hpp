#pragma once

#include <cstdint>

// Guest recursion runs on the thread's C++ stack. Every activation checks
// that a safety margin of it is left (ValueStack::checkDepth), so runaway
// recursion ends the run with a failure instead of overflowing the stack.
namespace vesk::truffle::StackGuard {

// The lowest address an activation may start below and still leave the
// margin (256 KiB) of the calling thread's stack; 0 when the bounds are
// unknown (never refuse).
[[nodiscard]] std::uintptr_t limit() noexcept;
// The state error "guest call stack is exhausted".
[[noreturn]] void exhausted();

}  // namespace vesk::truffle::StackGuard
