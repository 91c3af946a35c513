#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// Bytes, text coding, host streams and resource closing (io_intrinsics.hpp,
// stream_intrinsics.hpp), the clock and the run's system and time zone
// (system_intrinsics.hpp).
void registerTimeAndIoIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
