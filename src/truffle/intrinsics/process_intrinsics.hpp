#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// PROCESS_RUN: one child process run to its end with the run's lock lent out,
// handed back as the std.process completion record.
void registerProcessIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
