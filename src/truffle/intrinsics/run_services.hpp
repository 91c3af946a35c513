#pragma once

#include "execution/execution_state.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/program/guest_value_factory.hpp"

// What the object, observation and reflection operations take from the run.
namespace vesk::truffle::RunServices {

// The call's execution state; a builtin member reached through dispatch
// carries none, and the run entered on this thread is the one.
[[nodiscard]] execution::ExecutionState& state(const IntrinsicCall& call);

// The run's value factory (internal failure for a run made without the
// program's).
[[nodiscard]] const GuestValueFactory& values(const IntrinsicCall& call);

// The standard exception of `failure` (an argument error of the operation),
// thrown at the call: Vesk code catches it.
[[noreturn]] void throwCatchable(const IntrinsicCall& call, const std::exception_ptr& failure);

}  // namespace vesk::truffle::RunServices
