#include "truffle/intrinsics/io_intrinsics.hpp"

#include <array>
#include <limits>
#include <string>

#include "base/text.hpp"
#include "execution/suppression.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using abi::IntrinsicId;
using execution::RuntimeErrorCode;
using IntrinsicOperands::argument;
using RV::ByteSequence;
using RV::Value;
using RV::ValueKind;

// The call's type, which a type-checked program always passes.
RV::RuntimeType requiredRuntimeType(const IntrinsicCall& call, const char* message) {
    return RV::RuntimeType::of(IntrinsicOperands::requiredType(call, message).shared_from_this());
}

// The integers of an array or list operand (both kinds back `bytes`).
const RV::ValueArray& byteValues(const Value& values) {
    if (values.kind() == ValueKind::List) {
        return values.as<RV::ListValue>().list().elements();
    }
    return IntrinsicOperands::as<RV::ArrayValue>(values).list().elements();
}

Value bytesCreate(const IntrinsicCall& call) {
    const RV::RuntimeType type = requiredRuntimeType(call, "bytes runtime type is unavailable");
    const RV::ValueArray& values = byteValues(argument(call, 0));
    std::vector<std::uint8_t> bytes(values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The std function checked the range; only the low 8 bits count here.
        bytes[i] = static_cast<std::uint8_t>(IntrinsicOperands::integer(values[i]));
    }
    return RV::bytesValue(type, std::move(bytes));
}

// The index of the first value outside 0..255, or -1: the std function makes
// its failure from it, so a valid sequence is checked without a guest loop.
Value bytesOutOfRange(const IntrinsicCall& call) {
    const RV::ValueArray& values = byteValues(argument(call, 0));
    for (std::size_t i = 0; i < values.size(); ++i) {
        const std::int32_t value = IntrinsicOperands::integer(values[i]);
        if (value < 0 || value > 255) {
            return Value::ofInteger(static_cast<std::int32_t>(i));
        }
    }
    return Value::ofInteger(-1);
}

Value bytesSize(const IntrinsicCall& call) { return Value::ofInteger(RV::byteSequenceOf(argument(call, 0)).length()); }

Value bytesAt(const IntrinsicCall& call) {
    const ByteSequence& sequence = RV::byteSequenceOf(argument(call, 0));
    const std::int32_t index = IntrinsicOperands::integer(argument(call, 1));
    if (index < 0 || index >= sequence.length()) {
        IntrinsicOperands::fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "byte index is outside the sequence");
    }
    return Value::ofInteger(sequence.at(index));
}

Value bytesSlice(const IntrinsicCall& call) {
    const RV::RuntimeType type = requiredRuntimeType(call, "bytes runtime type is unavailable");
    const ByteSequence& sequence = RV::byteSequenceOf(argument(call, 0));
    const std::int32_t start = IntrinsicOperands::integer(argument(call, 1));
    const std::int32_t length = IntrinsicOperands::integer(argument(call, 2));
    if (start < 0 || length < 0 || static_cast<std::int64_t>(start) + length > sequence.length()) {
        IntrinsicOperands::fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "byte slice is outside the sequence");
    }
    return RV::bytesValue(type, sequence.slice(start, length));
}

// The bytes as a new array or list of integers (`toArray`, `toList`), built in
// one step: the relay's chunk frames carry their data as such a list.
template <ValueKind K>
Value bytesToSequence(const IntrinsicCall& call) {
    const RV::RuntimeType type = requiredRuntimeType(call, "byte sequence runtime type is unavailable");
    const auto bytes = RV::byteSequenceOf(argument(call, 0)).bytes();
    std::vector<Value> values;
    values.reserve(bytes.size());
    for (const std::uint8_t byte : bytes) {
        values.push_back(Value::ofInteger(byte));
    }
    return RV::SequenceValue<K>::make(type, std::move(values));
}

