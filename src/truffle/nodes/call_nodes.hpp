#pragma once

#include <optional>
#include <vector>

#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/method_dispatch.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/value_copy.hpp"

namespace vesk::truffle::ExpressionNodes {

// The argument evaluation every call kind shares: the argument nodes run in
// written order and the copy of the i-th value is stored at position
// parameterIndices[i], so named arguments reach the callee in declared order.
class CallArgumentNodes {
public:
    // The indices must be a permutation of 0..n-1 ("parameter index is
    // outside the argument array" otherwise).
    CallArgumentNodes(std::vector<ExpressionPtr> arguments, std::vector<std::int32_t> parameterIndices);

    [[nodiscard]] std::size_t size() const noexcept { return arguments_.size(); }
    [[nodiscard]] const std::vector<ExpressionPtr>& nodes() const noexcept { return arguments_; }
    [[nodiscard]] const std::vector<std::int32_t>& parameterIndices() const noexcept { return parameterIndices_; }

    // ExpressionNodes.evaluateArguments into `out`: size() empty values.
    // Inline: it is the body of every call.
    void evaluate(Frame& frame, RuntimeValues::Value* out) const {
        RuntimeValues::Value scratch;
        for (std::size_t i = 0; i < operands_.size(); ++i) {
            // `out` holds fresh, empty values: construct each in place.
            new (&out[parameterIndices_[i]]) RuntimeValues::Value(operands_[i].evaluateCopy(frame, scratch));
        }
    }

    // evaluate into a callee's fresh slots, which its frame then owns: an
    // argument whose result was destroyed while unwinding leaves an empty
    // value in its place, so the slots' release has nothing to release twice.
    void evaluateInPlace(Frame& frame, RuntimeValues::Value* out) const {
        RuntimeValues::Value scratch;
        for (std::size_t i = 0; i < operands_.size(); ++i) {
            RuntimeValues::Value& place = out[parameterIndices_[i]];
            try {
                new (&place) RuntimeValues::Value(operands_[i].evaluateCopy(frame, scratch));
            } catch (...) {
                new (&place) RuntimeValues::Value();
                throw;
            }
        }
    }

    // The single argument's value, copied, for a call with exactly one
    // argument: it needs no argument array.
    [[nodiscard, gnu::always_inline]] RuntimeValues::Value evaluateSingle(Frame& frame) const {
        RuntimeValues::Value scratch;
        return operands_.front().evaluateCopy(frame, scratch);
    }

    // The single argument's value for a callee: a plain value as it is (its
    // two words, with no copy operation to call), a heap value shared when the
    // callee only lends it (CallTarget::lendsArgument), else copied.
    [[nodiscard, gnu::always_inline]] RuntimeValues::Value evaluateSingleFor(Frame& frame, bool lends) const {
        RuntimeValues::Value scratch;
        const RuntimeValues::Value& value = operands_.front().evaluate(frame, scratch);
        if (!value.isHeap()) [[likely]] {
            RuntimeValues::Value plain;
            plain.assignPlain(value);
            return plain;
        }
        return heapArgument(value, scratch, lends);
    }

    // evaluateSingleFor made in `place`, which holds no value: a plain value
    // is its two words there, without a move through a temporary.
    [[gnu::always_inline]] void evaluateSingleInto(Frame& frame, bool lends, RuntimeValues::Value& place) const {
        RuntimeValues::Value scratch;
        const RuntimeValues::Value& value = operands_.front().evaluate(frame, scratch);
        if (!value.isHeap()) [[likely]] {
            place.assignPlain(value);
            return;
        }
        new (&place) RuntimeValues::Value(heapArgument(value, scratch, lends));
    }

    // The single argument's value as it is, in place (a local, a constant) or
    // in `scratch`, without a reference of its own: for an operation that only
    // reads it (ArgumentUse::Read).
    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluateSingleLent(
        Frame& frame, RuntimeValues::Value& scratch) const {
        return operands_.front().evaluate(frame, scratch);
    }

    // The single argument's value as it is, one more reference to it rather
    // than a copy: for a callee that only hands it to a reading operation
    // (CallTarget::lendsArgument).
    [[nodiscard]] RuntimeValues::Value evaluateSingleShared(Frame& frame) const {
        RuntimeValues::Value scratch;
        return operands_.front().evaluate(frame, scratch);
    }

    // For the owning node's constructor: `adoptAll` registers the argument
    // nodes as the owner's children.
    template <typename AdoptAll>
    CallArgumentNodes adopted(AdoptAll&& adoptAll) && {
        arguments_ = adoptAll(std::move(arguments_));
        return std::move(*this);
    }

    // True when an argument may write a local (see mayWriteLocals).
    [[nodiscard]] bool mayWriteLocals() const;

private:
    // evaluateSingleFor's heap value: `value` is `scratch` when it was computed.
    [[nodiscard]] static RuntimeValues::Value heapArgument(const RuntimeValues::Value& value,
                                                           RuntimeValues::Value& scratch, bool lends);

