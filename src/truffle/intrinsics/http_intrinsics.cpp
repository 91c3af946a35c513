/*
 * Carries out the HTTP calls of Vesk code against the run's transport. A send turns its operands
 * into a request, waits for the response head and returns a resource value; the other operations
 * take that value as argument 0 and reach the live response through its link. Operation bodies run
 * inside guarded, which turns platform failures into guest exceptions. The response outlives the
 * send, so status, headers, read and close share its state.
 */
#include "truffle/intrinsics/http_intrinsics.hpp"

#include <array>
#include <optional>

#include "execution/execution_state.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/network_capabilities.hpp"
#include "truffle/intrinsics/network_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RV::Value;
using Link = NetworkOperands::ConnectionLink<PlatformHttpResponse>;

[[noreturn]] void throwGuest(const IntrinsicCall& call, const PlatformHttpException& failure) {
    execution::ExecutionState& state = stateOf(call);
    // The failure's own name stands in for a missing message, so a time-out without text reads
    // "TIMEOUT".
    throw factoryOf(state).httpException({.kind = name(failure.failure()),
                                          .operation = name(failure.operation()),
                                          .message = failure.message().value_or(std::string(name(failure.failure()))),
                                          .subject = failure.uri()},
                                         state, call.location);
}

// Every operation runs inside this: a platform failure, also as the cause of
// a failed resource close, reaches Vesk code as a thrown `HttpException`;
// every other failure passes unchanged.
template <typename Operation>
Value guarded(const IntrinsicCall& call, Operation&& operation) {
    try {
        return std::forward<Operation>(operation)();
    } catch (const PlatformHttpException& failure) {
        throwGuest(call, failure);
    } catch (const execution::ResourceCloseException& failure) {
        // A close failure carries the client's failure as its cause, and the type behind an
        // exception_ptr is found by rethrowing it. Without this step a failed close would not
        // reach Vesk code as an HttpException.
        if (failure.cause() != nullptr) {
            try {
                std::rethrow_exception(failure.cause());
            } catch (const PlatformHttpException& cause) {
                throwGuest(call, cause);
            } catch (...) {  // NOLINT(bugprone-empty-catch): the close failure itself passes on
            }
        }
        // The inner handler has ended by now, so a bare throw passes on the ResourceCloseException
        // and not its cause.
        throw;
    }
}

const Link& linkOf(const IntrinsicCall& call) {
    return NetworkOperands::linkOf<PlatformHttpResponse>(argument(call, 0), "HTTP response host value is unavailable");
}

// The response is registered in the run's scope under a name without the
// URI's user information and query, since resource names reach logs.
Value send(const IntrinsicCall& call) {
    return guarded(call, [&] {
        // Checked first, so a call without a type fails before anything is sent and no response is
        // left open.
        if (call.type == nullptr) {
            internalFailure("HTTP response runtime type is unavailable");
        }
        execution::ExecutionState& state = stateOf(call);
        HttpTransport& transport = httpTransportOf(state);
        const std::optional<HttpMethod> method = httpMethodNamed(NetworkOperands::utf8(argument(call, 0)));
        // A token outside the method list ends in an internal failure, not in an HttpException
        // that Vesk code could handle.
        if (!method) {
            internalFailure("HTTP method representation is invalid");
        }
        std::string uri = NetworkOperands::utf8(argument(call, 1));
        std::vector<PlatformHttpHeader> headers;
        try {
            headers = NetworkOperands::headers(argument(call, 2), "HTTP header representation is invalid");
        } catch (const base::ArgumentError& refused) {
            // Only an ArgumentError becomes INVALID_REQUEST, which guarded then hands to Vesk
            // code; other failures leave the header step as they are. The refused error goes along
            // as the cause that the exception requires.
            throw PlatformHttpException(HttpOperation::SEND, HttpFailure::INVALID_REQUEST, uri,
                                        refused.message().value_or("INVALID_REQUEST"), std::current_exception());
        }
        const Value& bodyOperand = argument(call, 3);
        std::optional<std::vector<std::uint8_t>> body;
        // A null operand and a missing one, which argument gives as the empty value, both mean no
        // body, and the optional stays unset.
        if (!bodyOperand.isNull() && !bodyOperand.isEmpty()) {
            body = NetworkOperands::copiedBytes(bodyOperand, "HTTP request body representation is invalid");
        }
        const OperationControl control =
            NetworkOperands::control(call, IntrinsicOperands::longInteger(argument(call, 4)),
                                     IntrinsicOperands::integer(argument(call, 5)));
        // The uri is copied, not moved, because the resource name below still needs it.
        const PlatformHttpRequest request(*method, uri, std::move(headers), std::move(body));
        // The transport's unique_ptr becomes a shared_ptr because a running read holds the
        // response as well as the link does.
        std::shared_ptr<PlatformHttpResponse> response =
            state.callbacks().hostCall([&] { return std::shared_ptr(transport.send(request, control)); });
        return NetworkOperands::connectionValue(call, "HttpResponse(" + redactedUri(uri) + ")", std::move(response));
    });
}

