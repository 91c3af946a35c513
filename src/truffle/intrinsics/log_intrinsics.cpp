#include "truffle/intrinsics/log_intrinsics.hpp"

#include <pwd.h>
#include <unistd.h>

#include <array>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "logging/application_logs.hpp"
#include "logging/log_outputers.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/string_value.hpp"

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

// The field of a guest object by name; an internal failure when it has none.
Value fieldOf(const Value& object, std::string_view name) {
    const auto* value = RuntimeValues::asObject(object);
    if (value != nullptr) {
        for (const RuntimeValues::FieldPlan& plan : value->creationInfo()->fields()) {
            if (plan.name() == name) {
                return value->rawField(plan.key());
            }
        }
    }
    internalFailure("log output field is unavailable: " + std::string(name));
}

// An output written in Vesk, called through the four functions of its
// std.logging OutputCalls on the run's thread (the routing runs there, under
// the run's lock). Its failures are the routing's to report.
class GuestLogOutputer final : public logging::LogOutputer {
public:
    GuestLogOutputer(execution::ExecutionState& state, const GuestValueFactory& factory, const Value& calls)
        : state_(state),
          factory_(factory),
          open_(fieldOf(calls, "open")),
          output_(fieldOf(calls, "output")),
          flush_(fieldOf(calls, "flush")),
          close_(fieldOf(calls, "close")) {}

    void open(const std::map<std::string, std::string>& options) override {
        const auto text = RuntimeValues::RuntimeTypes::stringType().shared();
        auto map = RuntimeValues::MapValue::make(RuntimeValues::RuntimeTypes::builtin(
            "std.core.Map", {text, text}, core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL));
        for (const auto& [key, value] : options) {
            static_cast<void>(map->map().put(RuntimeValues::string(base::utf8ToUtf16(key)),
                                             RuntimeValues::string(base::utf8ToUtf16(value))));
        }
        call(open_, {Value(std::move(map))});
    }

    void output(const logging::RunLogRecord& event) override {
        static const GuestValueFactory::Key levels{"std", 1, "std.logging", "LogLevel"};
        call(output_, {factory_.enumValue(levels, variantOf(event.level), state_),
                       RuntimeValues::string(base::utf8ToUtf16(event.source)),
                       RuntimeValues::string(base::utf8ToUtf16(event.message)), Value::ofLong(event.epochSecond),
                       Value::ofInteger(event.nanosecond)});
    }

    void flush() override { call(flush_, {}); }
    void close() override { call(close_, {}); }

private:
    static std::string_view variantOf(ApplicationLogLevel level) {
        switch (level) {
            case ApplicationLogLevel::DEBUG:
                return "Debug";
            case ApplicationLogLevel::INFO:
                return "Info";
            case ApplicationLogLevel::WARN:
                return "Warn";
            case ApplicationLogLevel::ERROR:
                return "Error";
        }
        return "Error";
    }

    void call(const Value& function, std::vector<Value> arguments) const {
        static_cast<void>(RuntimeInvocation::invoke(
            state_, IntrinsicOperands::as<RuntimeValues::ClosureValue>(function), arguments));
    }

    execution::ExecutionState& state_;
    const GuestValueFactory& factory_;
    Value open_;
    Value output_;
    Value flush_;
    Value close_;
};

logging::ApplicationLogSettings settingsOf(const IntrinsicCall& call) {
    const execution::ExecutionContext& context = IntrinsicResults::context(call);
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
    const auto& lists = IntrinsicOperands::as<RuntimeValues::ListValue>(argument(call, 0)).list();
    for (std::size_t index = 0; index < lists.size(); ++index) {
        settings.defaults.push_back(base::utf16ToUtf8Lossy(IntrinsicOperands::text(lists.get(index))));
    }
    const auto& names = IntrinsicOperands::as<RuntimeValues::ListValue>(argument(call, 1)).list();
    const auto& outputs = IntrinsicOperands::as<RuntimeValues::ListValue>(argument(call, 2)).list();
    execution::ExecutionState& state = IntrinsicResults::state(call);
    const GuestValueFactory& factory = IntrinsicResults::factory(call);
    for (std::size_t index = 0; index < names.size() && index < outputs.size(); ++index) {
        settings.providers.push_back(
            {base::utf16ToUtf8Lossy(IntrinsicOperands::text(names.get(index))),
             [&state, &factory, create = outputs.get(index)]() -> std::unique_ptr<logging::LogOutputer> {
                 const Value calls = RuntimeInvocation::invoke(
                     state, IntrinsicOperands::as<RuntimeValues::ClosureValue>(create), {});
                 return std::make_unique<GuestLogOutputer>(state, factory, calls);
             }});
    }
    return settings;
}

// Binds the run's log session to a new routing, then starts it with the
// destination lists of the program's log defaults (operand 0) and the outputs
// the program offers (their names, and functions that make each one's
// OutputCalls: operands 1 and 2). The session
// is bound first, so the routes opened before a failing start are still
// closed when the run ends. A start-up failure reaches Vesk code as an
// Exception with the host's message.
Value bindLogs(const IntrinsicCall& call) {
    execution::ExecutionState& state = IntrinsicResults::state(call);
    const execution::ExecutionContext& context = IntrinsicResults::context(call);
    const auto logs = std::make_shared<logging::ApplicationLogs>(context.error(), logging::systemLogTime);
    state.logs().bind(
        [logs](const execution::ApplicationLogEvent& event) { logs->emit(event.level, event.source, event.message); },
        [logs] { logs->close(); });
    try {
        logs->start(settingsOf(call));
    } catch (const VeskGuestException&) {
        throw;  // a failure of an output written in Vesk, as it was raised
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
// The source is the package of the function that called the logging function
// this call stands in (empty when the host called that one).
Value emitLog(const IntrinsicCall& call) {
    execution::ExecutionState& state = IntrinsicResults::state(call);
    if (!state.logs().bound()) {
        static_cast<void>(RuntimeInvocation::invoke(
            state, IntrinsicOperands::as<RuntimeValues::ClosureValue>(argument(call, 2)), {}, call.location));
    }
    const auto emit = state.logs().emitFunction();
    if (emit) {
        emit({levelOf(argument(call, 0)), std::string(enclosingPackage(call.caller)),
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
