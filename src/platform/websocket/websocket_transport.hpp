#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/http/http_transport.hpp"
#include "platform/websocket/websocket_values.hpp"

// The WebSocket capability: client connections to ws:// and wss://
// endpoints. Every blocking operation waits against its control in slices of
// at most 20 ms and fails with `PlatformWebSocketException`.
namespace vesk::platform::websocket {

// One open connection. One receive and one send may run at once (from two
// threads); a second receive fails with BUSY, a second send waits for the
// first within its own timeout. Destroying the connection closes it.
class PlatformWebSocket {
public:
    virtual ~PlatformWebSocket() = default;

    // One complete message as a single final frame; a message longer than
    // the connection's limit (text counted in UTF-8) fails with
    // MESSAGE_TOO_LARGE and the connection stays usable. A send that times
    // out or is cancelled once its frame was handed over closes the
    // connection, since the frame may be half written.
    virtual void sendText(std::string_view text, const truffle::OperationControl& control) = 0;
    virtual void sendBinary(std::span<const std::uint8_t> data, const truffle::OperationControl& control) = 0;
    // Does not wait for the Pong, which arrives as a `PongEvent`; a payload
    // over 125 bytes fails with INVALID_REQUEST and leaves the connection open.
    virtual void ping(std::span<const std::uint8_t> data, const truffle::OperationControl& control) = 0;
    // The next event. A time-out or cancellation leaves the event that comes
    // later for the next receive; after the peer's Close every receive gives
    // the same `ClosedEvent`; after a failure every receive repeats it.
    [[nodiscard]] virtual WebSocketEvent receive(const truffle::OperationControl& control) = 0;
    // The subprotocol the server accepted, or an empty text.
    [[nodiscard]] virtual std::string subprotocol() const = 0;
    // Drops the connection at once, without a closing handshake; a second
    // close does nothing.
    virtual void close() = 0;
};

class WebSocketTransport {
public:
    virtual ~WebSocketTransport() = default;
    // Opens one connection (never reconnects). `headers` are additional
    // handshake headers in order; `subprotocols` are offered in preference
    // order; `maximumMessageBytes` bounds every complete message each way.
    [[nodiscard]] virtual std::shared_ptr<PlatformWebSocket> connect(
        const std::string& uri, const std::vector<http::PlatformHttpHeader>& headers,
        const std::vector<std::string>& subprotocols, std::int32_t maximumMessageBytes,
        const truffle::OperationControl& control) = 0;
};

// The transport over Boost.Beast: one client thread serves every connection
// of the transport; TLS verifies the peer and its host name and sends the
// host name (SNI). The client is made on the first connect and kept.
[[nodiscard]] std::unique_ptr<WebSocketTransport> makeWebSocketTransport(http::TlsTrust trust = {});

}  // namespace vesk::platform::websocket
