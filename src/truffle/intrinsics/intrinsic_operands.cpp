#include "truffle/intrinsics/intrinsic_operands.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"

namespace vesk::truffle::IntrinsicOperands {

using RuntimeValues::ValueKind;

namespace {

const char* kindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Empty: return "value";
        case ValueKind::Null: return "null";
        case ValueKind::Boolean: return "Boolean";
        case ValueKind::Integer: return "Integer";
        case ValueKind::Long: return "Long";
        case ValueKind::Float: return "Float";
        case ValueKind::Double: return "Double";
        case ValueKind::CodePoint: return "CodePoint";
        case ValueKind::String: return "String";
        case ValueKind::Array: return "Array";
        case ValueKind::List: return "List";
        case ValueKind::Map: return "Map";
        case ValueKind::Set: return "Set";
        case ValueKind::Stack: return "Stack";
        case ValueKind::Queue: return "Queue";
        case ValueKind::Deque: return "Deque";
        case ValueKind::Pair: return "Pair";
        case ValueKind::Builder: return "StringBuilder";
        case ValueKind::Range: return "Range";
        case ValueKind::NativeIterator: return "iterator";
        case ValueKind::Opaque: return "opaque";
        case ValueKind::OpaqueResource: return "resource";
        case ValueKind::Closure: return "closure";
        case ValueKind::Enum: return "enum";
        case ValueKind::Object: return "object";
        case ValueKind::Class: return "Class";
        case ValueKind::Field: return "Field";
        case ValueKind::FieldContext: return "FieldContext";
    }
    return "value";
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

const std::u16string& text(const Value& value) { return as<RuntimeValues::StringValue>(value).text(); }

RuntimeValues::RuntimeType callType(const IntrinsicCall& call) {
    if (call.type == nullptr) {
        throw base::MissingValueError(std::string("type"));
    }
    return RuntimeValues::RuntimeType::of(call.type->shared_from_this());
}

void fail(const IntrinsicCall& call, execution::RuntimeErrorCode code, std::string message) {
    throw VeskGuestException(code, std::move(message), call.location);
}

}  // namespace vesk::truffle::IntrinsicOperands

namespace vesk::truffle {

void addIntrinsics(IntrinsicRegistry& registry, std::span<const IntrinsicBinding> bindings) {
    for (const IntrinsicBinding& binding : bindings) {
        registry.add(binding.id, intrinsicOperation(binding.function));
    }
}

}  // namespace vesk::truffle
