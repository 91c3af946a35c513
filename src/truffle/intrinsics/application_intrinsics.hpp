#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// What a program sees of its surroundings: APPLICATION_WORKING_DIRECTORY,
// APPLICATION_ENVIRONMENT and APPLICATION_LOG_DEBUG.
void registerApplicationIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
