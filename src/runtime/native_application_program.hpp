#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "execution/host_services.hpp"
#include "execution/text_writer.hpp"
#include "runtime/executable_program.hpp"
#include "runtime/host_process.hpp"

namespace vesk::runtime {

// The built-in program's host-class linkage: its linked call table, linked
// host classes and application linkage, as the host interop layer provides
// them, with the one operation the start-up needs of them.
class HostBindingLinkage {
public:
    virtual ~HostBindingLinkage() = default;

    // Opens the process's host binding runtime over the three tables
    // (`JvmJarBindingRuntime.closedWorld`).
    [[nodiscard]] virtual std::shared_ptr<execution::JarBindingRuntime> closedWorld() const = 0;

    [[nodiscard]] virtual std::string toString() const = 0;
};

// The built-in program record: the prepared program, its host linkage, the
// application package and windowed mode.
class NativeApplicationProgram {
public:
    static constexpr std::string_view executableVariable = "VESK_APPLICATION_EXECUTABLE";
    static constexpr std::string_view windowedLogVariable = "VESK_WINDOWED_LOG_DIRECTORY";

    NativeApplicationProgram(std::shared_ptr<const PreparedTruffleProgram> executable,
                             std::shared_ptr<const HostBindingLinkage> linkage, std::string packageName, bool windowed);

    [[nodiscard]] const std::shared_ptr<const PreparedTruffleProgram>& executable() const noexcept {
        return executable_;
    }
    [[nodiscard]] const std::shared_ptr<const HostBindingLinkage>& linkage() const noexcept { return linkage_; }
    [[nodiscard]] const std::string& packageName() const noexcept { return packageName_; }
    [[nodiscard]] bool windowed() const noexcept { return windowed_; }

    bool operator==(const NativeApplicationProgram&) const = default;
    [[nodiscard]] std::string toString() const;

    // Opens the host binding runtime, builds the one execution context
    // (an environment copy in which a windowed program gets
    // VESK_WINDOWED_LOG_DIRECTORY, replacing any value), runs the
    // program, flushes the writers and returns the exit status. The runtime
    // is closed on every path; a failure of the run propagates.
    [[nodiscard]] std::int32_t execute(const std::vector<std::string>& arguments,
                                       const std::shared_ptr<execution::TextWriter>& output,
                                       const std::filesystem::path& applicationDirectory,
                                       const HostProcess& process) const;

private:
    std::shared_ptr<const PreparedTruffleProgram> executable_;
    std::shared_ptr<const HostBindingLinkage> linkage_;
    std::string packageName_;
    bool windowed_;
};

// The executable's base name for the log folder: the environment's
// VESK_APPLICATION_EXECUTABLE when present (even empty), else the running
// executable; its file name without a final ".exe" in any letter case. Empty
// when the path has no usable file name.
[[nodiscard]] std::string executableBaseName(const std::map<std::string, std::string>& environment,
                                             const std::filesystem::path& runningExecutable);

// LOCALAPPDATA (or its stand-in), "Programs", "Vesk", "log" and the base name
// (no element for an empty one).
[[nodiscard]] std::filesystem::path windowedLogDirectory(const std::map<std::string, std::string>& environment,
                                                         const std::filesystem::path& runningExecutable,
                                                         const std::filesystem::path& workingDirectory);

}  // namespace vesk::runtime
