#pragma once

#include <string>

#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/values/closure_value.hpp"

// The interpreter's side of function values: the value family holds the
// closure's call target opaquely; here it is a `CallTarget`.
namespace vesk::truffle {

// The closure a value holds, or null.
[[nodiscard]] inline const RuntimeValues::ClosureValue* asClosure(const RuntimeValues::Value& value) noexcept {
    return value.kind() == RuntimeValues::ValueKind::Closure ? &value.as<RuntimeValues::ClosureValue>() : nullptr;
}

// "Closure[target=..., sourceDeclaration=..., unbound=false, receiver=...,
// captures=[...], receiverTypeArguments=[...], reifiedArguments=[...],
// functionType=..., annotations=AnnotationRuntime,
// adapters=HostAdapters[adapters=<count>]]", the empty reference and absent
// annotations as "null".
[[nodiscard]] std::string closureText(const RuntimeValues::ClosureValue& closure);

namespace ExpressionNodes {

// A closure over a virtual method: the closure expression `closure`, whose
// target handle is bound to the method-reference root this node owns. The
// root is immutable and depends only on this expression (slot, declaration,
// type argument counts), so every closure the expression makes shares it.
class MethodReference final : public ExpressionNode {
public:
    // `closure` is the closure expression over a handle bound to `root`.
    MethodReference(NodePosition position, std::shared_ptr<const MethodReferenceRootNode> root, ExpressionPtr closure);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override { return closure_->execute(frame); }

private:
    const std::shared_ptr<const MethodReferenceRootNode> root_;
    const ExpressionPtr closure_;
};

}  // namespace ExpressionNodes
}  // namespace vesk::truffle
