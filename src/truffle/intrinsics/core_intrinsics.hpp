#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The operations the standard library's foundation rests on: printLine,
// require, the application directory and delay.
void registerCoreIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
