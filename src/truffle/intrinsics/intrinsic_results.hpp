#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "truffle/nodes/intrinsics.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle {
class GuestValueFactory;
}

// What the platform intrinsics need of the run beyond their operands: its
// context and state, its value factory, new `Bytes` values and the guest
// exceptions that host failures reach Vesk code as.
namespace vesk::truffle::IntrinsicResults {

// Internal failures "execution context is unavailable", "execution state is
// unavailable" for a call made without them.
[[nodiscard]] const execution::ExecutionContext& context(const IntrinsicCall& call);
[[nodiscard]] execution::ExecutionState& state(const IntrinsicCall& call);

// The run's value factory; an internal failure for a run without one.
[[nodiscard]] const GuestValueFactory& factory(const IntrinsicCall& call);

// A new `Bytes` value (std.io BytesValue) over the bytes.
[[nodiscard]] RuntimeValues::Value bytes(const IntrinsicCall& call, std::vector<std::uint8_t> content);

// Throws the guest `Exception` made from the host failure (its message, else
// its host class name), catchable by Vesk code.
[[noreturn]] void throwHostException(const IntrinsicCall& call, const std::exception_ptr& failure);

}  // namespace vesk::truffle::IntrinsicResults
