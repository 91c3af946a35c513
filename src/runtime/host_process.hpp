#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "execution/byte_input.hpp"
#include "execution/host_services.hpp"
#include "execution/text_writer.hpp"

namespace vesk::runtime {

// What the process offers the start-up: its environment, working directory
// and executable path, its standard streams, and the platform services. The
// process entry uses `current()`; tests describe a process of their own.
struct HostProcess {
    std::map<std::string, std::string> environment;
    std::filesystem::path workingDirectory;
    // The running executable as the operating system reports it.
    std::filesystem::path executablePath;
    std::shared_ptr<execution::TextWriter> output;
    // The writer the failure report goes to.
    std::shared_ptr<execution::TextWriter> error;
    // The run context's own error writer (a second writer over standard error).
    std::shared_ptr<execution::TextWriter> contextError;
    std::shared_ptr<execution::ByteInput> input;
    std::shared_ptr<execution::PlatformServices> platform;

    // This process: `environ`, the current directory, /proc/self/exe, the
    // native standard streams, and the given platform services.
    [[nodiscard]] static HostProcess current(std::shared_ptr<execution::PlatformServices> platform);
};

// The per-user local application data folder: LOCALAPPDATA when set and not
// blank; on systems without it the XDG state folder ($XDG_STATE_HOME when it
// is an absolute path, else the home folder's ".local/state").
[[nodiscard]] std::filesystem::path localApplicationData(const std::map<std::string, std::string>& environment,
                                                         const std::filesystem::path& workingDirectory);

}  // namespace vesk::runtime
