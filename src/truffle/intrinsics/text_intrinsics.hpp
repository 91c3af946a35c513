#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The operations of String, CodePoint and StringBuilder, and the text form
// of the toString members.
void registerTextIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
