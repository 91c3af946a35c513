#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// FILE_WRITE_ATOMIC: a file replaced whole, durably, or left as it was.
// Failures reach Vesk code as std.filesystem FileExceptions.
void registerFileIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