Value status(const IntrinsicCall& call) {
    // The status came with the response head, so it is read directly, without a host call.
    return guarded(call, [&] { return Value::ofInteger(linkOf(call).connection()->status()); });
}

// Names and values alternating, in the transport's order.
Value headers(const IntrinsicCall& call) {
    return guarded(call, [&] {
        if (call.type == nullptr) {
            internalFailure("HTTP header runtime type is unavailable");
        }
        // Repeated names stay separate pairs: an "a" with values 1 and 2 gives a, 1, a, 2, which
        // is why twice the header count is reserved.
        const std::vector<PlatformHttpHeader>& headers = linkOf(call).connection()->headers();
        std::vector<Value> texts;
        texts.reserve(2 * headers.size());
        for (const PlatformHttpHeader& header : headers) {
            texts.push_back(NetworkOperands::receivedText(header.name));
            texts.push_back(NetworkOperands::receivedText(header.value));
        }
        return Value(RV::ArrayValue::make(IntrinsicOperands::callType(call), std::move(texts)));
    });
}

// Runs against the deadline of the send that made the response.
Value read(const IntrinsicCall& call) {
    return guarded(call, [&] {
        const std::int32_t maximumBytes = IntrinsicOperands::integer(argument(call, 1));
        // Checked before the response is looked up, so a size of 0 is reported as INVALID_ARGUMENT
        // even when the response is already closed.
        if (maximumBytes < 1) {
            IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT,
                                    "maximumBytes must be positive");
        }
        // Held here: another task may close the resource during the read.
        const std::shared_ptr<PlatformHttpResponse> response = linkOf(call).connection();
        // One call gives one piece: a request for 100000 bytes returns at most 65536, so a long
        // body takes repeated reads.
        PlatformRead chunk = stateOf(call).callbacks().hostCall([&] { return response->read(maximumBytes); });
        return NetworkOperands::bytes(call, std::move(chunk));
    });
}

// Through the run's scope, with the lock held: closing gives up the rest of
// the body and waits for nothing from the server.
Value close(const IntrinsicCall& call) {
    return guarded(call, [&] {
        // A failure here can arrive as a ResourceCloseException, which is why guarded looks into
        // its cause.
        linkOf(call).handle().close();
        return Value();
    });
}

// The trailing fields keep their defaults, so these operations are registered with arguments Kept
// and result Own.
constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::HTTP_SEND, &send},
    IntrinsicBinding{IntrinsicId::HTTP_RESPONSE_STATUS, &status},
    IntrinsicBinding{IntrinsicId::HTTP_RESPONSE_HEADERS, &headers},
    IntrinsicBinding{IntrinsicId::HTTP_RESPONSE_READ, &read},
    IntrinsicBinding{IntrinsicId::HTTP_RESPONSE_CLOSE, &close},
};

}  // namespace

void registerHttpIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
