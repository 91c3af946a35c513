#pragma once

#include <functional>
#include <string>

#include "core/core_type.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {

// A function value made by host code: its call target runs a host body over
// the call's arguments (the values after the state). It has no source
// declaration, so it carries no annotations.
using HostFunctionBody = std::function<RuntimeValues::Value(std::span<const RuntimeValues::Value> arguments)>;

// `name` is the target's text form ("HostFunction[" + name + "]").
[[nodiscard]] RuntimeValues::Value hostFunction(std::string name, const core::CoreTypePtr& functionType,
                                                HostFunctionBody body);

// The type of a host function that takes nothing and returns nothing.
[[nodiscard]] const core::CoreTypePtr& voidActionType();

}  // namespace vesk::truffle
