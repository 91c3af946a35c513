// The `main` of an executable made with vesk_add_program: it reads the program
// it carries, prepares it with the standard intrinsics and runs its entry
// through the process entry, as `veskc run` runs a program from its texts.
#include <string_view>

#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/embedded_program.hpp"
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
    const auto program = vesk::runtime::consoleProgram(prepared, std::string(packageName));
    return vesk::runtime::NativeApplicationMain::main(program, argc, argv, vesk::platform::host::HostPlatform::standard());
}
