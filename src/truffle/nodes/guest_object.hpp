#pragma once

#include <string>

#include "core/definition_id.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::execution {
class ExecutionState;
}

namespace vesk::truffle::RuntimeValues {
class AggregateInfo;
}

// What the interpreter needs of a guest object (a value of a Vesk class):
// its ancestry for catch clauses, the message rule of a thrown object, and
// its layout and host link for method dispatch. The value family has no
// object kind of its own yet, so a guest object travels as an opaque value
// over a GuestObject host object; when the family gains one, asGuestObject
// is the one place that changes.
namespace vesk::truffle {

class GuestObject : public RuntimeValues::HostObject {
public:
    // True when the object's aggregate layout lists `type` among its
    // ancestors (a type is its own ancestor).
    [[nodiscard]] virtual bool hasAncestor(const core::DefinitionId& type) const = 0;
    // The message of a VeskThrownException carrying the object: its first
    // field when that is a string, else the name of its aggregate type.
    [[nodiscard]] virtual std::string thrownMessage() const = 0;

    // The layout and method table of the object's type as `state` selects it
    // (the program's current layout for the object's definition); null for
    // an object without one, which then answers no dispatch slot. It lives
    // as long as the program.
    [[nodiscard]] virtual const RuntimeValues::AggregateInfo* info(const execution::ExecutionState& state) const {
        static_cast<void>(state);
        return nullptr;
    }
    // True when method calls on the object go to its attached host instance
    // (host interop sets it when it attaches a generated host class instance).
    [[nodiscard]] virtual bool hostDispatch() const { return false; }
    // The attached host instance, or null.
    [[nodiscard]] virtual RuntimeValues::HostObjectPtr host() const { return nullptr; }
};

// The guest object a value holds, or null when it holds none.
[[nodiscard]] const GuestObject* asGuestObject(const RuntimeValues::Value& value) noexcept;

}  // namespace vesk::truffle
