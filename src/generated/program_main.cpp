// The `main` of an executable that carries a program calling host classes of
// the binding call table: as the plain program main, with the program's host
// bindings in place of none.
#include <string_view>

#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/embedded_program.hpp"
#include "generated/program_linkage.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

int main(int argc, char** argv) {
    const std::string_view entry = vesk::core::embeddedProgramEntry();
    const std::string_view packageName = entry.substr(0, entry.rfind('.'));
    const auto prepared = vesk::runtime::prepareProgram(vesk::core::readProgramArtifact(vesk::core::embeddedProgram()),
                                                        vesk::truffle::standardIntrinsics(), packageName,
                                                        entry.substr(entry.rfind('.') + 1));
    const vesk::runtime::NativeApplicationProgram program(prepared, std::make_shared<const vesk::generated::ProgramLinkage>(),
                                                          std::string(packageName), false);
    return vesk::runtime::NativeApplicationMain::main(program, argc, argv, vesk::platform::host::HostPlatform::standard());
}
