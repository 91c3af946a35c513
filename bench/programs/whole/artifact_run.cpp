// Runs an entry of a program artifact that `veskc build` wrote, as a carried
// program runs (no compilation first), so compare_lua.sh can time the whole
// programs without `veskc run`'s compile of the module tree:
//   vesk_artifact_run ARTIFACT package.function

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: vesk_artifact_run ARTIFACT package.function\n";
        return 2;
    }
    const std::string entry = argv[2];
    const std::size_t dot = entry.rfind('.');
    if (dot == std::string::npos) {
        std::cerr << "vesk_artifact_run: the entry is package.function: " << entry << "\n";
        return 2;
    }
    std::ifstream file(argv[1], std::ios::binary);
    if (!file) {
        std::cerr << "vesk_artifact_run: cannot read " << argv[1] << "\n";
        return 1;
    }
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const std::string packageName = entry.substr(0, dot);
    try {
        const auto prepared =
            vesk::runtime::prepareProgram(vesk::core::readProgramArtifact(bytes), vesk::truffle::standardIntrinsics(),
                                          packageName, entry.substr(dot + 1));
        return vesk::runtime::NativeApplicationMain::start(vesk::runtime::consoleProgram(prepared, packageName), {},
                                                           vesk::platform::host::HostPlatform::standard(),
                                                           std::nullopt);
    } catch (const vesk::base::Failure& failure) {
        std::cerr << "vesk_artifact_run: cannot run " << entry << ": " << vesk::base::messageOf(failure) << "\n";
        return 1;
    }
}
