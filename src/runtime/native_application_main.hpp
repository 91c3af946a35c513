#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "execution/text_writer.hpp"
#include "runtime/host_process.hpp"
#include "runtime/native_application_program.hpp"

namespace vesk::runtime {

// The process entry: fixes the application directory, runs the built-in
// program and turns the outcome into the exit status. A Vesk failure that
// escapes is reported on standard error as
//   error[CODE]: message
//    --> uri:line:column
//   Caused by: type: message
// and ends the process with status 1; any other failure gets the last-resort
// report and status 1.
class NativeApplicationMain {
public:
    static constexpr std::size_t maximumCauses = 8;
    static constexpr std::size_t maximumFramesPerCause = 12;

    NativeApplicationMain() = delete;

    // The executable's `main`: this process, its arguments; returns the exit status.
    [[nodiscard]] static int main(const NativeApplicationProgram& program, int argc, const char* const* argv,
                                  std::shared_ptr<execution::PlatformServices> platform);

    // The start-up of this process, for the executable and for a run of
    // sources alike: ignores SIGPIPE, describes the process and runs the
    // program; returns the exit status. `applicationFolder` replaces the
    // application directory of the environment (a run of sources gives its
    // entry's folder).
    [[nodiscard]] static int start(const NativeApplicationProgram& program, const std::vector<std::string>& arguments,
                                   std::shared_ptr<execution::PlatformServices> platform,
                                   const std::optional<std::filesystem::path>& applicationFolder = std::nullopt);

    // The start-up over a described process; returns the exit status.
    [[nodiscard]] static std::int32_t run(const NativeApplicationProgram& program,
                                          const std::vector<std::string>& arguments, const HostProcess& process,
                                          const std::optional<std::filesystem::path>& applicationFolder = std::nullopt);

    // Ends the process with `status` as returning it from `main` would
    // (exit handlers run, the standard streams are flushed), but without
    // releasing what the caller's frames hold: a finished run's prepared
    // program is most of the process's memory, and releasing it piece by
    // piece takes a sixth of a short run. What those frames hold stays
    // reachable, so a leak check at exit sees it as live, not leaked. Only
    // for a `main` whose run has ended and whose frames hold nothing that
    // must be closed or flushed (the run's context has ended with `start`).
    [[noreturn]] static void endProcess(int status);

    // The parent folder of VESK_APPLICATION_EXECUTABLE made absolute and
    // cleaned, or the working directory when the variable is absent or blank.
    [[nodiscard]] static std::filesystem::path applicationDirectory(
        const std::map<std::string, std::string>& environment, const std::filesystem::path& workingDirectory);

    // Writes the failure's cause chain: at most 8 "Caused by: " lines, with
    // up to 12 "  at " frame lines for a cause without a message.
    static void renderCauses(const std::exception_ptr& failure, execution::TextWriter& writer);
};

}  // namespace vesk::runtime
