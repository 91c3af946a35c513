#pragma once

#include <string>

#include "truffle/nodes/call_target.hpp"
#include "truffle/values/closure_value.hpp"

// The interpreter's side of function values: the value family holds the
// closure's call target opaquely; here it is a `CallTarget`.
namespace vesk::truffle {

// The closure a value holds, or null.
[[nodiscard]] inline const RuntimeValues::ClosureValue* asClosure(const RuntimeValues::Value& value) noexcept {
    return value.kind() == RuntimeValues::ValueKind::Closure ? &value.as<RuntimeValues::ClosureValue>() : nullptr;
}

// "Closure[target=..., sourceDeclaration=..., unbound=false, receiver=...,
// captures=[...], receiverTypeArguments=[...], reifiedArguments=[...],
// functionType=..., annotations=..., adapters=HostAdapters[adapters=<count>]]",
// the empty reference as "null".
[[nodiscard]] std::string closureText(const RuntimeValues::ClosureValue& closure);

}  // namespace vesk::truffle
