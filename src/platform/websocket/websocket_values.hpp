#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/named_constants.hpp"
#include "base/failure.hpp"

// The values that cross the WebSocket capability: the events a connection
// hands over and the failure every WebSocket operation raises.
namespace vesk::platform::websocket {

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

}  // namespace vesk::platform::websocket