Value bytesJoin(const IntrinsicCall& call) {
    const RV::RuntimeType type = requiredRuntimeType(call, "bytes runtime type is unavailable");
    const RV::ValueArray& parts = IntrinsicOperands::as<RV::ListValue>(argument(call, 0)).list().elements();
    std::int64_t total = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        total += RV::byteSequenceOf(parts[i]).length();
    }
    if (total > std::numeric_limits<std::int32_t>::max()) {
        internalFailure("byte sequence exceeds the runtime array limit");
    }
    std::vector<std::uint8_t> joined;
    joined.reserve(static_cast<std::size_t>(total));
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto bytes = RV::byteSequenceOf(parts[i]).bytes();
        joined.insert(joined.end(), bytes.begin(), bytes.end());
    }
    return RV::bytesValue(type, std::move(joined));
}

// An unpaired surrogate has no UTF-8 form: the guest null, never a replacement.
Value encodeUtf8(const IntrinsicCall& call) {
    const RV::RuntimeType type = requiredRuntimeType(call, "bytes runtime type is unavailable");
    const base::Utf8Conversion encoded = base::utf16ToUtf8Checked(IntrinsicOperands::text(argument(call, 0)));
    if (!encoded.exact) {
        return Value::null();
    }
    return RV::bytesValue(type, std::vector<std::uint8_t>(encoded.text.begin(), encoded.text.end()));
}

// Strict: overlong forms, encoded surrogates, values above U+10FFFF, stray or
// missing continuation bytes give the guest null. A byte order mark is kept.
Value decodeUtf8(const IntrinsicCall& call) {
    const auto bytes = RV::byteSequenceOf(argument(call, 0)).bytes();
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!base::isValidUtf8(text)) {
        return Value::null();
    }
    return IntrinsicOperands::string(base::utf8ToUtf16(text));
}

Value callBack(execution::ExecutionState& state, const Value& callback, const IntrinsicCall& call) {
    if (callback.kind() != ValueKind::Closure) {
        internalFailure("resource callback is unavailable");
    }
    return RuntimeInvocation::invoke(state, callback.as<RV::ClosureValue>(), {}, call.location);
}

// The body, then `close` whether the body returned or failed; the body's
// failure wins and carries a failure of `close` as suppressed.
Value use(const IntrinsicCall& call) {
    execution::ExecutionState& state = stateOf(call);
    Value result;
    try {
        result = callBack(state, argument(call, 1), call);
    } catch (...) {
        execution::FailureCollector failures(std::current_exception());
        failures.run([&] { static_cast<void>(callBack(state, argument(call, 0), call)); });
        failures.rethrow();
    }
    static_cast<void>(callBack(state, argument(call, 0), call));
    return result;
}

// Hands the resource to its new owner through `accept` (operand 1), which
// calls the owner's `own`; from then on the owner decides when to release it,
// so `release` (operand 2) is the owner's to call and the runtime keeps no
// record of the transfer.
Value transferOwnership(const IntrinsicCall& call) {
    static_cast<void>(callBack(stateOf(call), argument(call, 1), call));
    return {};
}

constexpr std::array bindings{
    // Both only read their one operand, a chunk of up to 8 MiB: lent, not copied.
    IntrinsicBinding{IntrinsicId::IO_BYTES_CREATE, &bytesCreate, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::IO_BYTES_OUT_OF_RANGE, &bytesOutOfRange, ArgumentUse::Read},
    IntrinsicBinding{IntrinsicId::IO_BYTES_SIZE, &bytesSize},
    IntrinsicBinding{IntrinsicId::IO_BYTES_AT, &bytesAt},
    IntrinsicBinding{IntrinsicId::IO_BYTES_SLICE, &bytesSlice},
    IntrinsicBinding{IntrinsicId::IO_BYTES_TO_ARRAY, &bytesToSequence<ValueKind::Array>},
    IntrinsicBinding{IntrinsicId::IO_BYTES_TO_LIST, &bytesToSequence<ValueKind::List>},
    IntrinsicBinding{IntrinsicId::IO_BYTES_JOIN, &bytesJoin},
    IntrinsicBinding{IntrinsicId::IO_TEXT_ENCODE_UTF8, &encodeUtf8},
    IntrinsicBinding{IntrinsicId::IO_TEXT_DECODE_UTF8, &decodeUtf8},
    IntrinsicBinding{IntrinsicId::IO_USE, &use},
    IntrinsicBinding{IntrinsicId::RESOURCE_TRANSFER_OWNERSHIP, &transferOwnership},
};

}  // namespace

void registerIoIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
