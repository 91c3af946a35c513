#include "truffle/intrinsics/stream_intrinsics.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "execution/failure_text.hpp"
#include "execution/io_error.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/intrinsics/host_streams.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RV::Value;

// The largest piece read at once: a large maximumBytes never allocates up front.
constexpr std::size_t readPiece = 65'536;

template <typename Stream>
Stream& streamOf(const IntrinsicCall& call) {
    const Value& value = argument(call, 0);
    if (value.kind() == RV::ValueKind::OpaqueResource) {
        if (auto* stream = dynamic_cast<Stream*>(value.as<RV::OpaqueResource>().hostValue().get())) {
            return *stream;
        }
    }
    internalFailure("JAR stream resource host value is unavailable");
}

// The guest `Exception` of a host failure, with its message.
[[noreturn]] void raise(const IntrinsicCall& call, const std::exception_ptr& failure) {
    execution::ExecutionState& state = stateOf(call);
    if (const GuestValueFactory* factory = programFactory(state)) {
        throw factory->hostException(failure, state, call.location);
    }
    const execution::FailureFacts facts = execution::factsOf(failure);
    throwHostFailure(HostFailureKind::IllegalState, facts.message.value_or(facts.typeName), state, call.location);
}

// Runs the blocking stream call with the run's lock lent out. A host I/O
// failure reaches Vesk code as a catchable `Exception`, a failed close as the
// `Exception` of its cause.
template <typename Operation>
decltype(auto) lendingTheLock(const IntrinsicCall& call, Operation&& operation) {
    try {
        return stateOf(call).callbacks().hostCall(std::forward<Operation>(operation));
    } catch (const execution::IoError&) {
        raise(call, std::current_exception());
    } catch (const execution::ResourceCloseException& failure) {
        raise(call, failure.cause() != nullptr ? failure.cause() : std::current_exception());
    }
}

// Bytes made here have the type of every other `Bytes` value (BytesValue), so
// that they compare by content with them.
RV::RuntimeType bytesType(const IntrinsicCall& call) {
    if (const GuestValueFactory* factory = programFactory(stateOf(call))) {
        return RV::RuntimeType::of(factory->requireAggregate({"std", 1, "std.io", "BytesValue"}).type);
    }
    return IntrinsicOperands::callType(call);
}

// Blocks until maximumBytes bytes have come or the stream ends; null when none came.
Value inputStreamRead(const IntrinsicCall& call) {
    if (call.type == nullptr) {
        internalFailure("JAR input stream runtime is unavailable");
    }
    const std::int32_t maximumBytes = IntrinsicOperands::integer(argument(call, 1));
    if (maximumBytes < 1) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT, "maximumBytes must be positive");
    }
    auto& stream = streamOf<HostInputStream>(call);
    std::vector<std::uint8_t> bytes = lendingTheLock(call, [&] {
        std::vector<std::uint8_t> read;
        const auto wanted = static_cast<std::size_t>(maximumBytes);
        while (read.size() < wanted) {
            const std::size_t start = read.size();
            read.resize(start + std::min(readPiece, wanted - start));
            const std::int64_t count = stream.read(std::span(read).subspan(start));
            read.resize(start + static_cast<std::size_t>(std::max<std::int64_t>(count, 0)));
            if (count < 0) {
                break;
            }
        }
        return read;
    });
    if (bytes.empty()) {
        return Value::null();
    }
    return RV::bytesValue(bytesType(call), std::move(bytes));
}

Value outputStreamWrite(const IntrinsicCall& call) {
    auto& stream = streamOf<HostOutputStream>(call);
    const RV::ByteSequence& sequence = RV::byteSequenceOf(argument(call, 1));
    lendingTheLock(call, [&] { stream.write(sequence.bytes()); });
    return Value::ofInteger(sequence.length());
}

Value outputStreamFlush(const IntrinsicCall& call) {
    auto& stream = streamOf<HostOutputStream>(call);
    lendingTheLock(call, [&] { stream.flush(); });
    return {};
}

execution::ManagedResource& handleFor(const IntrinsicCall& call, const char* message) {
    execution::ManagedResource* handle = handleOf(argument(call, 0));
    if (handle == nullptr) {
        internalFailure(message);
    }
    return *handle;
}

// Closed through the run's scope: once, and refused for a borrowed stream.
Value streamClose(const IntrinsicCall& call) {
    execution::ManagedResource& handle = handleFor(call, "JAR stream resource host value is unavailable");
    lendingTheLock(call, [&] { handle.close(); });
    return {};
}

// A close failure passes as the scope's ResourceCloseException.
Value resourceClose(const IntrinsicCall& call) {
    handleFor(call, "host resource close receiver is unavailable").close();
    return {};
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::JAR_INPUT_STREAM_READ, &inputStreamRead},
    IntrinsicBinding{IntrinsicId::JAR_OUTPUT_STREAM_WRITE, &outputStreamWrite},
    IntrinsicBinding{IntrinsicId::JAR_OUTPUT_STREAM_FLUSH, &outputStreamFlush},
    IntrinsicBinding{IntrinsicId::JAR_STREAM_CLOSE, &streamClose},
    IntrinsicBinding{IntrinsicId::RESOURCE_CLOSE, &resourceClose},
};

}  // namespace

void registerStreamIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
