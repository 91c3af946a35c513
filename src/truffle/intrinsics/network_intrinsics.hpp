#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// The HTTP and WebSocket intrinsics (http_intrinsics.hpp, websocket_intrinsics.hpp).
void registerNetworkIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
