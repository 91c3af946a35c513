#pragma once

#include <cstdint>

#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::RuntimeValues {

// An immutable integer range; `end` is exclusive and `step` is never 0 (the
// range construction operation refuses it).
class RangeValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Range;
    class Iterator;

    [[nodiscard]] static Ref<RangeValue> make(RuntimeType type, std::int32_t start, std::int32_t end,
                                              std::int32_t step) {
        return Ref<RangeValue>(new RangeValue(type, start, end, step));
    }

    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] std::int32_t start() const noexcept { return start_; }
    [[nodiscard]] std::int32_t end() const noexcept { return end_; }
    [[nodiscard]] std::int32_t step() const noexcept { return step_; }

    // The element count; an arithmetic failure when it exceeds 32 bits.
    [[nodiscard]] std::int32_t size() const;
    // Starts at `start`; the range iterator intrinsic wraps it in a native
    // iterator of element type std.core.Integer.
    [[nodiscard]] std::unique_ptr<HostIterator> iterator() const;

private:
    RangeValue(RuntimeType type, std::int32_t start, std::int32_t end, std::int32_t step) noexcept
        : HeapObject(staticKind), type_(type), start_(start), end_(end), step_(step) {}

    const RuntimeType type_;
    const std::int32_t start_;
    const std::int32_t end_;
    const std::int32_t step_;
};

// The iterator of a range. `next` does not check `hasNext`; an advance that
// overflows 32 bits keeps `current` and marks the iterator exhausted, so the
// value just returned is the last.
class RangeValue::Iterator final : public HostIterator {
public:
    explicit Iterator(Ref<const RangeValue> range) noexcept : range_(std::move(range)), current_(range_->start()) {}

    [[nodiscard]] bool hasNext() override;
    [[nodiscard]] Value next() override;

private:
    Ref<const RangeValue> range_;
    std::int32_t current_;
    bool exhausted_ = false;
};

}  // namespace vesk::truffle::RuntimeValues
