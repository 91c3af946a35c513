#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "execution/execution_state.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/intrinsics/http_capability.hpp"
#include "truffle/intrinsics/platform_read.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/value.hpp"

// What the HTTP and WebSocket intrinsics share: their operands, the resource
// values over platform connections and the `Bytes` values they hand out.
namespace vesk::truffle::NetworkOperands {

using RuntimeValues::Value;

// A platform connection (an HTTP response, a WebSocket) as the run's resource
// scope holds it: closing the resource closes the connection.
template <typename Connection>
class ConnectionCloser final : public execution::HostResource {
public:
    explicit ConnectionCloser(std::shared_ptr<Connection> connection) : connection_(std::move(connection)) {}
    void close() override { connection_->close(); }

private:
    const std::shared_ptr<Connection> connection_;
};

// The host link of a connection value: the connection and its handle in the
// run's scope. Connection values are objects of the module's private class
// (HttpResponseValue, WebSocketValue), not opaque values, because method
// calls reach objects only; the link outlives a close, so a closed
// connection answers as closed.
template <typename Connection>
class ConnectionLink final : public RuntimeValues::HostObject {
public:
    ConnectionLink(std::shared_ptr<execution::ManagedResource> handle, std::shared_ptr<Connection> connection)
        : handle_(std::move(handle)), connection_(std::move(connection)) {}

    [[nodiscard]] execution::ManagedResource& handle() const noexcept { return *handle_; }
    [[nodiscard]] const std::shared_ptr<Connection>& connection() const noexcept { return connection_; }

private:
    const std::shared_ptr<execution::ManagedResource> handle_;
    const std::shared_ptr<Connection> connection_;
};

// A new object of the call's type linked to `connection`, which the run's
// scope owns under `name`. If the registration fails (the scope is closed),
// the connection is closed and the failure passes on.
template <typename Connection>
[[nodiscard]] Value connectionValue(const IntrinsicCall& call, const std::string& name,
                                    std::shared_ptr<Connection> connection) {
    execution::ExecutionState& state = stateOf(call);
    std::shared_ptr<execution::ManagedResource> handle;
    try {
        handle = state.resources().registerResource(name, std::make_shared<ConnectionCloser<Connection>>(connection));
    } catch (...) {
        connection->close();
        throw;
    }
    const Value object = factoryOf(state).allocate(*call.type);
    RuntimeValues::asObject(object)->attachHost(
        std::make_shared<ConnectionLink<Connection>>(std::move(handle), std::move(connection)));
    return object;
}

// The link of a connection value; any other value is an internal failure
// with `unavailable`.
template <typename Connection>
[[nodiscard]] const ConnectionLink<Connection>& linkOf(const Value& value, const char* unavailable) {
    if (const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(value)) {
        if (const auto* link = dynamic_cast<const ConnectionLink<Connection>*>(object->host().get())) {
            return *link;
        }
    }
    internalFailure(unavailable);
}

// The UTF-8 of a String operand; an unpaired surrogate becomes "?".
[[nodiscard]] std::string utf8(const Value& value);

// The UTF-8 of a String operand to send: the text's kept UTF-8 form when it
// has one (a JSON text made for the send), read in place, else its
// conversion. Text with an unpaired surrogate, which UTF-8 cannot carry, is
// refused with the argument error "text holds an unpaired surrogate", so that
// nothing but the text given is sent. Holds the string, so the view outlives
// the operand.
class SentText {
public:
    explicit SentText(const Value& value);
    // The view may point into the object itself.
    SentText(const SentText&) = delete;
    SentText& operator=(const SentText&) = delete;
    [[nodiscard]] std::string_view view() const noexcept { return view_; }

private:
    Value string_;
    std::string converted_;
    std::string_view view_;
};
// Text that arrived from a peer: UTF-8 when it is valid, else each byte as
// its Latin-1 character, so no received byte is lost.
[[nodiscard]] Value receivedText(std::string_view text);

// The strings of an `Array<String>` operand; `invalid` for anything else.
[[nodiscard]] std::vector<std::string> strings(const Value& value, const char* invalid);
// Alternating names and values; `invalid` for an odd count or another kind.
// A value with an unpaired surrogate is refused before anything is sent, as
// any other value that would not go out as given: the argument error
// "invalid header value: " and the header's name in double quotes, then
// " holds an unpaired surrogate" (the value itself may be a secret).
[[nodiscard]] std::vector<PlatformHttpHeader> headers(const Value& value, const char* invalid);

// A copy of the bytes of a `Bytes` operand; `invalid` for anything else.
[[nodiscard]] std::vector<std::uint8_t> copiedBytes(const Value& value, const char* invalid);

// A `Bytes` value over the first `length` bytes of `storage`, not copied.
[[nodiscard]] Value bytes(const IntrinsicCall& call, std::vector<std::uint8_t> storage, std::int32_t length);
// A `Bytes` value over a read, not copied; the guest null at the end.
[[nodiscard]] Value bytes(const IntrinsicCall& call, PlatformRead read);

// The control of one blocking call: the execution context's cancellation
// signal and a timeout of `seconds` and `nanoseconds`, from now.
[[nodiscard]] OperationControl control(const IntrinsicCall& call, std::int64_t seconds, std::int32_t nanoseconds);

}  // namespace vesk::truffle::NetworkOperands
