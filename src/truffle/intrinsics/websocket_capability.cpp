/*
 * Gives WebSocket operations and failures their names, from arrays built with the same lists as
 * the enums, so each value is its name's index.
 */
#include "truffle/intrinsics/websocket_capability.hpp"

#include <array>

namespace vesk::truffle {
namespace {

constexpr std::array operationNames{VESK_WEBSOCKET_OPERATIONS(VESK_CONSTANT_NAME)};
constexpr std::array failureNames{VESK_WEBSOCKET_FAILURES(VESK_CONSTANT_NAME)};

}  // namespace

// The index is unchecked, so only declared enumerators may be passed.
std::string_view name(WebSocketOperation operation) noexcept {
    return operationNames[static_cast<std::size_t>(operation)];
}
std::string_view name(WebSocketFailure failure) noexcept { return failureNames[static_cast<std::size_t>(failure)]; }

}  // namespace vesk::truffle
