#include "execution/execution_context.hpp"

#include "base/failure.hpp"

namespace vesk::execution {

std::filesystem::path absoluteCleanPath(const std::filesystem::path& path) {
    std::filesystem::path clean = std::filesystem::absolute(path).lexically_normal();
    if (!clean.has_filename() && clean.has_relative_path()) {
        clean = clean.parent_path();
    }
    return clean;
}

ExecutionContext::Builder::Builder()
    : input_(std::make_shared<EmptyInput>()),
      error_(std::make_shared<DiscardingWriter>()),
      workingDirectory_(absoluteCleanPath(std::filesystem::current_path())),
      exitStatus_(std::make_shared<ExitStatusCell>(0)),
      timeZone_(std::make_shared<TimeZoneCell>()),
      output_(std::make_shared<DiscardingWriter>()),
      expectedOutput_(std::make_shared<DiscardingWriter>()),
      cancellation_([] { return false; }),
      jarBindingRuntime_(JarBindingRuntime::placeholder()),
      platform_(PlatformServices::placeholder()) {}

ExecutionContext::Builder& ExecutionContext::Builder::input(std::shared_ptr<ByteInput> value) {
    input_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::error(std::shared_ptr<TextWriter> value) {
    error_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::environment(std::map<std::string, std::string> value) {
    environment_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::workingDirectory(std::filesystem::path value) {
    workingDirectory_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::output(std::shared_ptr<TextWriter> value) {
    output_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::expectedOutput(std::shared_ptr<TextWriter> value) {
    expectedOutput_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::arguments(std::vector<std::string> value) {
    arguments_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::cancellation(std::function<bool()> value) {
    cancellation_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::applicationPackage(std::string value) {
    applicationPackage_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::applicationDirectory(const std::filesystem::path& value) {
    applicationDirectory_ = absoluteCleanPath(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::jarBindingRuntime(std::shared_ptr<JarBindingRuntime> value) {
    jarBindingRuntime_ = std::move(value);
    return *this;
}

ExecutionContext::Builder& ExecutionContext::Builder::platform(std::shared_ptr<PlatformServices> value) {
    platform_ = std::move(value);
    return *this;
}

std::shared_ptr<const ExecutionContext> ExecutionContext::Builder::build() const {
    return std::shared_ptr<const ExecutionContext>(new ExecutionContext(*this));
}

ExecutionContext::ExecutionContext(const Builder& builder)
    : input_(base::requirePresent(builder.input_, "input")),
      error_(base::requirePresent(builder.error_, "error")),
      environment_(builder.environment_),
      workingDirectory_(builder.workingDirectory_),
      exitStatus_(builder.exitStatus_),
      timeZone_(builder.timeZone_),
      output_(base::requirePresent(builder.output_, "output")),
      expectedOutput_(base::requirePresent(builder.expectedOutput_, "expectedOutput")),
      arguments_(builder.arguments_),
      cancellation_(base::requirePresent(builder.cancellation_, "cancellation")),
      applicationPackage_(builder.applicationPackage_),
      applicationDirectory_(builder.applicationDirectory_),
      jarBindingRuntime_(base::requirePresent(builder.jarBindingRuntime_, "jarBindingRuntime")),
      platform_(base::requirePresent(builder.platform_, "platform")) {}

std::string ExecutionContext::timeZone() const {
    if (auto zone = timeZone_->get()) {
        return *std::move(zone);
    }
    return systemTimeZoneId();
}

}  // namespace vesk::execution
