/*
 * Reads typed operands out of intrinsic calls and enters tables of operations into the registry.
 * The readers check the kind before they unwrap a value, and a mismatch ends in failUnavailable,
 * which does not return.
 */
#include "truffle/intrinsics/intrinsic_operands.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "base/failure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"

namespace vesk::truffle::IntrinsicOperands {

using RuntimeValues::ValueKind;

namespace {

std::string_view kindName(ValueKind kind) noexcept {
    // The enum value is the index, so the list must keep the order of the enumerators, counted
    // from 0.
    constexpr std::array names{VESK_VALUE_KINDS(VESK_CONSTANT_TEXT)};
    return names[static_cast<std::size_t>(kind)];
}

}  // namespace

void failUnavailable(ValueKind expected) {
    internalFailure(std::string(kindName(expected)) + " operand is unavailable");
}

std::int32_t integer(const Value& value) {
    if (value.kind() != ValueKind::Integer) [[unlikely]] {
        failUnavailable(ValueKind::Integer);
    }
    return value.asInteger();
}

std::int64_t longInteger(const Value& value) {
    if (value.kind() != ValueKind::Long) [[unlikely]] {
        failUnavailable(ValueKind::Long);
    }
    return value.asLong();
}

bool boolean(const Value& value) {
    if (value.kind() != ValueKind::Boolean) [[unlikely]] {
        failUnavailable(ValueKind::Boolean);
    }
    return value.asBoolean();
}

// Goes through as, so the kind check is made there. The result is a reference into the string
// value, which must outlive its use.
const std::u16string& text(const Value& value) { return as<RuntimeValues::StringValue>(value).text(); }

RuntimeValues::RuntimeType callType(const IntrinsicCall& call) {
    if (call.type == nullptr) {
        throw base::MissingValueError(std::string("type"));
    }
    // shared_from_this shares ownership of the type, so it must already be held by a shared_ptr;
    // otherwise the standard library throws bad_weak_ptr.
    return RuntimeValues::RuntimeType::of(call.type->shared_from_this());
}

const core::CoreType& requiredType(const IntrinsicCall& call, const char* message) {
    if (call.type == nullptr) {
        internalFailure(message);
    }
    return *call.type;
}

void fail(const IntrinsicCall& call, execution::RuntimeErrorCode code, std::string message) {
    throw VeskGuestException(code, std::move(message), call.location);
}

}  // namespace vesk::truffle::IntrinsicOperands

namespace vesk::truffle {

void addIntrinsics(IntrinsicRegistry& registry, std::span<const IntrinsicBinding> bindings) {
    for (const IntrinsicBinding& binding : bindings) {
        // The table is read only during this call; the id, function and both use flags go into the
        // registry.
        registry.add(binding.id, intrinsicOperation(binding.function, binding.arguments, binding.result));
    }
}

}  // namespace vesk::truffle
