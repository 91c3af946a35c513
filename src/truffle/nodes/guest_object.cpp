/*
 * Unwraps an opaque value by a cast; a null host object or one of another class gives null.
 */
#include "truffle/nodes/guest_object.hpp"

namespace vesk::truffle {

const GuestObject* asGuestObject(const RuntimeValues::Value& value) noexcept {
    if (value.kind() != RuntimeValues::ValueKind::Opaque) {
        return nullptr;
    }
    return dynamic_cast<const GuestObject*>(value.as<RuntimeValues::OpaqueValue>().value().get());
}

}  // namespace vesk::truffle
