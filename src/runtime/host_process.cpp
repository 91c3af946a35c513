/*
 * Collects what the running process looks like from outside (variables, paths, standard streams)
 * into one HostProcess value, and works out the per-user data folder. HostProcess::current reads
 * the live process, while localApplicationData decides from the map and directory it is given and
 * turns to the system's user database only when HOME gives no answer.
 */
#include "runtime/host_process.hpp"

#include <pwd.h>
#include <unistd.h>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "runtime/native_standard_streams.hpp"

extern char** environ;

namespace vesk::runtime {
namespace {

// Splits each entry at its first '=', so "A=b=c" gives the name "A" and the value "b=c". Entries
// without '=' are skipped, and emplace keeps the first of two entries with the same name.
std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view text(*entry);
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        variables.emplace(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    }
    return variables;
}

// A link that cannot be read gives an empty path instead of an exception; executableBaseName then
// finds no name in it.
std::filesystem::path runningExecutable() {
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
}

std::filesystem::path homeFolder(const std::map<std::string, std::string>& environment) {
    if (const auto home = environment.find("HOME"); home != environment.end() && !base::isBlank(home->second)) {
        return home->second;
    }
    // getpwuid_r places the strings of the entry in this buffer, so pw_dir must be copied into the
    // returned path before the buffer goes away. A result of 0 with a null `found` means that the
    // user has no entry.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return {};
}

}  // namespace

std::filesystem::path localApplicationData(const std::map<std::string, std::string>& environment,
                                           const std::filesystem::path& workingDirectory) {
    if (const auto local = environment.find("LOCALAPPDATA");
        local != environment.end() && !base::isBlank(local->second)) {
        return local->second;
    }
    // An empty or relative value is passed over and the home folder decides instead.
    if (const auto state = environment.find("XDG_STATE_HOME"); state != environment.end()) {
        const std::filesystem::path folder(state->second);
        if (folder.is_absolute()) {
            return folder;
        }
    }
    const std::filesystem::path home = homeFolder(environment);
    // With the home folder "/home/u" this gives "/home/u/.local/state"; without one, the same two
    // elements go under the working directory.
    return (home.empty() ? workingDirectory : home) / ".local" / "state";
}

HostProcess HostProcess::current(std::shared_ptr<execution::PlatformServices> platform) {
    ConsoleApi& console = ConsoleApi::system();
    return HostProcess{
        .environment = processEnvironment(),
        .workingDirectory = execution::absoluteCleanPath(std::filesystem::current_path()),
        .executablePath = runningExecutable(),
        .output = NativeStandardStreams::writer(STDOUT_FILENO, StandardHandle::OUTPUT, console),
        .error = NativeStandardStreams::writer(STDERR_FILENO, StandardHandle::ERROR, console),
        .contextError = NativeStandardStreams::writer(STDERR_FILENO, StandardHandle::ERROR, console),
        .input = NativeStandardStreams::input(STDIN_FILENO, console),
        .platform = std::move(platform),
    };
}

}  // namespace vesk::runtime
