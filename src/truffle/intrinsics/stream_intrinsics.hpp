#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// Host streams (JAR_INPUT_STREAM_READ, JAR_OUTPUT_STREAM_WRITE,
// JAR_OUTPUT_STREAM_FLUSH, JAR_STREAM_CLOSE) and RESOURCE_CLOSE. Every
// blocking stream call runs with the run's lock lent out.
void registerStreamIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
