#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// Field observation: OBSERVE_FIELDS, OBSERVE_FIELD.
void registerObservationIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
