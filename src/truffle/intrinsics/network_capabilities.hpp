#pragma once

#include <memory>

#include "truffle/intrinsics/http_capability.hpp"
#include "truffle/intrinsics/websocket_capability.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle {

// The network capabilities a run's `PlatformServices` may offer; the HTTP and
// WebSocket intrinsics find them by this interface. A platform without one
// returns null for it.
class NetworkCapabilities {
public:
    virtual ~NetworkCapabilities() = default;
    [[nodiscard]] virtual const std::shared_ptr<HttpTransport>& httpTransport() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<WebSocketTransport>& webSocketTransport() const = 0;
};

// The run's transports; a platform without one fails with "http capability
// is unavailable" or "WebSocket capability is unavailable".
[[nodiscard]] HttpTransport& httpTransportOf(const execution::ExecutionState& state);
[[nodiscard]] WebSocketTransport& webSocketTransportOf(const execution::ExecutionState& state);

}  // namespace vesk::truffle
