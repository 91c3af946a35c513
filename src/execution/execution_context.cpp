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
    if (!clean.has_filename() && clean.has_relative_path()) {
        clean = clean.parent_path();
    }
    return clean;
}

ExecutionContext::Builder::Builder() {
    settings_.input = std::make_shared<EmptyInput>();
    settings_.error = std::make_shared<DiscardingWriter>();
    settings_.workingDirectory = absoluteCleanPath(std::filesystem::current_path());
    settings_.exitStatus = std::make_shared<ExitStatusCell>(0);
    settings_.timeZone = std::make_shared<TimeZoneCell>();
    settings_.output = std::make_shared<DiscardingWriter>();
    settings_.expectedOutput = std::make_shared<DiscardingWriter>();
    settings_.cancellation = [] { return false; };
    settings_.jarBindingRuntime = JarBindingRuntime::placeholder();
    settings_.platform = PlatformServices::placeholder();
}

ExecutionContext::Builder& ExecutionContext::Builder::input(std::shared_ptr<ByteInput> value) {
    settings_.input = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::error(std::shared_ptr<TextWriter> value) {
    settings_.error = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::environment(std::map<std::string, std::string> value) {
    settings_.environment = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::workingDirectory(std::filesystem::path value) {
    settings_.workingDirectory = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::output(std::shared_ptr<TextWriter> value) {
    settings_.output = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::expectedOutput(std::shared_ptr<TextWriter> value) {
    settings_.expectedOutput = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::arguments(std::vector<std::string> value) {
    settings_.arguments = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::cancellation(std::function<bool()> value) {
    settings_.cancellation = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::applicationPackage(std::string value) {
    settings_.applicationPackage = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::applicationDirectory(const std::filesystem::path& value) {
    settings_.applicationDirectory = absoluteCleanPath(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::jarBindingRuntime(std::shared_ptr<JarBindingRuntime> value) {
    settings_.jarBindingRuntime = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::platform(std::shared_ptr<PlatformServices> value) {
    settings_.platform = std::move(value);
    return *this;
}

std::shared_ptr<const ExecutionContext> ExecutionContext::Builder::build() const {
    return std::shared_ptr<const ExecutionContext>(new ExecutionContext(settings_));
}

ExecutionContext::ExecutionContext(Settings settings) : settings_(std::move(settings)) {
    require(settings_.input, "input");
    require(settings_.error, "error");
    require(settings_.output, "output");
    require(settings_.expectedOutput, "expectedOutput");
    require(settings_.cancellation, "cancellation");
    require(settings_.jarBindingRuntime, "jarBindingRuntime");
    require(settings_.platform, "platform");
}

std::string ExecutionContext::timeZone() const {
    if (auto zone = settings_.timeZone->get()) {
        return *std::move(zone);
    }
    return systemTimeZoneId();
}

}  // namespace vesk::execution
