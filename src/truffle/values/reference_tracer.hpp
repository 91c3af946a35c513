#pragma once

#include <span>
#include <vector>

#include "truffle/values/value.hpp"
#include "truffle/values/value_array.hpp"

namespace vesk::truffle::RuntimeValues {

// What a heap value that holds references names its guest values to: the
// cycle collector's gray pass (cycle_collector.hpp). Each value named is
// appended to the collector's list, inline at the slot: no call per
// reference. Only values of kinds that hold references (holdsReferences) are
// named; plain values, strings and other leaves are skipped at the slot, and
// an array that never held a heap value is skipped whole.
class ReferenceTracer {
public:
    explicit ReferenceTracer(std::vector<HeapObject*>& reached) noexcept : reached_(reached) {}

    void operator()(const Value& value) {
        if (value.isHeap() && holdsReferences(value.kind())) {
            reached_.push_back(value.heap());
        }
    }
    void operator()(std::span<const Value> values) {
        for (const Value& value : values) {
            (*this)(value);
        }
    }
    void operator()(const ValueArray& values) {
        if (values.mayHoldHeap()) {
            (*this)(std::span<const Value>(values.data(), values.size()));
        }
    }

private:
    std::vector<HeapObject*>& reached_;
};

}  // namespace vesk::truffle::RuntimeValues
