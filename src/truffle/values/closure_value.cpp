/*
 * Builds function values and keeps their host adapters. Construction goes through `make`, which
 * checks the required parts before moving them into the new heap object; afterwards only the cycle
 * collector's clearing changes the references, while the adapter cache fills on demand under its
 * own lock.
 */
#include "truffle/values/closure_value.hpp"

#include "base/failure.hpp"
#include "truffle/values/reference_tracer.hpp"

namespace vesk::truffle::RuntimeValues {

HostAdapters::Adapter HostAdapters::get(const std::type_info& interfaceType, const Factory& factory) {
    const std::scoped_lock lock(mutex_);
    if (const auto found = adapters_.find(interfaceType); found != adapters_.end()) {
        return found->second;
    }
    // The mutex is held here and is not recursive, so a factory must not call back into the same
    // cache. If it throws, nothing has been stored and a later call tries again.
    Adapter made = factory(interfaceType);
    adapters_.emplace(interfaceType, made);
    return made;
}

std::size_t HostAdapters::size() const {
    const std::scoped_lock lock(mutex_);
    return adapters_.size();
}

ClosureValue::ClosureValue(Parts parts, RuntimeType functionType) noexcept
    : HeapObject(staticKind),
      target_(std::move(parts.target)),
      sourceDeclaration_(std::move(parts.sourceDeclaration)),
      receiver_(std::move(parts.receiver)),
      captures_(std::move(parts.captures)),
      receiverTypeArguments_(std::move(parts.receiverTypeArguments)),
      reifiedArguments_(std::move(parts.reifiedArguments)),
      functionType_(functionType),
      annotations_(std::move(parts.annotations)),
      unbound_(parts.unbound) {}

Ref<ClosureValue> ClosureValue::make(Parts parts) {
    static_cast<void>(base::requirePresent(parts.target, "target"));
    // The run-time type is derived while `parts` is still whole, before the constructor call moves
    // from it.
    const RuntimeType functionType = RuntimeType::of(base::requirePresent(parts.functionType, "functionType"));
    if (parts.sourceDeclaration.has_value() && parts.annotations == nullptr) {
        throw base::MissingValueError("annotations");
    }
    return Ref<ClosureValue>(new ClosureValue(std::move(parts), functionType));
}

const execution::AnnotationRuntime& ClosureValue::annotations() const {
    if (annotations_ == nullptr) {
        throw base::ArgumentError("host function has no Vesk metadata");
    }
    return *annotations_;
}

void ClosureValue::traceReferences(ReferenceTracer& tracer) const {
    tracer(receiver_);
    tracer(captures_);
    tracer(receiverTypeArguments_);
    tracer(reifiedArguments_);
}

// Drops the same four members that `traceReferences` reports; a new member holding values belongs
// in both.
void ClosureValue::clearReferences() noexcept {
    receiver_ = Value();
    captures_.clear();
    receiverTypeArguments_.clear();
    reifiedArguments_.clear();
}

}  // namespace vesk::truffle::RuntimeValues
