#include "truffle/intrinsics/core_intrinsics.hpp"

#include <array>
#include <string>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/thread_interrupt.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/platform_values.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_text.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

const execution::ExecutionContext& context(const IntrinsicCall& call) {
    if (call.context == nullptr) {
        internalFailure("execution context is unavailable");
    }
    return *call.context;
}

execution::ExecutionState& state(const IntrinsicCall& call) {
    if (call.state == nullptr) {
        internalFailure("execution state is unavailable");
    }
    return *call.state;
}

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

Value applicationDirectory(const IntrinsicCall& call) {
    const auto& directory = context(call).applicationDirectory();
    if (!directory.has_value()) {
        throw base::StateError(std::string("Application directory is unavailable"));
    }
    return IntrinsicOperands::string(base::utf8ToUtf16(directory->string()));
}

// Waits with the run's lock lent out. A cancelled or interrupted wait leaves
// the thread's interrupt flag set and reaches Vesk code as a guest exception.
Value delay(const IntrinsicCall& call) {
    execution::ExecutionState& run = state(call);
    const std::int64_t seconds = IntrinsicOperands::longInteger(argument(call, 0));
    const std::int32_t nanoseconds = IntrinsicOperands::integer(argument(call, 1));
    try {
        run.callbacks().hostCall([&] {
            cancellableDelay(context(call).cancellation(), PlatformDuration(seconds, nanoseconds));
        });
    } catch (const execution::InterruptedError& interrupted) {
        execution::ThreadInterrupt::current()->interrupt();
        throwHostFailure(HostFailureKind::IllegalState, base::messageOf(interrupted), run, call.location);
    }
    return {};
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::PRINT_LINE, &printLine},
    IntrinsicBinding{IntrinsicId::REQUIRE_ARGUMENT, &requireArgument},
    IntrinsicBinding{IntrinsicId::APPLICATION_DIRECTORY, &applicationDirectory},
    IntrinsicBinding{IntrinsicId::DELAY, &delay},
};

}  // namespace

void registerCoreIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
