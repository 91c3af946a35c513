#include "truffle/intrinsics/log_intrinsics.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "logging/application_logs.hpp"
#include "logging/log_outputers.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using execution::ApplicationLogLevel;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

// HOME when set, else the password database's home of this user.
std::filesystem::path homeDirectory(const execution::ExecutionContext& context) {
    const auto& environment = context.environment();
    if (const auto home = environment.find("HOME"); home != environment.end() && !home->second.empty()) {
        return home->second;
    }
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_dir;
    }
    return context.workingDirectory();
}

logging::ApplicationLogSettings settingsOf(const execution::ExecutionContext& context, const Value& defaults) {
    const auto environment = context.environment();
    const auto error = context.error();
    const logging::LogFilePlace place{context.workingDirectory(), homeDirectory(context),
                                      context.applicationPackage()};
    logging::ApplicationLogSettings settings;
    settings.environment = [environment](std::string_view name) -> std::optional<std::string> {
        const auto found = environment.find(std::string(name));
        return found == environment.end() ? std::nullopt : std::optional(found->second);
    };
    settings.providers = {
        {"std.logging.ConsoleLogOutputer",
         [error] { return std::make_unique<logging::ConsoleLogOutputer>(error, logging::utcLogTime); }},
        {"std.logging.FileLogOutputer", [place] { return std::make_unique<logging::FileLogOutputer>(place); }},
    };
    const auto& lists = IntrinsicOperands::as<RuntimeValues::ListValue>(defaults).list();
    for (std::size_t index = 0; index < lists.size(); ++index) {
        settings.defaults.push_back(base::utf16ToUtf8Lossy(IntrinsicOperands::text(lists.get(index))));
    }
    return settings;
}

// Binds the run's log session to a new routing, then starts it with the
// destination lists of the program's log defaults (operand 0). The session
// is bound first, so the routes opened before a failing start are still
// closed when the run ends. A start-up failure reaches Vesk code as an
// Exception with the host's message.
Value bindLogs(const IntrinsicCall& call) {
    execution::ExecutionState& state = IntrinsicResults::state(call);
    const execution::ExecutionContext& context = IntrinsicResults::context(call);
    const auto logs = std::make_shared<logging::ApplicationLogs>(context.error(), logging::systemLogTime);
    state.logs().bind(
        [logs](const execution::ApplicationLogEvent& event) { logs->emit(event.level, event.source, event.message); },
        [logs] { logs->close(); }, false);
    try {
        logs->start(settingsOf(context, argument(call, 0)));
    } catch (const base::Failure&) {
        IntrinsicResults::throwHostException(call, std::current_exception());
    }
    return {};
}

ApplicationLogLevel levelOf(const Value& value) {
    const std::u16string& variant = IntrinsicOperands::as<RuntimeValues::EnumValue>(value).variantKey();
    if (variant == u"Debug") {
        return ApplicationLogLevel::DEBUG;
    }
    if (variant == u"Info") {
        return ApplicationLogLevel::INFO;
    }
    if (variant == u"Warn") {
        return ApplicationLogLevel::WARN;
    }
    if (variant == u"Error") {
        return ApplicationLogLevel::ERROR;
    }
    internalFailure("unknown log level " + base::utf16ToUtf8Lossy(variant));
}

// The logs start with the first event: a run that never logs opens no output.
Value emitLog(const IntrinsicCall& call) {
    execution::ExecutionState& state = IntrinsicResults::state(call);
    if (!state.logs().bound()) {
        static_cast<void>(RuntimeInvocation::invoke(
            state, IntrinsicOperands::as<RuntimeValues::ClosureValue>(argument(call, 2)), {}, call.location));
    }
    const auto emit = state.logs().emitFunction();
    if (emit) {
        emit({levelOf(argument(call, 0)), std::string(),
              base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 1)))});
    }
    return {};
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::BIND_APPLICATION_LOGS, &bindLogs},
    IntrinsicBinding{IntrinsicId::EMIT_APPLICATION_LOG, &emitLog},
};

}  // namespace

void registerLogIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
