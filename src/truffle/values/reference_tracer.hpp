#pragma once

#include <span>

#include "truffle/values/value.hpp"
#include "truffle/values/value_array.hpp"

namespace vesk::truffle::RuntimeValues {

// What a heap value that holds references names its guest values to: the
// cycle collector's passes (cycle_collector.hpp). Only values of kinds that
// hold references (holdsReferences) reach `reached`; plain values, strings and
// other leaves are skipped at the slot, and an array that never held a heap
// value is skipped whole.
class ReferenceTracer {
public:
    void operator()(const Value& value) {
        if (value.isHeap() && holdsReferences(value.kind())) {
            reached(*value.heap());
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

protected:
    ReferenceTracer() = default;
    ReferenceTracer(const ReferenceTracer&) = default;
    ReferenceTracer& operator=(const ReferenceTracer&) = default;
    ~ReferenceTracer() = default;

    virtual void reached(HeapObject& object) = 0;
};

}  // namespace vesk::truffle::RuntimeValues
