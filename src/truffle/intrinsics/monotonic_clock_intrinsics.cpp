/*
 * Answers the guest's clock request with one reading of the system monotonic clock, returned as a
 * Long; it reads no operand and keeps no state, so a guest measures time by subtracting two
 * readings.
 */
#include "truffle/intrinsics/monotonic_clock_intrinsics.hpp"

#include <array>

#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/platform_values.hpp"

namespace vesk::truffle {
namespace {

using RuntimeValues::Value;

Value monotonicNanoseconds(const IntrinsicCall& /*call*/) {
    return Value::ofLong(MonotonicClock::system().nanoseconds());
}

constexpr std::array bindings{
    IntrinsicBinding{abi::IntrinsicId::TIME_MONOTONIC_NANOSECONDS, &monotonicNanoseconds},
};

}  // namespace

void registerMonotonicClockIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
