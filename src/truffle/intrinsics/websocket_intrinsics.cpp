/*
 * Carries out the guest's WebSocket operations on the run's platform transport. connect opens a
 * platform socket and wraps it in a guest value; the later operations get that value as operand 0
 * and find the socket again through its link. Each one turns its operands into native values
 * first, then makes the call that may wait through hostCall, and builds guest values again after
 * it returns. guarded sits around these steps and turns platform failures into guest exceptions.
 * The table at the end ties each intrinsic id to its function, and registration hands that table
 * to the registry.
 */
#include "truffle/intrinsics/websocket_intrinsics.hpp"

#include <array>

#include "execution/execution_state.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/network_capabilities.hpp"
#include "truffle/intrinsics/network_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/enum_value.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RV::Value;
using Link = NetworkOperands::ConnectionLink<PlatformWebSocket>;

// Every operation runs inside this: a platform failure reaches Vesk code as
// a thrown `WebSocketException`; every other failure passes unchanged.
template <typename Operation>
Value guarded(const IntrinsicCall& call, Operation&& operation) {
    try {
        return std::forward<Operation>(operation)();
    } catch (const PlatformWebSocketException& failure) {
        // The guest exception is built here and not at the throw site, because it needs the run's
        // factory and the location of the call. When the platform gave no message, the reason's
        // name is used for both kind and message.
        execution::ExecutionState& state = stateOf(call);
        throw factoryOf(state).webSocketException(
            {.kind = name(failure.reason()),
             .operation = name(failure.operation()),
             .message = failure.message().value_or(std::string(name(failure.reason()))),
             .subject = failure.uri()},
            state, call.location);
    }
}

// What `operand` makes of an operand; its argument error as the operation's
// INVALID_REQUEST.
template <typename Operand>
auto refusedAs(WebSocketOperation operation, const std::string& uri, Operand&& operand) {
    try {
        return std::forward<Operand>(operand)();
    } catch (const base::ArgumentError& refused) {
        // Call this inside guarded, which turns the new exception into the guest's one. The
        // current exception is passed along, so the original argument error is not lost.
        throw PlatformWebSocketException(operation, WebSocketFailure::INVALID_REQUEST, uri,
                                         refused.message().value_or("INVALID_REQUEST"), std::current_exception());
    }
}

// Operand 0 is the WebSocket value in the operations that come through here; in connect, which
// does not, it is the URI.
const Link& linkOf(const IntrinsicCall& call) {
    return NetworkOperands::linkOf<PlatformWebSocket>(argument(call, 0), "WebSocket host value is unavailable");
}

// Held by the caller: another task may close the resource during a wait.
std::shared_ptr<PlatformWebSocket> socketOf(const IntrinsicCall& call) { return linkOf(call).connection(); }

// The control of the timeout pair at `secondsAt` and the operand after it; a
// timeout that is not positive fails as the operation's INVALID_REQUEST.
OperationControl controlAt(const IntrinsicCall& call, std::size_t secondsAt, WebSocketOperation operation,
                           const std::string& uri) {
    const std::int64_t seconds = IntrinsicOperands::longInteger(argument(call, secondsAt));
    const std::int32_t nanoseconds = IntrinsicOperands::integer(argument(call, secondsAt + 1));
    // Seconds 0 with nanoseconds 1 passes, 0 with 0 is refused, and negative seconds are refused
    // whatever the nanoseconds are, so -1 with 999999999 fails too.
    if (seconds < 0 || (seconds == 0 && nanoseconds == 0)) {
        throw PlatformWebSocketException(operation, WebSocketFailure::INVALID_REQUEST, uri,
                                         "timeout must be positive");
    }
    return NetworkOperands::control(call, seconds, nanoseconds);
}

