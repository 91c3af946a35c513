#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "execution/byte_input.hpp"
#include "execution/host_services.hpp"
#include "execution/text_writer.hpp"
#include "execution/time_zone.hpp"

namespace vesk::execution {

// The run's exit status cell (0 at start), shared by the builder and every
// context built from it; readable and settable from any thread.
using ExitStatusCell = std::atomic<std::int32_t>;

// Everything a run receives from its host. Immutable apart from its two
// cells; the environment and the arguments are copies.
class ExecutionContext {
public:
    class Builder;

    [[nodiscard]] const std::shared_ptr<ByteInput>& input() const noexcept { return settings_.input; }
    [[nodiscard]] const std::shared_ptr<TextWriter>& error() const noexcept { return settings_.error; }
    [[nodiscard]] const std::map<std::string, std::string>& environment() const noexcept {
        return settings_.environment;
    }
    [[nodiscard]] const std::filesystem::path& workingDirectory() const noexcept { return settings_.workingDirectory; }
    [[nodiscard]] ExitStatusCell& exitStatus() const noexcept { return *settings_.exitStatus; }
    [[nodiscard]] TimeZoneCell& timeZoneCell() const noexcept { return *settings_.timeZone; }
    [[nodiscard]] const std::shared_ptr<TextWriter>& output() const noexcept { return settings_.output; }
    [[nodiscard]] const std::shared_ptr<TextWriter>& expectedOutput() const noexcept {
        return settings_.expectedOutput;
    }
    [[nodiscard]] const std::vector<std::string>& arguments() const noexcept { return settings_.arguments; }
    [[nodiscard]] const std::function<bool()>& cancellation() const noexcept { return settings_.cancellation; }
    [[nodiscard]] const std::string& applicationPackage() const noexcept { return settings_.applicationPackage; }
    [[nodiscard]] const std::optional<std::filesystem::path>& applicationDirectory() const noexcept {
        return settings_.applicationDirectory;
    }
    [[nodiscard]] const std::shared_ptr<JarBindingRuntime>& jarBindingRuntime() const noexcept {
        return settings_.jarBindingRuntime;
    }
    [[nodiscard]] const std::shared_ptr<PlatformServices>& platform() const noexcept { return settings_.platform; }

    // The zone id in the time-zone cell, else the system's default zone now.
    [[nodiscard]] std::string timeZone() const;

private:
    // The settings in the order the constructor checks them.
    struct Settings {
        std::shared_ptr<ByteInput> input;
        std::shared_ptr<TextWriter> error;
        std::map<std::string, std::string> environment;
        std::filesystem::path workingDirectory;
        std::shared_ptr<ExitStatusCell> exitStatus;
        std::shared_ptr<TimeZoneCell> timeZone;
        std::shared_ptr<TextWriter> output;
        std::shared_ptr<TextWriter> expectedOutput;
        std::vector<std::string> arguments;
        std::function<bool()> cancellation;
        std::string applicationPackage;
        std::optional<std::filesystem::path> applicationDirectory;
        std::shared_ptr<JarBindingRuntime> jarBindingRuntime;
        std::shared_ptr<PlatformServices> platform;
    };

    explicit ExecutionContext(Settings settings);

    Settings settings_;
};

// The settings of a context, each starting at its default; `build` neither
// consumes nor changes the builder.
class ExecutionContext::Builder {
public:
    Builder();

    Builder& input(std::shared_ptr<ByteInput> value);
    Builder& error(std::shared_ptr<TextWriter> value);
    Builder& environment(std::map<std::string, std::string> value);
    Builder& workingDirectory(std::filesystem::path value);
    Builder& output(std::shared_ptr<TextWriter> value);
    Builder& expectedOutput(std::shared_ptr<TextWriter> value);
    Builder& arguments(std::vector<std::string> value);
    Builder& cancellation(std::function<bool()> value);
    Builder& applicationPackage(std::string value);
    // Stored made absolute (against the current directory) and cleaned.
    Builder& applicationDirectory(const std::filesystem::path& value);
    Builder& jarBindingRuntime(std::shared_ptr<JarBindingRuntime> value);
    Builder& platform(std::shared_ptr<PlatformServices> value);

    // Fails with a missing-value error naming the first absent required
    // setting: "input", "error", "output", "expectedOutput", "cancellation",
    // "jarBindingRuntime", "platform".
    [[nodiscard]] std::shared_ptr<const ExecutionContext> build() const;

private:
    Settings settings_;
};

// A path made absolute against the current directory and cleaned of "." and
// ".." elements (and of a trailing separator).
[[nodiscard]] std::filesystem::path absoluteCleanPath(const std::filesystem::path& path);

}  // namespace vesk::execution
