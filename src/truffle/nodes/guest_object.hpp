#pragma once

#include <string>

#include "core/definition_id.hpp"
#include "truffle/values/host_values.hpp"

// What the interpreter needs of a guest object (a value of a Vesk class):
// its ancestry for catch clauses and the message rule of a thrown object.
// The value family has no object kind of its own yet, so a guest object
// travels as an opaque value over a GuestObject host object; when the family
// gains one, asGuestObject is the one place that changes.
namespace vesk::truffle {

class GuestObject : public RuntimeValues::HostObject {
public:
    // True when the object's aggregate layout lists `type` among its
    // ancestors (a type is its own ancestor).
    [[nodiscard]] virtual bool hasAncestor(const core::DefinitionId& type) const = 0;
    // The message of a VeskThrownException carrying the object: its first
    // field when that is a string, else the name of its aggregate type.
    [[nodiscard]] virtual std::string thrownMessage() const = 0;
};

// The guest object a value holds, or null when it holds none.
[[nodiscard]] const GuestObject* asGuestObject(const RuntimeValues::Value& value) noexcept;

}  // namespace vesk::truffle
