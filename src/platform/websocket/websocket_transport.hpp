#pragma once

#include <memory>

#include "platform/http/http_transport.hpp"
#include "truffle/intrinsics/websocket_capability.hpp"

// The WebSocket capability over Boost.Beast (the capability itself:
// truffle/intrinsics/websocket_capability.hpp).
namespace vesk::platform::websocket {

using truffle::BinaryEvent;
using truffle::ClosedEvent;
using truffle::name;
using truffle::PlatformWebSocket;
using truffle::PlatformWebSocketException;
using truffle::PongEvent;
using truffle::TextEvent;
using truffle::WebSocketEvent;
using truffle::WebSocketFailure;
using truffle::WebSocketOperation;
using truffle::WebSocketTransport;

// The transport over Boost.Beast: each connection does its network work on
// its callers' threads (one thread of the transport looks up names); TLS
// verifies the peer and its host name and sends the host name (SNI). The
// client is made on the first connect and kept.
[[nodiscard]] std::unique_ptr<WebSocketTransport> makeWebSocketTransport(http::TlsTrust trust = {});

}  // namespace vesk::platform::websocket
