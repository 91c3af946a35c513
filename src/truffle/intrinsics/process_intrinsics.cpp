#include "truffle/intrinsics/process_intrinsics.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/host_services.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/intrinsics/platform_values.hpp"
#include "truffle/intrinsics/process_capability.hpp"
#include "truffle/intrinsics/process_failure.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

// An unpaired surrogate in an argument or an environment entry goes to the
// child as '?', as a host runtime encodes it.
std::string utf8(const Value& value) { return base::utf16ToUtf8Lossy(IntrinsicOperands::text(value)); }

std::vector<std::string> argumentList(const Value& value) {
    const auto& list = IntrinsicOperands::as<RuntimeValues::ListValue>(value).list();
    std::vector<std::string> arguments;
    arguments.reserve(list.size());
    for (std::size_t index = 0; index < list.size(); ++index) {
        arguments.push_back(utf8(list.get(index)));
    }
    return arguments;
}

std::map<std::string, std::string> environmentEntries(const Value& value) {
    const auto& table = IntrinsicOperands::as<RuntimeValues::MapValue>(value).map().table();
    std::map<std::string, std::string> entries;
    for (std::size_t position = table.nextLive(0); position < table.end(); position = table.nextLive(position + 1)) {
        entries.insert_or_assign(utf8(table.at(position).key), utf8(table.at(position).value));
    }
    return entries;
}

// A relative directory is the run's working directory's, not this process's.
std::optional<std::filesystem::path> directoryOf(const Value& value, const execution::ExecutionContext& context) {
    const std::string text = utf8(value);
    if (text.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    const std::filesystem::path directory(text);
    return directory.is_absolute() ? directory : context.workingDirectory() / directory;
}

// The std.process completion record (the call's type) of `state`, with the
// result's exit code, outputs and flags.
Value completion(const IntrinsicCall& call, std::string_view state, const ProcessResult& result) {
    const Value arguments[] = {
        IntrinsicOperands::string(base::utf8ToUtf16(state)),
        result.exitCode.has_value() ? Value::ofInteger(*result.exitCode) : Value::null(),
        IntrinsicResults::bytes(call, result.stdout_),
        IntrinsicResults::bytes(call, result.stderr_),
        Value::ofBoolean(result.stdoutTruncated),
        Value::ofBoolean(result.stderrTruncated),
    };
    return IntrinsicResults::factory(call).construct(IntrinsicOperands::callType(call).type(),
                                                     IntrinsicResults::state(call), arguments);
}

// A run that never produced a result: no exit code, empty outputs. Only the
// state tells the module what failed; the host failure itself stays here.
Value failedCompletion(const IntrinsicCall& call, ProcessFailure failure) {
    const ProcessResult nothing{ProcessOutcome::EXITED, std::nullopt, {}, {}, false, false};
    return completion(call, name(failure), nothing);
}

// The request is checked by the module first; what its checks let through and
// the host still refuses (a directory with a NUL, a negative timeout) is an
// invalid request as well, never a failure that ends the run.
Value processRun(const IntrinsicCall& call) {
    const execution::ExecutionContext& context = IntrinsicResults::context(call);
    const std::string executable = utf8(argument(call, 0));
    const auto directory = directoryOf(argument(call, 2), context);
    if (!directory.has_value()) {
        return failedCompletion(call, ProcessFailure::INVALID_REQUEST);
    }
    const auto input = RuntimeValues::byteSequenceOf(argument(call, 4)).bytes();
    std::optional<ProcessRequest> request;
    std::optional<OperationControl> control;
    try {
        request.emplace(executable, argumentList(argument(call, 1)), *directory,
                        environmentEntries(argument(call, 3)), std::vector<std::uint8_t>(input.begin(), input.end()),
                        IntrinsicOperands::integer(argument(call, 7)));
        // The deadline runs from here, before the lock is lent out.
        control.emplace(context.cancellation(), PlatformDuration(IntrinsicOperands::longInteger(argument(call, 5)),
                                                                 IntrinsicOperands::integer(argument(call, 6))));
    } catch (const base::ArgumentError&) {
        return failedCompletion(call, ProcessFailure::INVALID_REQUEST);
    }
    try {
        execution::ExecutionState& state = IntrinsicResults::state(call);
        const ProcessRunner& runner = processRunnerOf(state);
        const ProcessResult result = state.callbacks().hostCall([&] { return runner.run(*request, *control); });
        return completion(call, name(result.outcome), result);
    } catch (const PlatformProcessException& failure) {
        return failedCompletion(call, failure.failure());
    }
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::PROCESS_RUN, &processRun},
};

}  // namespace

const ProcessRunner& processRunnerOf(const execution::ExecutionState& state) {
    const auto* capabilities = dynamic_cast<const ProcessCapabilities*>(state.context().platform().get());
    if (capabilities == nullptr || capabilities->processRunner() == nullptr) {
        execution::failUnavailable(execution::PlatformCapability::PROCESS);
    }
    return *capabilities->processRunner();
}

void registerProcessIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
