#pragma once

// The run of a program test executable: it runs the program it carries as
// `veskc run` does, with `linkage`'s host binding runtime in place of the
// placeholder.

#include <memory>
#include <utility>

#include "execution/host_services.hpp"
#include "runtime/embedded/carried_program.hpp"
#include "runtime/native_application_main.hpp"

namespace vesk::testing {

inline int runCarriedProgram(std::shared_ptr<const runtime::HostBindingLinkage> linkage, int argc, char** argv) {
    return runtime::NativeApplicationMain::main(runtime::carriedProgram(std::move(linkage)), argc, argv,
                                                execution::PlatformServices::placeholder());
}

}  // namespace vesk::testing
