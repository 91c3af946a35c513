/*
 * Makes and compares the bindings that tie reflected values to an annotation runtime. A snapshot
 * shares the runtime pointer and differs only in its flag, so a live binding and its snapshot are
 * unequal.
 */
#include "truffle/values/reflection_binding.hpp"

#include "base/component.hpp"
#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::RuntimeValues {

ReflectionBindingPtr ReflectionBinding::make(AnnotationsPtr annotations, bool frozen) {
    return std::make_shared<const ReflectionBinding>(Token(), std::move(annotations), frozen);
}

ReflectionBinding::ReflectionBinding(Token, AnnotationsPtr annotations, bool frozen) noexcept
    : annotations_(std::move(annotations)), frozen_(frozen) {}

ReflectionBindingPtr ReflectionBinding::snapshot() const {
    if (frozen_) {
        // Needs a `shared_ptr` to own this object already; the private `Token` ensures that by
        // leaving construction to `make`.
        return shared_from_this();
    }
    return make(base::requirePresent(annotations_, "annotations"), true);
}

bool ReflectionBinding::operator==(const ReflectionBinding& other) const noexcept {
    return annotations_ == other.annotations_ && frozen_ == other.frozen_;
}

std::int32_t ReflectionBinding::hashCode() const noexcept {
    // The runtime is hashed by address to agree with `operator==`, which compares the pointers.
    return base::component::recordHash(annotations_ != nullptr ? identityHash(annotations_.get()) : 0, frozen_);
}

std::string ReflectionBinding::toString() const {
    return base::RecordText("ReflectionBinding")
        .field("annotations", annotations_ != nullptr ? "AnnotationRuntime" : "null")
        .field("frozen", frozen_)
        .str();
}

}  // namespace vesk::truffle::RuntimeValues
