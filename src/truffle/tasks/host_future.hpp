#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "execution/failure_text.hpp"
#include "truffle/values/value.hpp"

// The completable future that every task rests on: settled once, by a value,
// a failure or a cancellation, with callbacks that run on the settling thread.
namespace vesk::truffle::tasks {

// How a future was settled.
enum class Outcome : std::uint8_t { Pending, Succeeded, Failed, Cancelled };

// The failure of a cancelled task. It has no message, so what Vesk code sees
// of it is its name.
class CancellationError final : public base::Failure, public execution::NamedHostFailure {
public:
    CancellationError() = default;
    [[nodiscard]] std::string_view hostClassName() const noexcept override { return "vesk.truffle.CancellationError"; }
};

class HostFuture {
public:
    HostFuture() = default;
    HostFuture(const HostFuture&) = delete;
    HostFuture& operator=(const HostFuture&) = delete;

    // Each answers whether this call settled the future; a settled future
    // keeps its first outcome. A missing failure is refused ("failure").
    bool succeed(RuntimeValues::Value value);
    bool fail(std::exception_ptr failure);
    bool cancel();

    [[nodiscard]] Outcome outcome() const;
    [[nodiscard]] bool done() const { return outcome() != Outcome::Pending; }

    // The value of a succeeded future; for any other settled one its failure
    // (a cancelled future's is a CancellationError) is rethrown. A pending
    // future is a state error "future is pending".
    [[nodiscard]] RuntimeValues::Value result() const;
    // The failure of a failed or cancelled future; null otherwise.
    [[nodiscard]] std::exception_ptr failure() const;

    // Runs `callback` once the future is settled: at once on this thread when
    // it already is, else on the thread that settles it, in the order given.
    // A failing callback does not keep later ones from running; its failure
    // is dropped, since the settling thread has no one to report it to.
    void whenDone(std::function<void()> callback);

    // Waits at most `timeout` for the settlement; answers whether it came.
    [[nodiscard]] bool waitFor(std::chrono::nanoseconds timeout) const;

    // Blocks until settled; an interrupt of the waiting thread fails with
    // InterruptedError and leaves the flag set. For host code that holds no
    // run lock.
    void wait() const;

private:
    bool settle(Outcome outcome, RuntimeValues::Value value, std::exception_ptr failure);

    mutable std::mutex mutex_;
    mutable std::condition_variable settled_;
    Outcome outcome_ = Outcome::Pending;
    RuntimeValues::Value value_;
    std::exception_ptr failure_;
    std::vector<std::function<void()>> callbacks_;
};

using HostFuturePtr = std::shared_ptr<HostFuture>;

}  // namespace vesk::truffle::tasks
