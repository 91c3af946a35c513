#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/failure.hpp"
#include "base/named_constants.hpp"
#include "truffle/intrinsics/http_capability.hpp"
#include "truffle/intrinsics/platform_values.hpp"

// The WebSocket capability as the intrinsics use it: client connections to
// ws:// and wss:// endpoints. Every blocking operation waits against its
// control in slices of at most 20 ms and fails with
// `PlatformWebSocketException`. The platform layer implements it
// (platform/websocket).
namespace vesk::truffle {

#define VESK_WEBSOCKET_OPERATIONS(X) X(CONNECT) X(SEND) X(RECEIVE) X(CLOSE)
#define VESK_WEBSOCKET_FAILURES(X)                                                                        \
    X(INVALID_REQUEST) X(CONNECT) X(TLS) X(HANDSHAKE) X(PROTOCOL) X(TIMEOUT) X(CANCELLED) X(CLOSED) X(BUSY) \
    X(MESSAGE_TOO_LARGE) X(IO)

enum class WebSocketOperation { VESK_WEBSOCKET_OPERATIONS(VESK_CONSTANT) };
enum class WebSocketFailure { VESK_WEBSOCKET_FAILURES(VESK_CONSTANT) };

[[nodiscard]] std::string_view name(WebSocketOperation operation) noexcept;
[[nodiscard]] std::string_view name(WebSocketFailure failure) noexcept;

// The events of a connection, one complete message or notice each. A closed
// family of value records: `std::visit` over `WebSocketEvent` names them all.
struct TextEvent {
    std::string text;
    [[nodiscard]] bool operator==(const TextEvent&) const = default;
};
struct BinaryEvent {
    std::vector<std::uint8_t> data;
    [[nodiscard]] bool operator==(const BinaryEvent&) const = default;
};
struct PongEvent {
    std::vector<std::uint8_t> data;
    [[nodiscard]] bool operator==(const PongEvent&) const = default;
};
// The peer's close status (1005 when its Close carried none) and reason.
struct ClosedEvent {
    std::int32_t code;
    std::string reason;
    [[nodiscard]] bool operator==(const ClosedEvent&) const = default;
};
using WebSocketEvent = std::variant<TextEvent, BinaryEvent, PongEvent, ClosedEvent>;

// The failure of a WebSocket operation; `uri` is the endpoint as given to
// connect. The cause may be absent.
class PlatformWebSocketException : public base::Failure {
public:
    PlatformWebSocketException(WebSocketOperation operation, WebSocketFailure reason, std::string uri,
                               std::string message, std::exception_ptr cause = nullptr)
        : Failure(std::move(message), std::move(cause)), operation_(operation), reason_(reason), uri_(std::move(uri)) {}

    [[nodiscard]] WebSocketOperation operation() const noexcept { return operation_; }
    [[nodiscard]] WebSocketFailure reason() const noexcept { return reason_; }
    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }

private:
    WebSocketOperation operation_;
    WebSocketFailure reason_;
    std::string uri_;
};

// One open connection. One receive and one send may run at once (from two
// threads); a second receive fails with BUSY, a second send waits for the
// first within its own timeout. Destroying the connection closes it.
class PlatformWebSocket {
public:
    virtual ~PlatformWebSocket() = default;

    // The endpoint as given to connect.
    [[nodiscard]] virtual const std::string& uri() const noexcept = 0;
    // One complete message as a single final frame; a message longer than
    // the connection's limit (text counted in UTF-8) fails with
    // MESSAGE_TOO_LARGE and the connection stays usable. A send that times
    // out or is cancelled once its frame was handed over closes the
    // connection, since the frame may be half written.
    virtual void sendText(std::string_view text, const OperationControl& control) = 0;
    virtual void sendBinary(std::span<const std::uint8_t> data, const OperationControl& control) = 0;
    // Does not wait for the Pong, which arrives as a `PongEvent`; a payload
    // over 125 bytes fails with INVALID_REQUEST and leaves the connection open.
    virtual void ping(std::span<const std::uint8_t> data, const OperationControl& control) = 0;
    // The next event. A time-out or cancellation leaves the event that comes
    // later for the next receive; after the peer's Close every receive gives
    // the same `ClosedEvent`; after a failure every receive repeats it.
    [[nodiscard]] virtual WebSocketEvent receive(const OperationControl& control) = 0;
    // The closing handshake: sends Close with `code` and `reason` (at most
    // 123 UTF-8 bytes), discards the data still arriving, waits within the
    // timeout for the peer's Close, then releases the connection, also when
    // it fails. Failures have the operation CLOSE; a code a Close may not
    // carry and a longer reason are INVALID_REQUEST and leave it open.
    virtual void finish(std::int32_t code, std::string_view reason, const OperationControl& control) = 0;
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
    [[nodiscard]] virtual std::shared_ptr<PlatformWebSocket> connect(const std::string& uri,
                                                                     const std::vector<PlatformHttpHeader>& headers,
                                                                     const std::vector<std::string>& subprotocols,
                                                                     std::int32_t maximumMessageBytes,
                                                                     const OperationControl& control) = 0;
};

}  // namespace vesk::truffle
