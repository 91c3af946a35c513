#include "truffle/intrinsics/application_intrinsics.hpp"

#include <array>
#include <string>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/nodes/guest_exceptions.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using RuntimeValues::Value;

const execution::ExecutionContext& context(const IntrinsicCall& call) {
    if (call.context == nullptr) {
        internalFailure("execution context is unavailable");
    }
    return *call.context;
}

Value workingDirectory(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(context(call).workingDirectory().string()));
}

// The name exactly as spelled: "Path" and "PATH" are different variables.
Value environmentVariable(const IntrinsicCall& call) {
    const auto name = base::utf16ToUtf8Lossy(IntrinsicOperands::text(IntrinsicOperands::argument(call, 0)));
    const auto& environment = context(call).environment();
    const auto found = environment.find(name);
    return found == environment.end() ? Value::null() : IntrinsicOperands::string(base::utf8ToUtf16(found->second));
}

// Application debug logging has no switch in this system.
Value logDebug(const IntrinsicCall&) { return Value::ofBoolean(false); }

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::APPLICATION_WORKING_DIRECTORY, &workingDirectory},
    IntrinsicBinding{IntrinsicId::APPLICATION_ENVIRONMENT, &environmentVariable},
    IntrinsicBinding{IntrinsicId::APPLICATION_LOG_DEBUG, &logDebug},
};

}  // namespace

void registerApplicationIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
