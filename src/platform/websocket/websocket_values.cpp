/*
 * Gives the text of an operation or failure by indexing a table expanded from the same macro list
 * as its enum, so both share one order.
 */
#include "platform/websocket/websocket_values.hpp"

namespace vesk::platform::websocket {
namespace {

constexpr std::array operationNames{VESK_WEBSOCKET_OPERATIONS(VESK_CONSTANT_NAME)};
constexpr std::array failureNames{VESK_WEBSOCKET_FAILURES(VESK_CONSTANT_NAME)};

}  // namespace

std::string_view name(WebSocketOperation operation) noexcept {
    return operationNames[static_cast<std::size_t>(operation)];
}
std::string_view name(WebSocketFailure failure) noexcept { return failureNames[static_cast<std::size_t>(failure)]; }

}  // namespace vesk::platform::websocket
