/*
 * Computes how far down the calling thread's stack guest calls may go, and raises the failure for
 * having no room left.
 */
#include "truffle/nodes/stack_guard.hpp"

#include <pthread.h>

#include "base/failure.hpp"

namespace vesk::truffle::StackGuard {
namespace {

constexpr std::uintptr_t margin = std::uintptr_t{256} * 1024;

}  // namespace

std::uintptr_t limit() noexcept {
    pthread_attr_t attributes;
    void* lowest = nullptr;
    std::size_t size = 0;
    std::uintptr_t found = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
        // A stack of 512 KiB or less leaves 0, as the margin would take at least half of it.
        if (pthread_attr_getstack(&attributes, &lowest, &size) == 0 && size > 2 * margin) {
            found = reinterpret_cast<std::uintptr_t>(lowest) + margin;
        }
        pthread_attr_destroy(&attributes);
    }
    return found;
}

void exhausted() { throw base::StateError("guest call stack is exhausted"); }

}  // namespace vesk::truffle::StackGuard
