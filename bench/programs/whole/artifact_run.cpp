// Runs an entry of a program artifact that `veskc build` wrote, as a carried
// program runs (no compilation first), so compare_lua.sh can time the whole
// programs without `veskc run`'s compile of the module tree:
//   vesk_artifact_run ARTIFACT package.function

#include <cstdint>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace {

// The file's bytes in one read, or none when it cannot be read.
std::optional<std::vector<std::uint8_t>> fileBytes(const char* path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.tellg()));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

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
    const std::string packageName = entry.substr(0, dot);
    std::shared_ptr<const vesk::runtime::PreparedTruffleProgram> prepared;
    try {
        // The bytes are let go before the run, as a carried program's stay in
        // the executable's pages.
        const std::optional<std::vector<std::uint8_t>> bytes = fileBytes(argv[1]);
        if (!bytes) {
            std::cerr << "vesk_artifact_run: cannot read " << argv[1] << "\n";
            return 1;
        }
        prepared = vesk::runtime::prepareProgram(vesk::core::readProgramArtifact(*bytes),
                                                 vesk::truffle::standardIntrinsics(), packageName, entry.substr(dot + 1));
    } catch (const vesk::base::Failure& failure) {
        std::cerr << "vesk_artifact_run: cannot run " << entry << ": " << vesk::base::messageOf(failure) << "\n";
        return 1;
    }
    const vesk::runtime::NativeApplicationProgram program = vesk::runtime::consoleProgram(prepared, packageName);
    vesk::runtime::NativeApplicationMain::endProcess(vesk::runtime::NativeApplicationMain::start(
        program, {}, vesk::platform::host::HostPlatform::standard(), std::nullopt));
}
