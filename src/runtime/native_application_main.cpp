#include "runtime/native_application_main.hpp"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <unistd.h>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/failure_text.hpp"
#include "execution/vesk_execution_exception.hpp"

namespace vesk::runtime {
namespace {

// The generic report of a failure that is not a Vesk failure; status 1.
std::int32_t reportLastResort(const std::exception_ptr& failure, execution::TextWriter& error) {
    error.write("Exception in thread \"main\" " + execution::stackTraceText(failure));
    error.flush();
    return 1;
}

}  // namespace

std::filesystem::path NativeApplicationMain::applicationDirectory(
    const std::map<std::string, std::string>& environment, const std::filesystem::path& workingDirectory) {
    const auto named = environment.find(std::string(NativeApplicationProgram::executableVariable));
    if (named == environment.end() || base::isBlank(named->second)) {
        return workingDirectory;
    }
    const std::filesystem::path executable =
        execution::absoluteCleanPath(workingDirectory / std::filesystem::path(named->second));
    return executable.has_relative_path() ? executable.parent_path() : executable;
}

void NativeApplicationMain::renderCauses(const std::exception_ptr& failure, execution::TextWriter& writer) {
    std::string out;
    std::exception_ptr previous = failure;
    std::exception_ptr cause = execution::factsOf(failure).cause;
    for (std::size_t depth = 0; cause && cause != previous && depth < maximumCauses; ++depth) {
        const execution::FailureFacts facts = execution::factsOf(cause);
        out += "Caused by: ";
        out += facts.typeName;
        const bool described = facts.message && !base::isBlank(*facts.message);
        if (described) {
            out += ": ";
            out += *facts.message;
        }
        out += '\n';
        if (!described) {
            const std::size_t frames = std::min(maximumFramesPerCause, facts.frames.size());
            for (std::size_t i = 0; i < frames; ++i) {
                out += "  at ";
                out += facts.frames[i];
                out += '\n';
            }
        }
        previous = cause;
        cause = facts.cause == cause ? nullptr : facts.cause;
    }
    writer.write(out);
}

std::int32_t NativeApplicationMain::run(const NativeApplicationProgram& program,
                                        const std::vector<std::string>& arguments, const HostProcess& process,
                                        const std::optional<std::filesystem::path>& applicationFolder) {
    const std::filesystem::path directory =
        applicationFolder.value_or(applicationDirectory(process.environment, process.workingDirectory));
    try {
        return program.execute(arguments, process.output, directory, process);
    } catch (const execution::VeskExecutionException& failure) {
        std::string report = "error[";
        report += execution::codeText(failure.code());
        report += "]: ";
        report += failure.message().value_or("null");
        report += "\n --> ";
        report += failure.uri();
        report += ':' + std::to_string(failure.line()) + ':' + std::to_string(failure.column()) + '\n';
        process.error->write(report);
        renderCauses(std::current_exception(), *process.error);
        process.error->flush();
        return 1;
    } catch (...) {
        return reportLastResort(std::current_exception(), *process.error);
    }
}

int NativeApplicationMain::main(const NativeApplicationProgram& program, int argc, const char* const* argv,
                                std::shared_ptr<execution::PlatformServices> platform) {
    return start(program, std::vector<std::string>(argv + std::min(argc, 1), argv + argc), std::move(platform));
}

int NativeApplicationMain::start(const NativeApplicationProgram& program, const std::vector<std::string>& arguments,
                                 std::shared_ptr<execution::PlatformServices> platform,
                                 const std::optional<std::filesystem::path>& applicationFolder) {
    // A reader that went away (stdout piped into a program that has ended, a
    // child that exits without reading its input, a peer that closed its
    // socket) makes writes fail with EPIPE, which the writers report as their
    // failure; the signal would end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // Describing the process can fail too (a working directory that was
    // deleted): that gets the same report and status as any other failure
    // instead of ending the process abnormally.
    std::optional<HostProcess> process;
    try {
        process.emplace(HostProcess::current(std::move(platform)));
    } catch (...) {
        return reportLastResort(std::current_exception(), *execution::descriptorWriter(STDERR_FILENO));
    }
    return run(program, arguments, *process, applicationFolder);
}

void NativeApplicationMain::endProcess(int status) { std::exit(status); }

}  // namespace vesk::runtime
