#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// Adds every built-in operation of the standard library that this runtime
// implements; the program preparer calls it once before building trees.
void registerStandardIntrinsics(IntrinsicRegistry& registry);

// A new registry holding the standard intrinsics.
[[nodiscard]] IntrinsicRegistry standardIntrinsics();

}  // namespace vesk::truffle
