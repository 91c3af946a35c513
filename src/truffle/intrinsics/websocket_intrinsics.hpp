#pragma once

#include "truffle/nodes/intrinsics.hpp"

namespace vesk::truffle {

// WS_CONNECT, WS_SEND_TEXT, WS_SEND_BINARY, WS_PING, WS_RECEIVE, WS_FINISH,
// WS_CLOSE, WS_SUBPROTOCOL over the run's WebSocket transport.
void registerWebSocketIntrinsics(IntrinsicRegistry& registry);

}  // namespace vesk::truffle
