#include "compiler/driver/run_command.hpp"

#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/host_process.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::compiler {

int runRunCommand(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::shared_ptr<const runtime::PreparedTruffleProgram> prepared;
    try {
        const std::optional<ProgramSelection> selection = selectProgram(line.paths, line.modules, err);
        if (!selection) {
            return 1;
        }
        const std::optional<lower::LoweredProgram> lowered = compileProgram(selection->set, err);
        if (!lowered) {
            return 1;
        }
        prepared = runtime::prepareProgram(assemble::assembleProgram(*lowered).artifact, truffle::standardIntrinsics(),
                                           line.entryPackage, line.entryFunction);
    } catch (const base::Failure& failure) {
        err << "veskc: cannot run " << line.entryPackage << "." << line.entryFunction << ": "
            << base::messageOf(failure) << "\n";
        return 1;
    }
    out.flush();
    const runtime::NativeApplicationProgram program = runtime::consoleProgram(prepared, line.entryPackage);
    return runtime::NativeApplicationMain::run(program, line.programArguments,
                                               runtime::HostProcess::current(platform::host::HostPlatform::standard()));
}

}  // namespace vesk::compiler
