#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/method_dispatch.hpp"
#include "truffle/nodes/node.hpp"

namespace vesk::truffle {

namespace ExpressionNodes {
class CallArgumentNodes;
}

// The root of one function, method, constructor or lambda: it owns the frame
// layout, binds the incoming arguments to frame slots, runs the body and
// makes the call's result. Its node index is 0 (it stands for the whole
// definition).
class FunctionRootNode final : public CallTarget, public PositionedNode {
public:
    // `frameSize` is the number of slots the body's bindings use; every
    // parameter binding must lie inside it ("parameter binding is outside the
    // frame") and have a slot of its own ("parameter bindings share a frame
    // slot").
    FunctionRootNode(std::string name, std::string packageName, std::vector<FrameBinding> parameters,
                     std::optional<source::SourceSpan> sourceSection, core::DefinitionOccurrenceId occurrence,
                     std::optional<core::CoreConstructorParameters> constructor, StatementPtr body, std::int32_t frameSize);

    [[nodiscard]] const std::string& getName() const noexcept { return name_; }
    [[nodiscard]] const std::string& packageName() const noexcept { return packageName_; }
    [[nodiscard]] const std::vector<FrameBinding>& parameters() const noexcept { return parameters_; }
    [[nodiscard]] const std::optional<core::CoreConstructorParameters>& constructor() const noexcept { return constructor_; }
    [[nodiscard]] const StatementNode& body() const noexcept { return *body_; }
    [[nodiscard]] std::int32_t frameSize() const noexcept { return frameSize_; }

    // Binds, runs the body inside a value-execution scope and answers: the
    // long 0 when the body completes, a copy of the returned value after
    // `return`, no value after a bare `return`.
    [[nodiscard]] RuntimeValues::Value call(const CallArguments& arguments) const override;
    // The same for a direct call with exactly one argument to a root with one
    // parameter and no constructor (singleArgumentRoot): this root's slots are
    // taken first and the argument, evaluated in the caller's frame, is made
    // in its parameter's slot. No argument array, no binding loop; the depth
    // check still follows the argument's evaluation.
    [[nodiscard]] RuntimeValues::Value callSingle(Frame& caller, const ExpressionNodes::CallArgumentNodes& argument,
                                                  const Node* site) const;
    // The same for a direct call with one argument per parameter and no type
    // arguments to a root whose parameters are its first slots in order and
    // that has no constructor (directArgumentsRoot): each argument is made in
    // its parameter's slot, and that run of slots is the frame's argument array.
    [[nodiscard]] RuntimeValues::Value callDirect(Frame& caller, const ExpressionNodes::CallArgumentNodes& arguments,
                                                  const Node* site) const;
    [[nodiscard]] std::string toString() const override { return name_; }

private:
    // Inline: GCC otherwise calls it out of line, which costs fib(30) 2%.
    [[gnu::always_inline]] void bindArguments(const Frame& frame) const;
    // The body's statements in order, up to the first completion that is not Normal.
    [[gnu::always_inline]] Completion runBody(Frame& frame) const;
    // Runs the bound frame and makes the call's result; failures leave through
    // `site`, the caller's calling node.
    [[gnu::always_inline]] RuntimeValues::Value run(Frame& frame, const Node* site) const;

    const std::string name_;
    const std::string packageName_;
    const std::vector<FrameBinding> parameters_;
    const std::optional<core::CoreConstructorParameters> constructor_;
    const StatementPtr body_;
    // The statements of a block body, run here (one virtual call less per
    // call); the body itself when it is no block.
    const std::vector<const StatementNode*> steps_;
    const std::int32_t frameSize_;
};

// The package of the function, method, constructor or lambda whose body holds
// `node`; empty for a null node or one outside any function.
[[nodiscard]] std::string_view enclosingPackage(const Node* node) noexcept;

// The target of a closure over a virtual method: it dispatches the method's
// slot on the receiver the closure carries. It takes the closure's array
// (state, receiver, arguments, the closure's receiver type arguments, its
// reified type arguments), skips the receiver type arguments (dispatch
// derives the owner's from the receiver itself) and passes the reified ones
// as the method's type arguments. Its dispatch node has an empty builtin
// table. No source section; its node index is 0.
class MethodReferenceRootNode final : public CallTarget, public PositionedNode {
public:
    MethodReferenceRootNode(core::DefinitionId slot, core::DefinitionOccurrenceId occurrence,
                            std::int32_t receiverTypeArgumentCount, std::int32_t methodTypeArgumentCount);

    [[nodiscard]] std::int32_t receiverTypeArgumentCount() const noexcept { return receiverTypeArgumentCount_; }
    [[nodiscard]] const MethodDispatchNode& dispatch() const noexcept { return *dispatch_; }
    [[nodiscard]] std::int32_t methodTypeArgumentCount() const noexcept { return methodTypeArgumentCount_; }

    // An array without a receiver, or shorter than the counts, is an internal failure.
    [[nodiscard]] RuntimeValues::Value call(const CallArguments& arguments) const override;
    // "MethodReference[slot=<definition id text>]".
    [[nodiscard]] std::string toString() const override;

private:
    const std::int32_t receiverTypeArgumentCount_;
    const NodePtr<MethodDispatchNode> dispatch_;
    const std::int32_t methodTypeArgumentCount_;
};

}  // namespace vesk::truffle
