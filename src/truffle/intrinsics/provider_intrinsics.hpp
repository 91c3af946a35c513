#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// APPLICATION_PROVIDERS and PROVIDER_CREATE: the program's implementations of
// a service type, and new instances of them.
void registerProviderIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
