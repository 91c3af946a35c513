#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

std::uint32_t Value::nextNanStamp() noexcept {
    // The identity source of NaN slots, like the address of a fresh box: only
    // distinctness matters. Zero is kept for non-NaN slots.
    static std::atomic<std::uint32_t> counter{0};
    std::uint32_t stamp = counter.fetch_add(1, std::memory_order_relaxed) + 1;
    return stamp == 0 ? 1 : stamp;
}

}  // namespace vesk::truffle::RuntimeValues
