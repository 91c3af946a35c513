#pragma once

#include <optional>
#include <span>
#include <vector>

#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/construction_arguments.hpp"

// Calls of function values, from host code and from the invoke expression.
namespace vesk::truffle::RuntimeInvocation {

// One call of a closure's target with its argument array, ready to run.
class PreparedInvocation {
public:
    PreparedInvocation(CallTargetPtr target, execution::ExecutionState& state, std::vector<RuntimeValues::Value> values,
                       std::optional<ConstructionArguments> construction);

    [[nodiscard]] const CallTargetPtr& target() const noexcept { return target_; }
    // Positions 1 and up (for a constructor: the receiver only).
    [[nodiscard]] const std::vector<RuntimeValues::Value>& values() const noexcept { return values_; }
    [[nodiscard]] const std::optional<ConstructionArguments>& construction() const noexcept { return construction_; }
    [[nodiscard]] CallArguments arguments() const noexcept;

private:
    CallTargetPtr target_;
    execution::ExecutionState* state_;
    std::vector<RuntimeValues::Value> values_;
    std::optional<ConstructionArguments> construction_;
};

// The array in the closure's convention: (state, receiver when present,
// captures, arguments, receiver type arguments, reified arguments); for a
// constructor target exactly (state, receiver, construction arguments with
// the arguments supplied positionally). An unbound closure takes its receiver
// from the first argument ("unbound method requires an object receiver").
[[nodiscard]] PreparedInvocation prepareInvocation(execution::ExecutionState& state, const RuntimeValues::ClosureValue& closure,
                                                   std::span<const RuntimeValues::Value> arguments);

// Prepares and calls; the array lives on the thread's value stack. `site` is
// the calling node, null for a call from the host.
[[nodiscard]] RuntimeValues::Value invoke(execution::ExecutionState& state, const RuntimeValues::ClosureValue& closure,
                                          std::span<const RuntimeValues::Value> arguments, const Node* site = nullptr);

}  // namespace vesk::truffle::RuntimeInvocation
