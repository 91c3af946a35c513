#pragma once

// The run of a program test executable: it prepares the program it carries and
// runs it as `veskc run` does, with `linkage`'s host binding runtime in place of
// the placeholder.

#include <memory>
#include <string>
#include <string_view>

#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/embedded_program.hpp"
#include "execution/host_services.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::testing {

inline int runCarriedProgram(std::shared_ptr<const runtime::HostBindingLinkage> linkage, int argc, char** argv) {
    const std::string_view entry = core::embeddedProgramEntry();
    const std::string_view packageName = entry.substr(0, entry.rfind('.'));
    const auto prepared = runtime::prepareProgram(core::readProgramArtifact(core::embeddedProgram()),
                                                  truffle::standardIntrinsics(), packageName,
                                                  entry.substr(entry.rfind('.') + 1));
    const runtime::NativeApplicationProgram program(prepared, std::move(linkage), std::string(packageName), false);
    return runtime::NativeApplicationMain::main(program, argc, argv, execution::PlatformServices::placeholder());
}

}  // namespace vesk::testing
