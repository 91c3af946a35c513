#include "truffle/intrinsics/file_intrinsics.hpp"

#include <array>
#include <filesystem>
#include <string>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "platform/storage/file_replacement.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/intrinsic_results.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/byte_sequence.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using IntrinsicOperands::argument;
using RuntimeValues::Value;
namespace storage = platform::storage;

// A relative path is the run's working directory's, not this process's.
std::filesystem::path resolved(const std::string& text, const execution::ExecutionContext& context) {
    const std::filesystem::path path(text);
    return path.is_absolute() || text.empty() ? path : context.workingDirectory() / path;
}

// The write runs with the run's lock lent out: syncing can take a while.
Value writeAtomic(const IntrinsicCall& call) {
    const std::string path = base::utf16ToUtf8Lossy(IntrinsicOperands::text(argument(call, 0)));
    const auto content = RuntimeValues::byteSequenceOf(argument(call, 1)).bytes();
    execution::ExecutionState& state = IntrinsicResults::state(call);
    try {
        state.callbacks().hostCall(
            [&] { storage::replaceFile(resolved(path, IntrinsicResults::context(call)), content); });
    } catch (const storage::FileReplacementFailure& failure) {
        throw IntrinsicResults::factory(call).fileException(
            {storage::name(failure.kind()), storage::name(failure.step()), base::messageOf(failure), path}, state,
            call.location);
    }
    return {};
}

constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::FILE_WRITE_ATOMIC, &writeAtomic},
};

}  // namespace

void registerFileIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