// Operands: URI, headers, subprotocols, the message size limit, then the timeout pair at 4 and 5.
Value connect(const IntrinsicCall& call) {
    return guarded(call, [&] {
        // Tested before anything is opened, so a call without its result type fails with no
        // connection left behind.
        if (call.type == nullptr) {
            internalFailure("WebSocket runtime type is unavailable");
        }
        execution::ExecutionState& state = stateOf(call);
        WebSocketTransport& transport = webSocketTransportOf(state);
        const std::string uri = NetworkOperands::utf8(argument(call, 0));
        // The URI is read before the headers because a refused header is reported together with
        // it.
        const std::vector<PlatformHttpHeader> headers = refusedAs(WebSocketOperation::CONNECT, uri, [&] {
            return NetworkOperands::headers(argument(call, 1), "WebSocket header representation is invalid");
        });
        const std::vector<std::string> subprotocols =
            NetworkOperands::strings(argument(call, 2), "WebSocket subprotocol representation is invalid");
        const std::int32_t maximumMessageBytes = IntrinsicOperands::integer(argument(call, 3));
        const OperationControl control = controlAt(call, 4, WebSocketOperation::CONNECT, uri);
        // The operands are native copies by now, so the connect does not touch guest values while
        // the lock is lent out. The lambda borrows them by reference, which holds because hostCall
        // returns the socket and so ends before these locals do.
        std::shared_ptr<PlatformWebSocket> socket = state.callbacks().hostCall(
            [&] { return transport.connect(uri, headers, subprotocols, maximumMessageBytes, control); });
        return NetworkOperands::connectionValue(call, "WebSocket", std::move(socket));
    });
}

// One send of `Send` through the socket with the run's lock lent out.
template <typename Send>
Value sending(const IntrinsicCall& call, Send&& send) {
    // Shared by text, binary and ping: the caller's lambda already holds the payload of operand 1,
    // and the timeout pair is at 2 and 3.
    return guarded(call, [&] {
        // This local pointer keeps the socket alive for the whole wait, since the lambda below
        // receives a plain reference to it.
        const std::shared_ptr<PlatformWebSocket> socket = socketOf(call);
        const OperationControl control = controlAt(call, 2, WebSocketOperation::SEND, socket->uri());
        stateOf(call).callbacks().hostCall([&] { send(*socket, control); });
        return Value();
    });
}

// Refuses text that cannot be sent as given before the socket sees it; the
// connection stays usable.
Value sendText(const IntrinsicCall& call) {
    // This outer guard serves the refusal of the text, which happens before sending sets up its
    // own guard.
    return guarded(call, [&] {
        // Kept in a local because the view taken from it is used during the send. Since it is made
        // before sending runs, unsendable text is reported ahead of a bad timeout.
        const NetworkOperands::SentText text(refusedAs(WebSocketOperation::SEND, socketOf(call)->uri(),
                                                       [&] { return NetworkOperands::SentText(argument(call, 1)); }));
        return sending(call, [&](PlatformWebSocket& socket, const OperationControl& control) {
            socket.sendText(text.view(), control);
        });
    });
}

Value sendBinary(const IntrinsicCall& call) {
    // A copy of its own, taken before the lock is lent out, so a task that changes the guest's
    // bytes during the send cannot change what goes out. It also comes before the socket lookup,
    // so an unusable payload is reported first.
    const std::vector<std::uint8_t> data =
        NetworkOperands::copiedBytes(argument(call, 1), "bytes host value is unavailable");
    return sending(call, [&](PlatformWebSocket& socket, const OperationControl& control) {
        socket.sendBinary(data, control);
    });
}

// Works like sendBinary and returns an empty value; a pong is not handed back here but shows up as
// an event of receive.
Value ping(const IntrinsicCall& call) {
    const std::vector<std::uint8_t> data =
        NetworkOperands::copiedBytes(argument(call, 1), "bytes host value is unavailable");
    return sending(call, [&](PlatformWebSocket& socket, const OperationControl& control) {
        socket.ping(data, control);
    });
}

