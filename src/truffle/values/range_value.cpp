/*
 * Counts and walks an integer range without 32-bit wraparound: the count is worked out in 64 bits,
 * and the iterator stops when its next step would overflow.
 */
#include "truffle/values/range_value.hpp"

#include <limits>

#include "base/failure.hpp"

namespace vesk::truffle::RuntimeValues {

std::int32_t RangeValue::size() const {
    const std::int64_t distance = step_ >= 1 ? std::int64_t{end_} - start_ : std::int64_t{start_} - end_;
    if (distance <= 0) {
        return 0;
    }
    const std::int64_t magnitude = step_ < 0 ? -std::int64_t{step_} : std::int64_t{step_};
    // Rounds up, so a partial last step counts: 0 to 10 by 3 gives 9 / 3 + 1 = 4 elements (0, 3,
    // 6, 9).
    const std::int64_t count = (distance - 1) / magnitude + 1;
    if (count > std::numeric_limits<std::int32_t>::max()) {
        throw base::ArithmeticError(std::string("integer overflow"));
    }
    return static_cast<std::int32_t>(count);
}

std::unique_ptr<HostIterator> RangeValue::iterator() const {
    return std::make_unique<Iterator>(Ref<const RangeValue>(this));
}

bool RangeValue::Iterator::hasNext() {
    if (exhausted_) {
        return false;
    }
    return range_->step() >= 1 ? range_->end() > current_ : current_ > range_->end();
}

Value RangeValue::Iterator::next() {
    const std::int32_t value = current_;
    std::int32_t advanced = 0;
    if (__builtin_add_overflow(current_, range_->step(), &advanced)) {
        // From 2147483646 to 2147483647 by 5, `current_` stays below the end, so without this flag
        // `hasNext` would stay true.
        exhausted_ = true;
    } else {
        current_ = advanced;
    }
    return Value::ofInteger(value);
}

}  // namespace vesk::truffle::RuntimeValues
