#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The operations of the built-in collections: constructors, members, index
// reads and writes, and the iterators of `for` loops over them.
void registerCollectionIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
