/*
 * Wraps a core type as an opaque value and unwraps it again. The kind and the shared marker
 * together identify such a value, and both require functions rest on the test in describedType.
 */
#include "truffle/nodes/type_values.hpp"

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::TypeValues {
namespace {

using RuntimeValues::HostObject;
using RuntimeValues::OpaqueValue;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;

class TypeMarker final : public HostObject {};

const std::shared_ptr<HostObject>& marker() {
    // Made once on first use; C++ makes this initialization safe between threads.
    static const std::shared_ptr<HostObject> instance = std::make_shared<TypeMarker>();
    return instance;
}

}  // namespace

Value of(const core::CoreTypePtr& type) {
    const auto& present = base::requirePresent(type, "type");
    return OpaqueValue::make(RuntimeValues::RuntimeType::of(present), marker(), base::utf8ToUtf16(present->toString()));
}

const core::CoreType* describedType(const Value& value) noexcept {
    if (value.kind() != ValueKind::Opaque) {
        return nullptr;
    }
    const auto& opaque = value.as<OpaqueValue>();
    // Compares pointers, not contents: an opaque value over another host object is not a type
    // value, whatever its run-time type.
    return opaque.value() == marker() ? &opaque.type().type() : nullptr;
}

const core::CoreType& require(const Value& value) { return requireRuntimeType(value).type(); }

RuntimeValues::RuntimeType requireRuntimeType(const Value& value) {
    if (describedType(value) == nullptr) {
        internalFailure("type argument is not a type");
    }
    return value.as<OpaqueValue>().type();
}

}  // namespace vesk::truffle::TypeValues
