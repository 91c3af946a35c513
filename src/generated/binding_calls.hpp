#pragma once

#include "bridge/jvm_jar_binding_runtime.hpp"

// The program's binding call table: one linked call per call identifier that
// the program's binding modules declare and its code calls.
//
// Written by hand until the binding generator produces it together with the
// binding module texts; each entry mirrors one declaration of
// modules/ui/theme/internal/ColorMath.vesk, whose call identifiers must match
// these keys exactly.
namespace vesk::generated {

[[nodiscard]] bridge::JvmJarBindingRuntime::LinkedCalls bindingCalls();

}  // namespace vesk::generated
