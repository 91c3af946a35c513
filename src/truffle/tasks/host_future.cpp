/*
 * Waits for a future in 10 ms slices and tests the thread's interrupt flag only after a slice ends
 * unsettled, so a settled future wins over an interrupt.
 */
#include "truffle/tasks/host_future.hpp"

#include <chrono>
#include <string>

#include "execution/thread_interrupt.hpp"

namespace vesk::truffle::tasks {

void HostFuture::wait() const {
    constexpr auto slice = std::chrono::milliseconds(10);
    const auto interrupt = execution::ThreadInterrupt::current();
    while (!waitFor(slice)) {
        if (interrupt->isInterrupted()) {
            throw execution::InterruptedError(std::string("future wait was interrupted"));
        }
    }
}

}  // namespace vesk::truffle::tasks
