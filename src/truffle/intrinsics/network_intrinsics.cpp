/*
 * Finds the transports that HTTP and WebSocket calls run on and registers both groups of
 * intrinsics. Each lookup asks the run's platform for the capability interface, then for the one
 * transport, so a platform may offer either without the other.
 */
#include "truffle/intrinsics/network_intrinsics.hpp"

#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/host_services.hpp"
#include "truffle/intrinsics/http_intrinsics.hpp"
#include "truffle/intrinsics/network_capabilities.hpp"
#include "truffle/intrinsics/websocket_intrinsics.hpp"

namespace vesk::truffle {
namespace {

const NetworkCapabilities* capabilitiesOf(const execution::ExecutionState& state) {
    // The cast gives null both for a run with no platform and for a platform that does not
    // implement the interface, so the callers need only one test.
    return dynamic_cast<const NetworkCapabilities*>(state.context().platform().get());
}

}  // namespace

HttpTransport& httpTransportOf(const execution::ExecutionState& state) {
    const NetworkCapabilities* capabilities = capabilitiesOf(state);
    if (capabilities == nullptr || capabilities->httpTransport() == nullptr) {
        execution::failUnavailable(execution::PlatformCapability::HTTP);
    }
    return *capabilities->httpTransport();
}

WebSocketTransport& webSocketTransportOf(const execution::ExecutionState& state) {
    const NetworkCapabilities* capabilities = capabilitiesOf(state);
    if (capabilities == nullptr || capabilities->webSocketTransport() == nullptr) {
        execution::failUnavailable(execution::PlatformCapability::WEBSOCKET);
    }
    return *capabilities->webSocketTransport();
}

void registerNetworkIntrinsics(IntrinsicRegistry& registry) {
    registerHttpIntrinsics(registry);
    registerWebSocketIntrinsics(registry);
}

}  // namespace vesk::truffle
