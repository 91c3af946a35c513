/*
 * Turns host settings into a shared, const run context: the application directory is normalised
 * first, then the constructor rejects absent required settings.
 */
#include "execution/execution_context.hpp"

#include "base/failure.hpp"

namespace vesk::execution {
namespace {

template <typename T>
void require(const T& setting, const char* name) {
    if (!setting) {
        throw base::MissingValueError(std::string(name));
    }
}

}  // namespace

std::filesystem::path absoluteCleanPath(const std::filesystem::path& path) {
    std::filesystem::path clean = std::filesystem::absolute(path).lexically_normal();
    // Normalising keeps a trailing separator, so "/a/b/" has an empty filename and its parent path
    // is "/a/b". A bare root such as "/" has no relative path and stays as it is.
    if (!clean.has_filename() && clean.has_relative_path()) {
        clean = clean.parent_path();
    }
    return clean;
}

bool neverCancelled() { return false; }

std::shared_ptr<const ExecutionContext> ExecutionContext::create(ExecutionSettings settings) {
    if (settings.applicationDirectory) {
        settings.applicationDirectory = absoluteCleanPath(*settings.applicationDirectory);
    }
    return std::shared_ptr<const ExecutionContext>(new ExecutionContext(std::move(settings)));
}

ExecutionContext::ExecutionContext(ExecutionSettings settings) : settings_(std::move(settings)) {
    // The checks read settings_ because the parameter has already been moved from. Their order
    // decides which name is reported when several settings are absent.
    require(settings_.input, "input");
    require(settings_.error, "error");
    require(settings_.output, "output");
    require(settings_.expectedOutput, "expectedOutput");
    require(settings_.cancellation, "cancellation");
    require(settings_.jarBindingRuntime, "jarBindingRuntime");
    require(settings_.platform, "platform");
}

bool ExecutionContext::cancellationPolled() const noexcept {
    // The target is null unless the function holds a plain bool (*)() pointer, so a lambda counts
    // as a signal that may fire.
    const auto* const signal = settings_.cancellation.target<bool (*)()>();
    return signal == nullptr || *signal != &neverCancelled;
}

std::string ExecutionContext::timeZone() const {
    // The cell is asked on each call, so a zone set during the run shows in the next answer.
    if (auto zone = settings_.timeZone->get()) {
        return *std::move(zone);
    }
    return systemTimeZoneId();
}

}  // namespace vesk::execution
