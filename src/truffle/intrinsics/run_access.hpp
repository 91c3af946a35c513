#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

class GuestValueFactory;

// The run's state of a call; "execution state is unavailable" without one.
[[nodiscard]] execution::ExecutionState& stateOf(const IntrinsicCall& call);

// The run's value factory when it is the prepared program's, else null (runs
// over a plain factory in tests).
[[nodiscard]] const GuestValueFactory* programFactory(const execution::ExecutionState& state);

// The same, required: "guest value factory is unavailable" otherwise.
[[nodiscard]] const GuestValueFactory& factoryOf(const execution::ExecutionState& state);

}  // namespace vesk::truffle
