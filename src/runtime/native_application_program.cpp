/*
 * Carries one process run from start to exit status: it opens the host binding runtime, builds the
 * execution context over the process's streams and environment, runs the prepared program and
 * closes the runtime again. The free functions derive the log folder that a windowed program
 * receives through its environment. They only compute paths and create nothing on disk.
 */
#include "runtime/native_application_program.hpp"

#include <algorithm>
#include <cctype>

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/suppression.hpp"

namespace vesk::runtime {

using execution::ExecutionContext;

NativeApplicationProgram::NativeApplicationProgram(std::shared_ptr<const PreparedTruffleProgram> executable,
                                                   std::shared_ptr<const HostBindingLinkage> linkage,
                                                   std::string packageName, bool windowed)
    : executable_(base::requirePresent(std::move(executable), "executable")),
      linkage_(base::requirePresent(std::move(linkage), "linkage")),
      packageName_(std::move(packageName)),
      windowed_(windowed) {}

std::string NativeApplicationProgram::toString() const {
    // The executable appears as a fixed type name, so the text does not show which prepared
    // program is held.
    return base::RecordText("NativeApplicationProgram")
        .field("executable", std::string("PreparedTruffleProgram"))
        .field("linkage", linkage_->toString())
        .field("packageName", packageName_)
        .field("windowed", windowed_)
        .str();
}

std::string executableBaseName(const std::map<std::string, std::string>& environment,
                               const std::filesystem::path& runningExecutable) {
    const auto named = environment.find(std::string(NativeApplicationProgram::executableVariable));
    const std::filesystem::path path = named != environment.end() ? std::filesystem::path(named->second)
                                                                  : runningExecutable;
    std::filesystem::path clean = path.lexically_normal();
    // A trailing separator leaves no file name: "/opt/app/" becomes "/opt/app" here and yields
    // "app". The root "/" has no relative part, so it is left alone and ends as an empty name.
    if (!clean.has_filename() && clean.has_relative_path()) {
        clean = clean.parent_path();
    }
    std::string name = clean.filename().string();
    // The name becomes a folder element, and ".." there would lead out of the log folder.
    if (name == "." || name == ".." || base::isBlank(name)) {
        return {};
    }
    constexpr std::string_view suffix = ".exe";
    if (name.size() >= suffix.size()) {
        const std::string tail = name.substr(name.size() - suffix.size());
        // Only the left side is lowered because the suffix is already lower case. The cast is
        // needed because tolower is undefined for negative char values other than EOF.
        const bool matches = std::equal(tail.begin(), tail.end(), suffix.begin(), [](char left, char right) {
            return std::tolower(static_cast<unsigned char>(left)) == right;
        });
        if (matches) {
            // "Tool.EXE" has 8 characters and is cut at 4, leaving "Tool"; a file named just
            // ".exe" leaves an empty name.
            name.erase(name.size() - suffix.size());
        }
    }
    return name;
}

std::filesystem::path windowedLogDirectory(const std::map<std::string, std::string>& environment,
                                           const std::filesystem::path& runningExecutable,
                                           const std::filesystem::path& workingDirectory) {
    // With LOCALAPPDATA unset, XDG_STATE_HOME as "/s" and the executable "/opt/tool.exe", the
    // result is "/s/Programs/Vesk/log/tool".
    std::filesystem::path folder = localApplicationData(environment, workingDirectory) / "Programs" / "Vesk" / "log";
    if (const std::string base = executableBaseName(environment, runningExecutable); !base.empty()) {
        folder /= base;
    }
    return folder;
}

std::int32_t NativeApplicationProgram::execute(const std::vector<std::string>& arguments,
                                               const std::shared_ptr<execution::TextWriter>& output,
                                               const std::filesystem::path& applicationDirectory,
                                               const HostProcess& process) const {
    // Opened ahead of the try block, since a failure to open leaves no runtime for the handler to
    // close.
    const std::shared_ptr<execution::JarBindingRuntime> runtime = linkage_->closedWorld();
    std::int32_t status = 0;
    try {
        // A copy, because the process description is const and must not show the variable added
        // below.
        std::map<std::string, std::string> environment = process.environment;
        if (windowed_) {
            environment.insert_or_assign(
                std::string(windowedLogVariable),
                windowedLogDirectory(environment, process.executablePath, process.workingDirectory).string());
        }
        const auto context = ExecutionContext::create({.input = process.input,
                                                       .error = process.contextError,
                                                       .environment = std::move(environment),
                                                       .workingDirectory = process.workingDirectory,
                                                       .output = output,
                                                       .arguments = arguments,
                                                       .applicationPackage = packageName_,
                                                       .applicationDirectory = applicationDirectory,
                                                       .jarBindingRuntime = runtime,
                                                       .platform = process.platform});
        executable_->execute(context);
        // The prepared program has already flushed the context's output; the error writer is
        // flushed only here. A flush that throws lands in the handler below, so no status is
        // returned for it.
        output->flush();
        context->error()->flush();
        status = context->exitStatus().load();
    } catch (...) {
        // Holds the run's failure first, so an error from closing the runtime cannot take its
        // place. As there is a failure to rethrow, control does not go on to the close below.
        execution::FailureCollector failures(std::current_exception());
        failures.run([&runtime] { runtime->close(); });
        failures.rethrow();
    }
    // Kept outside the try block so that a close that throws is not followed by a second close in
    // the handler.
    runtime->close();
    return status;
}

}  // namespace vesk::runtime
