#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// What a program sees of its surroundings: its package, arguments, exit code,
// working directory and environment, APPLICATION_LOG_DEBUG, and the console
// (CONSOLE_READ, CONSOLE_WRITE).
void registerApplicationIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
