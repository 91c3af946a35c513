#include "truffle/intrinsics/application_intrinsics.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/io_error.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/values/containers.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RuntimeValues::Value;

using IntrinsicResults::context;

// The host's texts need not be UTF-8: a malformed byte reads as U+FFFD.
Value hostText(std::string_view text) { return IntrinsicOperands::string(base::utf8ToUtf16Lossy(text)); }

Value workingDirectory(const IntrinsicCall& call) { return hostText(context(call).workingDirectory().string()); }

// The name exactly as spelled: "Path" and "PATH" are different variables. An
// unpaired surrogate in it reads as '?', as the host encodes such a name.
Value environmentVariable(const IntrinsicCall& call) {
    const auto name = base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 0)));
    const auto& environment = context(call).environment();
    const auto found = environment.find(name);
    return found == environment.end() ? Value::null() : hostText(found->second);
}

Value applicationPackage(const IntrinsicCall& call) {
    return IntrinsicOperands::string(base::utf8ToUtf16(context(call).applicationPackage()));
}

// A new List<String> of the invocation's arguments, in order.
Value applicationArguments(const IntrinsicCall& call) {
    std::vector<Value> arguments;
    for (const std::string& text : context(call).arguments()) {
        arguments.push_back(hostText(text));
    }
    return RuntimeValues::ListValue::make(IntrinsicOperands::callType(call), std::move(arguments));
}

// The module checks the range 0..255; the host exits with the code after clean-up.
Value applicationExitCode(const IntrinsicCall& call) {
    context(call).exitStatus().store(IntrinsicOperands::integer(argument(call, 0)));
    return {};
}

// Application debug logging has no switch in this system.
Value logDebug(const IntrinsicCall&) { return Value::ofBoolean(false); }

// One read of the run's input, raw bytes, at most 8 KiB; null at its end. The
// run's lock is lent out while the read waits, so a program waiting for input
// does not hold up its other tasks.
Value consoleRead(const IntrinsicCall& call) {
    constexpr std::int32_t largestRead = 8192;
    const std::int32_t maximumBytes = IntrinsicOperands::integer(argument(call, 0));
    if (maximumBytes < 1) {
        IntrinsicOperands::fail(call, execution::RuntimeErrorCode::INVALID_ARGUMENT, "maximumBytes must be positive");
    }
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(maximumBytes, largestRead)));
    std::int64_t count = 0;
    try {
        IntrinsicResults::state(call).callbacks().hostCall([&] {
            count = context(call).input()->read(std::as_writable_bytes(std::span(buffer)));
        });
    } catch (const execution::IoError&) {
        IntrinsicResults::throwHostException(call, std::current_exception());
    }
    if (count < 0) {
        return Value::null();
    }
    buffer.resize(static_cast<std::size_t>(count));
    return IntrinsicResults::bytes(call, std::move(buffer));
}

// Writes the text (null as "null") to standard output or error and flushes.
Value consoleWrite(const IntrinsicCall& call) {
    const Value& text = argument(call, 0);
    const auto& writer = IntrinsicOperands::boolean(argument(call, 1)) ? context(call).error() : context(call).output();
    writer->write(text.isNull() ? std::string("null") : base::utf16ToUtf8Lossy(IntrinsicOperands::text(text)));
    writer->flush();
    if (writer->checkError()) {
        IntrinsicResults::throwHostException(
            call, std::make_exception_ptr(execution::IoError(std::string("standard output write failed"))));
    }
    return {};
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::APPLICATION_PACKAGE, &applicationPackage},
    IntrinsicBinding{IntrinsicId::APPLICATION_ARGUMENTS, &applicationArguments},
    IntrinsicBinding{IntrinsicId::APPLICATION_EXIT_CODE, &applicationExitCode},
    IntrinsicBinding{IntrinsicId::APPLICATION_WORKING_DIRECTORY, &workingDirectory},
    IntrinsicBinding{IntrinsicId::APPLICATION_ENVIRONMENT, &environmentVariable},
    IntrinsicBinding{IntrinsicId::APPLICATION_LOG_DEBUG, &logDebug},
    IntrinsicBinding{IntrinsicId::CONSOLE_READ, &consoleRead},
    IntrinsicBinding{IntrinsicId::CONSOLE_WRITE, &consoleWrite},
};

}  // namespace

void registerApplicationIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
