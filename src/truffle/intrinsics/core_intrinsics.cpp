#include "truffle/intrinsics/core_intrinsics.hpp"

#include <array>
#include <string>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/thread_interrupt.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/intrinsics/platform_values.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/values/closure_value.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

using IntrinsicResults::context;
using IntrinsicResults::state;

// The value's text form and a line break, in one write.
Value printLine(const IntrinsicCall& call) {
    std::string line = base::utf16ToUtf8Lossy(RuntimeText::textOf(argument(call, 0)));
    line += '\n';
    context(call).output()->write(line);
    return {};
}

// Not a guest exception: catch clauses never see it and the run ends with it.
Value requireArgument(const IntrinsicCall& call) {
    if (!IntrinsicOperands::boolean(argument(call, 0))) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT,
                                base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 1))));
    }
    return {};
}

// A host path need not be UTF-8: a malformed byte reads as U+FFFD.
Value applicationDirectory(const IntrinsicCall& call) {
    const auto& directory = context(call).applicationDirectory();
    if (!directory.has_value()) {
        throw base::StateError(std::string("Application directory is unavailable"));
    }
    return IntrinsicOperands::string(base::utf8ToUtf16Lossy(directory->string()));
}

// Waits with the run's lock lent out. A cancelled or interrupted wait leaves
// the thread's interrupt flag set and reaches Vesk code as a guest exception.
Value delay(const IntrinsicCall& call) {
    execution::ExecutionState& run = state(call);
    const std::int64_t seconds = IntrinsicOperands::longInteger(argument(call, 0));
    const std::int32_t nanoseconds = IntrinsicOperands::integer(argument(call, 1));
    try {
        const execution::ExecutionContext& running = context(call);
        const PlatformDuration duration(seconds, nanoseconds);
        run.callbacks().hostCall([&] {
            if (running.cancellationPolled()) {
                cancellableDelay(running.cancellation(), duration);
            } else {
                interruptibleDelay(duration);
            }
        });
    } catch (const execution::InterruptedError& interrupted) {
        execution::ThreadInterrupt::current()->interrupt();
        throwHostFailure(HostFailureKind::IllegalState, base::messageOf(interrupted), run, call.location);
    }
    return {};
}

// Context values are keyed by the text of the call's first type argument
// (the context type, reified), so each Vesk type has at most one current
// value per thread; no class value needs to be made per call.
std::string contextKey(const IntrinsicCall& call) { return IntrinsicOperands::callType(call)->toString(); }

Value contextCurrent(const IntrinsicCall& call) { return state(call).contexts().get<Value>(contextKey(call)); }

// The binding is in force for the action's extent on this thread only; the
// earlier one is back when the action returns or fails.
Value contextWith(const IntrinsicCall& call) {
    execution::ExecutionState& run = state(call);
    const auto& action = IntrinsicOperands::as<RuntimeValues::ClosureValue>(argument(call, 1));
    return run.contexts().with(contextKey(call), argument(call, 0),
                               [&] { return RuntimeInvocation::invoke(run, action, {}, call.location); });
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::PRINT_LINE, &printLine},
    IntrinsicBinding{IntrinsicId::REQUIRE_ARGUMENT, &requireArgument},
    IntrinsicBinding{IntrinsicId::APPLICATION_DIRECTORY, &applicationDirectory},
    IntrinsicBinding{IntrinsicId::DELAY, &delay},
    IntrinsicBinding{IntrinsicId::CONTEXT_CURRENT, &contextCurrent},
    IntrinsicBinding{IntrinsicId::CONTEXT_WITH, &contextWith},
};

}  // namespace

void registerCoreIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
