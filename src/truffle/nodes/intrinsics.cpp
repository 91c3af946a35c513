/*
 * Wraps plain functions as shared, immutable operations and keeps them in a map by intrinsic id.
 * An id has to be added before it is looked up, since a lookup that misses throws instead of
 * returning null.
 */
#include "truffle/nodes/intrinsics.hpp"

#include <string>

#include "base/failure.hpp"

namespace vesk::truffle {
namespace {

class FunctionOperation final : public IntrinsicOperation {
public:
    FunctionOperation(Function function, ArgumentUse use, OperationResult result)
        : function_(function), use_(use), result_(result) {}
    [[nodiscard]] RuntimeValues::Value execute(const IntrinsicCall& call) const override {
        // The function runs under either result mode; under Receiver its return value is dropped
        // and the call's receiver is answered.
        RuntimeValues::Value made = function_(call);
        return result_ == OperationResult::Receiver ? call.receiver : made;
    }
    [[nodiscard]] Function function() const override { return function_; }
    [[nodiscard]] ArgumentUse argumentUse() const override { return use_; }
    [[nodiscard]] OperationResult result() const override { return result_; }

private:
    const Function function_;
    const ArgumentUse use_;
    const OperationResult result_;
};

}  // namespace

IntrinsicOperationPtr intrinsicOperation(IntrinsicOperation::Function function, ArgumentUse use,
                                         OperationResult result) {
    return std::make_shared<const FunctionOperation>(base::requirePresent(function, "function"), use, result);
}

void IntrinsicRegistry::add(abi::IntrinsicId id, IntrinsicOperationPtr operation) {
    // Checked before the insertion, so a rejected operation leaves the map unchanged.
    static_cast<void>(base::requirePresent(operation, "operation"));
    // When the id is taken, emplace keeps the first entry, so a duplicate throws without replacing
    // it.
    if (!operations_.emplace(id, std::move(operation)).second) {
        throw base::StateError("intrinsic operation is already registered: " + std::string(name(id)));
    }
}

const IntrinsicOperationPtr& IntrinsicRegistry::find(abi::IntrinsicId id) const {
    const auto found = operations_.find(id);
    if (found == operations_.end()) {
        throw base::StateError("runtime intrinsic operation is absent: " + std::string(name(id)));
    }
    // This reference into the map stays valid when later additions rehash it.
    return found->second;
}

// Returned by value, so the caller shares ownership and can outlive the registry.
IntrinsicOperationPtr IntrinsicRegistry::forSite(abi::IntrinsicId id) const {
    const IntrinsicOperationPtr& shared = find(id);
    IntrinsicOperationPtr own = shared->forSite();
    return own != nullptr ? own : shared;
}

}  // namespace vesk::truffle
