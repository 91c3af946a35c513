#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "execution/runtime_error_code.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"
#include "truffle/values/value.hpp"

// Reading the operands of an intrinsic call. An operand of the wrong kind is a
// state a type-checked program cannot reach: an internal failure whose message
// names what was unavailable ("Integer operand is unavailable").
namespace vesk::truffle::IntrinsicOperands {

using RuntimeValues::Value;

// The argument at `index`; a missing trailing argument is the empty value.
[[nodiscard]] inline const Value& argument(const IntrinsicCall& call, std::size_t index) {
    static const Value none;
    return index < call.arguments.size() ? call.arguments[index] : none;
}

// "<kind> operand is unavailable".
[[noreturn]] void failUnavailable(RuntimeValues::ValueKind expected);

[[nodiscard]] std::int32_t integer(const Value& value);
[[nodiscard]] std::int64_t longInteger(const Value& value);
[[nodiscard]] bool boolean(const Value& value);
[[nodiscard]] const std::u16string& text(const Value& value);

// The heap value of kind T::staticKind.
template <typename T>
[[nodiscard]] T& as(const Value& value) {
    if (value.kind() != T::staticKind) [[unlikely]] {
        failUnavailable(T::staticKind);
    }
    return value.as<T>();
}

// The run-time type the call site carries; a call without one fails with a
// missing-value error "type".
[[nodiscard]] RuntimeValues::RuntimeType callType(const IntrinsicCall& call);

// The call site's type, which a type-checked program always passes; without
// one an internal failure `message`.
[[nodiscard]] const core::CoreType& requiredType(const IntrinsicCall& call, const char* message);

// The runtime failure of the call (not catchable), located at the call node.
[[noreturn]] void fail(const IntrinsicCall& call, execution::RuntimeErrorCode code, std::string message);

// A new string value.
[[nodiscard]] inline Value string(std::u16string text) { return RuntimeValues::string(std::move(text)); }

}  // namespace vesk::truffle::IntrinsicOperands

namespace vesk::truffle {

// One operation of a dispatcher's table.
struct IntrinsicBinding {
    abi::IntrinsicId id;
    IntrinsicOperation::Function function;
    ArgumentUse arguments = ArgumentUse::Kept;
    OperationResult result = OperationResult::Own;
};

// Adds each binding's operation under its id.
void addIntrinsics(IntrinsicRegistry& registry, std::span<const IntrinsicBinding> bindings);

}  // namespace vesk::truffle
