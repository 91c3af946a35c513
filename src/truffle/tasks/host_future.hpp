#pragma once

#include <memory>
#include <string_view>

#include "base/failure.hpp"
#include "base/future.hpp"
#include "execution/failure_text.hpp"
#include "truffle/values/value.hpp"

// The completable future that every task rests on: settled once, by a value,
// a failure or a cancellation, with callbacks that run on the settling thread.
namespace vesk::truffle::tasks {

// How a future was settled.
using Outcome = base::Outcome;

// The failure of a cancelled task. It has no message, so what Vesk code sees
// of it is its name.
class CancellationError final : public base::Failure, public execution::NamedHostFailure {
public:
    CancellationError() = default;
    [[nodiscard]] std::string_view hostClassName() const noexcept override { return "vesk.truffle.CancellationError"; }
};

class HostFuture final : public base::Future<RuntimeValues::Value, CancellationError> {
public:
    // Blocks until settled; an interrupt of the waiting thread fails with
    // InterruptedError and leaves the flag set. For host code that holds no
    // run lock.
    void wait() const;
};

using HostFuturePtr = std::shared_ptr<HostFuture>;

}  // namespace vesk::truffle::tasks
