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

// The run's exit status cell (0 at start), shared by every context created
// from copies of one settings value; readable and settable from any thread.
using ExitStatusCell = std::atomic<std::int32_t>;

// A path made absolute against the current directory and cleaned of "." and
// ".." elements (and of a trailing separator).
[[nodiscard]] std::filesystem::path absoluteCleanPath(const std::filesystem::path& path);

// What a host hands to `create`, each member at its default unless named:
// `ExecutionContext::create({.output = writer, .platform = services})`.
// The cancellation signal of a run that only an interrupt of its threads
// cancels (the default): it never fires, so a wait need not look at it.
bool neverCancelled();

// Members are named in this order. Every member has an initializer so that
// one left out of a designated list is not a missing-initializer warning.
struct ExecutionSettings {
    std::shared_ptr<ByteInput> input = std::make_shared<EmptyInput>();
    std::shared_ptr<TextWriter> error = std::make_shared<DiscardingWriter>();
    std::map<std::string, std::string> environment{};
    std::filesystem::path workingDirectory = absoluteCleanPath(std::filesystem::current_path());
    // Contexts created from copies of one settings value share these cells.
    std::shared_ptr<ExitStatusCell> exitStatus = std::make_shared<ExitStatusCell>(0);
    std::shared_ptr<TimeZoneCell> timeZone = std::make_shared<TimeZoneCell>();
    std::shared_ptr<TextWriter> output = std::make_shared<DiscardingWriter>();
    std::shared_ptr<TextWriter> expectedOutput = std::make_shared<DiscardingWriter>();
    std::vector<std::string> arguments{};
    std::function<bool()> cancellation = &neverCancelled;
    std::string applicationPackage{};
    // Stored made absolute (against the current directory) and cleaned.
    std::optional<std::filesystem::path> applicationDirectory{};
    std::shared_ptr<JarBindingRuntime> jarBindingRuntime = JarBindingRuntime::placeholder();
    std::shared_ptr<PlatformServices> platform = PlatformServices::placeholder();
};

// Everything a run receives from its host. Immutable apart from its two
// cells; the environment and the arguments are copies.
class ExecutionContext {
public:
    // Fails with a missing-value error naming the first absent required
    // setting: "input", "error", "output", "expectedOutput", "cancellation",
    // "jarBindingRuntime", "platform".
    [[nodiscard]] static std::shared_ptr<const ExecutionContext> create(ExecutionSettings settings = {});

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
    // Whether the cancellation signal may fire, that is, it is not `neverCancelled`.
    [[nodiscard]] bool cancellationPolled() const noexcept;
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
    explicit ExecutionContext(ExecutionSettings settings);

    ExecutionSettings settings_;
};

}  // namespace vesk::execution
