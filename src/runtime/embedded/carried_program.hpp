#pragma once

#include <memory>

#include "runtime/native_application_program.hpp"

namespace vesk::runtime {

// The program an executable carries (vesk_add_program): its artifact prepared
// with the standard intrinsics, started at the entry the artifact names, in
// console mode, over `linkage`'s host binding runtime (none when null). Only
// executables that embed a program may call it: it reads the embedded data.
[[nodiscard]] NativeApplicationProgram carriedProgram(std::shared_ptr<const HostBindingLinkage> linkage = nullptr);

}  // namespace vesk::runtime
