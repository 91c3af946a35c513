#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The wall clock (TIME_SYSTEM_CLOCK, TIME_CLOCK_NOW) and the run's system
// value with its time zone (SYSTEM_CURRENT, SYSTEM_TIME_ZONE,
// SYSTEM_SET_TIME_ZONE, SYSTEM_FORMAT_TIME).
void registerSystemIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