    std::vector<ExpressionPtr> arguments_;
    std::vector<std::int32_t> parameterIndices_;
    std::vector<Operand> operands_;
};

// A call of one fixed function: [state, arguments by position, type arguments].
class FunctionCall final : public ExpressionNode {
public:
    FunctionCall(NodePosition position, CallTargetHandlePtr call, CallArgumentNodes arguments,
                 std::vector<ExpressionPtr> typeArguments);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    // Any call but one argument to a root that takes it in its slot: apart,
    // so that the direct path saves no registers for the argument array.
    [[nodiscard, gnu::noinline]] RuntimeValues::Value callThroughArguments(Frame& frame,
                                                                           const CallTarget& target) const;

    const CallTargetHandlePtr call_;
    const CallArgumentNodes arguments_;
    const std::vector<ExpressionPtr> typeArguments_;
    // Exactly one argument and no type arguments: no argument array.
    const bool single_;
};

// A method with a known implementation: [state, receiver, arguments,
// receiver type arguments, type arguments]. The receiver is not copied.
class MethodCall final : public ExpressionNode {
public:
    MethodCall(NodePosition position, bool nullSafe, CallTargetHandlePtr call, ExpressionPtr receiver,
               CallArgumentNodes arguments, std::vector<ExpressionPtr> typeArguments,
               std::vector<ExpressionPtr> receiverTypeArguments);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const bool nullSafe_;
    const CallTargetHandlePtr call_;
    const ExpressionPtr receiver_;
    const CallArgumentNodes arguments_;
    const std::vector<ExpressionPtr> typeArguments_;
    const std::vector<ExpressionPtr> receiverTypeArguments_;
    const Operand receiverOperand_;
};

// A method chosen by the receiver's run-time type (a virtual method, an
// interface requirement): the dispatch node finds the target and builds the
// array. A null-safe call on guest null answers null without evaluating its
// arguments. The receiver is not copied.
class DispatchedCall final : public ExpressionNode {
public:
    DispatchedCall(NodePosition position, bool nullSafe, NodePtr<MethodDispatchNode> dispatch, ExpressionPtr receiver,
                   CallArgumentNodes arguments, std::vector<ExpressionPtr> typeArguments);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const bool nullSafe_;
    const NodePtr<MethodDispatchNode> dispatch_;
    const ExpressionPtr receiver_;
    const CallArgumentNodes arguments_;
    const std::vector<ExpressionPtr> typeArguments_;
    const Operand receiverOperand_;
};

// A constructor run on an existing receiver: [state, receiver, construction
// arguments].
class ConstructorCall final : public ExpressionNode {
public:
    ConstructorCall(NodePosition position, std::int32_t count, CallTargetHandlePtr target, ExpressionPtr receiver,
                    std::vector<ExpressionPtr> arguments, std::vector<ExpressionPtr> reified,
                    std::vector<std::int32_t> indices);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const std::int32_t count_;
    const CallTargetHandlePtr target_;
    const ExpressionPtr receiver_;
    const std::vector<ExpressionPtr> arguments_;
    const std::vector<ExpressionPtr> reified_;
    const std::vector<std::int32_t> indices_;
};

// A call of a function value, in the closure's own convention.
class Invoke final : public ExpressionNode {
public:
    Invoke(NodePosition position, ExpressionPtr callee, CallArgumentNodes arguments);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;

private:
    const ExpressionPtr callee_;
    const CallArgumentNodes arguments_;
};

// A built-in operation, bound when the tree was built.
class Intrinsic final : public ExpressionNode {
public:
    Intrinsic(NodePosition position, bool nullSafe, IntrinsicOperationPtr operation, ExpressionPtr receiver,
              CallArgumentNodes arguments, ExpressionPtr type);
    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override;
    void executeDiscarded(Frame& frame) const override;

    // The local this node lends to its operation when that is all it runs
    // before the operation reads it: the lone argument reads the local, there
    // is no receiver, and the type (if any) only reads type bindings.
    [[nodiscard]] std::optional<FrameBinding> lentLocal() const;

private:
    // Evaluates the arguments and calls the operation. Inline: it is the body
    // of both ways to run the node.
    [[nodiscard, gnu::always_inline]] RuntimeValues::Value call(Frame& frame,
                                                                const RuntimeValues::Value& receiver) const;
    // Evaluates the type and calls the operation with the evaluated values.
    [[nodiscard]] RuntimeValues::Value operate(Frame& frame, const RuntimeValues::Value& receiver,
                                               std::span<const RuntimeValues::Value> arguments) const;
    // The same for a call with a type: apart, so that a call without one
    // holds no type value to release.
    [[nodiscard, gnu::noinline]] RuntimeValues::Value operateTyped(
        Frame& frame, const RuntimeValues::Value& receiver, std::span<const RuntimeValues::Value> arguments) const;
    [[nodiscard]] RuntimeValues::Value run(Frame& frame, const RuntimeValues::Value& receiver,
                                           std::span<const RuntimeValues::Value> arguments,
                                           const core::CoreType* type) const;

    const bool nullSafe_;
    const IntrinsicOperationPtr operation_;
    const IntrinsicOperation::Function function_;  // operation_'s plain function, or null
    // A lone argument is lent to an operation that only reads it; the values
    // of several could change each other's before the operation runs.
    const bool lendsArgument_;
    // function_ answers nothing and this node answers the receiver
    // (OperationResult::Receiver).
    const bool answersReceiver_;
    const ExpressionPtr receiver_;
    const CallArgumentNodes arguments_;
    const ExpressionPtr type_;
    const std::optional<Operand> receiverOperand_;
};

}  // namespace vesk::truffle::ExpressionNodes
