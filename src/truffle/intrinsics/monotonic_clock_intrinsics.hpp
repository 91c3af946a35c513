#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The monotonic clock (TIME_MONOTONIC_NANOSECONDS): nanoseconds from an
// arbitrary origin that a wall-clock step never moves, for timeouts and
// heartbeats.
void registerMonotonicClockIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