// The event as a value of std.websocket `WebSocketEvent`, by variant name.
Value eventValue(const IntrinsicCall& call, WebSocketEvent event) {
    execution::ExecutionState& state = stateOf(call);
    // The variant names used below are plain strings that the compiler cannot check against the
    // guest's enum, so a rename there needs the same change here.
    const GuestValueFactory::EnumPlan& plan =
        factoryOf(state).requireEnum({"std", 1, "std.websocket", "WebSocketEvent"});
    // The payload is a span, so the visitor keeps the values in locals until the enum value is
    // made.
    const auto make = [&](std::u16string variant, std::span<const Value> payload) {
        return Value(RV::EnumValue::make(plan.definition, plan.type, u"WebSocketEvent", std::move(variant), payload,
                                         state.annotationExecutionPointer()));
    };
    const auto bytes = [&](std::vector<std::uint8_t> data) {
        // The length is read before the move. Inside the call, arguments have no fixed order, so
        // size() could run on a vector that was already emptied.
        const auto length = static_cast<std::int32_t>(data.size());
        return NetworkOperands::bytes(call, std::move(data), length);
    };
    // A local struct cannot capture, so it is given references to the two lambdas. Both outlive
    // it, as it exists just for the std::visit call.
    struct Visitor {
        decltype(make)& made;
        decltype(bytes)& bytesOf;
        Value operator()(TextEvent& text) const {
            const Value payload = NetworkOperands::receivedText(text.text);
            return made(u"Text", {&payload, 1});
        }
        Value operator()(BinaryEvent& binary) const {
            const Value payload = bytesOf(std::move(binary.data));
            return made(u"Binary", {&payload, 1});
        }
        Value operator()(PongEvent& pong) const {
            const Value payload = bytesOf(std::move(pong.data));
            return made(u"Pong", {&payload, 1});
        }
        Value operator()(ClosedEvent& closed) const {
            // The order is fixed: the code is the first payload value, the reason the second.
            const std::array payload{Value::ofInteger(closed.code), NetworkOperands::receivedText(closed.reason)};
            return made(u"Closed", payload);
        }
    };
    // The event is passed as an lvalue on purpose: the overloads take non-const references so they
    // can move the bytes out, and a moved event would not bind to them. A new event type without
    // an overload does not compile.
    return std::visit(Visitor{make, bytes}, event);
}

Value receive(const IntrinsicCall& call) {
    return guarded(call, [&] {
        // Tested before the wait, so an event is not taken from the socket and then lost for want
        // of a type.
        if (call.type == nullptr) {
            internalFailure("WebSocket event runtime type is unavailable");
        }
        const std::shared_ptr<PlatformWebSocket> socket = socketOf(call);
        const OperationControl control = controlAt(call, 1, WebSocketOperation::RECEIVE, socket->uri());
        // Just the wait runs inside hostCall; the guest value is built afterwards, when this task
        // has the run's lock back.
        WebSocketEvent event =
            stateOf(call).callbacks().hostCall([&] { return socket->receive(control); });
        return eventValue(call, std::move(event));
    });
}

// The closing handshake, waiting with the run's lock lent out; the resource
// closes after it, whatever its outcome, so the scope has nothing left to do.
Value finish(const IntrinsicCall& call) {
    return guarded(call, [&] {
        const std::shared_ptr<PlatformWebSocket> socket = socketOf(call);
        // Code and reason are read from the guest operands before the lock is lent out; the
        // timeout pair follows at 3 and 4.
        const std::int32_t code = IntrinsicOperands::integer(argument(call, 1));
        const std::string reason = NetworkOperands::utf8(argument(call, 2));
        const OperationControl control = controlAt(call, 3, WebSocketOperation::CLOSE, socket->uri());
        stateOf(call).callbacks().hostCall([&] { socket->finish(code, reason, control); });
        linkOf(call).handle().close();
        return Value();
    });
}

// Aborts the connection through the run's scope; never waits.
Value close(const IntrinsicCall& call) {
    // Uses the link's handle alone: there is no timeout operand and no hostCall.
    return guarded(call, [&] {
        linkOf(call).handle().close();
        return Value();
    });
}

Value subprotocol(const IntrinsicCall& call) {
    return guarded(call, [&] {
        // The temporary socket pointer lives to the end of this expression, so the socket stays
        // alive while its subprotocol is read and converted.
        return NetworkOperands::receivedText(socketOf(call)->subprotocol());
    });
}

// A new operation needs its function above and a row here, or its id stays unbound by this table.
constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::WS_CONNECT, &connect},
    IntrinsicBinding{IntrinsicId::WS_SEND_TEXT, &sendText},
    IntrinsicBinding{IntrinsicId::WS_SEND_BINARY, &sendBinary},
    IntrinsicBinding{IntrinsicId::WS_PING, &ping},
    IntrinsicBinding{IntrinsicId::WS_RECEIVE, &receive},
    IntrinsicBinding{IntrinsicId::WS_FINISH, &finish},
    IntrinsicBinding{IntrinsicId::WS_CLOSE, &close},
    IntrinsicBinding{IntrinsicId::WS_SUBPROTOCOL, &subprotocol},
};

}  // namespace

void registerWebSocketIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
