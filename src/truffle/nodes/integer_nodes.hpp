#pragma once

#include <cstdint>

#include "truffle/nodes/arithmetic.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/objects/object_value.hpp"

// The operator nodes for Integer operands, chosen when the tree is built
// where the program's types say the operands are Integer: arithmetic whose
// result type is Integer, comparisons with an Integer local or literal on
// one side, and the write of such arithmetic to an Integer local. They test
// both operands for Integer and compute right there; any other pair of
// values takes the generic operation of Binary, which gives the same result
// or raises the same failure, so nothing observable depends on the choice.
namespace vesk::truffle::ExpressionNodes {

// How an Integer operator reads one operand: an Int local's slot or a
// literal in place (no virtual call, no kind dispatch), a field of an object
// local from its direct cell into the caller's scratch value, anything else
// evaluated into that scratch value. As for Operand, a left operand is read
// in place only when its sibling cannot write locals; a field is copied out
// when read, so it needs no such care.
class IntegerOperand {
public:
    IntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                          RuntimeValues::Value& scratch) const {
        switch (mode_) {
            case Mode::Local:
                // The slot's kind is checked with the Integer test of the operator (checked).
                return frame.slot(slot_);
            case Mode::Constant:
                return *constant_;
            case Mode::Field:
                if (const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(frame.slot(slot_))) [[likely]] {
                    scratch.assignPlain(object->directPlainValue(*field_, frame.state(), fieldIndex_));
                    if (!scratch.isEmpty()) [[likely]] {
                        return scratch;
                    }
                }
                // Everything else is the field node's own read, from the start.
                break;
            case Mode::Computed:
                break;
        }
        return evaluateInto(*node_, frame, scratch);
    }

    // The value the operand read, through the local's binding check: a
    // value that failed the Integer test meets the failures of the generic
    // path (an Int slot that holds another kind fails as a slot read).
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& frame, const RuntimeValues::Value& read) const;

    // Whether `node` is Integer by its form: an Int local or an Integer literal.
    [[nodiscard]] static bool isInteger(const ExpressionNode& node);

private:
    // Field: ReadField of an object local (slot_ is the receiver's slot).
    enum class Mode : std::uint8_t { Computed, Local, Constant, Field };

    const ExpressionNode* node_;
    Mode mode_ = Mode::Computed;
    std::int32_t slot_ = 0;
    FrameBinding binding_{0, SlotKind::Object};
    const RuntimeValues::Value* constant_ = nullptr;
    const RuntimeValues::FieldKey* field_ = nullptr;
    std::size_t fieldIndex_ = 0;
};

// An operand that is a local or a literal, read in place with no mode to
// dispatch on: with both operands of this kind an operator evaluates nothing
// and calls nothing on its common path.
class DirectIntegerOperand {
public:
    // `node` must be direct (isDirect); `inPlace` is unused: nothing runs
    // between the reads of two direct operands.
    DirectIntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                          RuntimeValues::Value& /*scratch*/) const {
        return constant_ != nullptr ? *constant_ : frame.slot(binding_.slot());
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& frame, const RuntimeValues::Value& read) const;

    // A local (of a kind read without boxing) or a literal.
    [[nodiscard]] static bool isDirect(const ExpressionNode& node);

private:
    FrameBinding binding_{0, SlotKind::Object};
    const RuntimeValues::Value* constant_ = nullptr;
};

// An arithmetic (Add to Remainder) or comparison (Less to GreaterEqual)
// operator over Integer operands, read through `Read` (IntegerOperand, or
// DirectIntegerOperand when both operands are direct).
template <BinaryOperator Op, typename Read = IntegerOperand>
class IntegerBinary final : public ExpressionNode {
public:
    IntegerBinary(NodePosition position, ExpressionPtr left, ExpressionPtr right);

    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override { return compute(frame); }
    [[nodiscard]] bool executeCondition(Frame& frame) const override;

    // The operator's value, for the nodes that run this one directly.
    [[nodiscard, gnu::always_inline]] RuntimeValues::Value compute(Frame& frame) const {
        RuntimeValues::Value leftScratch;
        const RuntimeValues::Value& left = leftOperand_.evaluate(frame, leftScratch);
        RuntimeValues::Value rightScratch;
        const RuntimeValues::Value& right = rightOperand_.evaluate(frame, rightScratch);
        if (left.kind() == RuntimeValues::ValueKind::Integer && right.kind() == RuntimeValues::ValueKind::Integer)
            [[likely]] {
            return integral(left.asInteger(), right.asInteger());
        }
        return generic(frame, left, right);
    }

    // The value written to `binding`, an Int local: the two words stored
    // straight for an Integer result, no value handed back.
    [[gnu::always_inline]] void computeInto(Frame& frame, const FrameBinding& binding) const {
        RuntimeValues::Value leftScratch;
        const RuntimeValues::Value& left = leftOperand_.evaluate(frame, leftScratch);
        RuntimeValues::Value rightScratch;
        const RuntimeValues::Value& right = rightOperand_.evaluate(frame, rightScratch);
        if (left.kind() == RuntimeValues::ValueKind::Integer && right.kind() == RuntimeValues::ValueKind::Integer)
            [[likely]] {
            frame.slot(binding.slot()).assignPlain(integral(left.asInteger(), right.asInteger()));
            return;
        }
        binding.write(frame, generic(frame, left, right));
    }

    // The operator over two Integers; a division by zero fails at this node.
    [[nodiscard]] RuntimeValues::Value integral(std::int32_t left, std::int32_t right) const {
        if constexpr (isComparison(Op)) {
            return RuntimeValues::Value::ofBoolean(detail::ordered<comparisonOf(Op)>(left, right));
        } else {
            return RuntimeValues::Value::ofInteger(
                detail::integral<arithmeticOf(Op), std::int32_t, std::uint32_t>(left, right, this));
        }
    }

private:
    [[gnu::noinline]] RuntimeValues::Value generic(Frame& frame, const RuntimeValues::Value& left,
                                                   const RuntimeValues::Value& right) const;

    const ExpressionPtr left_;
    const ExpressionPtr right_;
    const Read leftOperand_;
    const Read rightOperand_;
};

// Whether IntegerBinary serves `op`.
[[nodiscard]] constexpr bool hasIntegerForm(BinaryOperator op) noexcept {
    return op <= BinaryOperator::GreaterEqual;
}

// IntegerBinary of `op`, which must have the form.
[[nodiscard]] ExpressionPtr makeIntegerBinary(BinaryOperator op, NodePosition position, ExpressionPtr left,
                                              ExpressionPtr right);

}  // namespace vesk::truffle::ExpressionNodes

namespace vesk::truffle::StatementNodes {

// `local = left op right` for an Int local and Integer arithmetic: the
// result goes straight into the slot, with no call to the operator node and
// no value handed back through it.
template <ExpressionNodes::BinaryOperator Op, typename Read>
class WriteIntegerLocal final : public StatementNode {
public:
    // `binding` must be of kind Int ("Integer local expected").
    WriteIntegerLocal(NodePosition position, FrameBinding binding,
                      NodePtr<ExpressionNodes::IntegerBinary<Op, Read>> value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const FrameBinding binding_;
    const NodePtr<ExpressionNodes::IntegerBinary<Op, Read>> value_;
};

// WriteIntegerLocal of the arithmetic `op` over `left` and `right`.
[[nodiscard]] StatementPtr makeWriteIntegerLocal(ExpressionNodes::BinaryOperator op, NodePosition statement,
                                                 FrameBinding binding, NodePosition operation,
                                                 ExpressionPtr left, ExpressionPtr right);

}  // namespace vesk::truffle::StatementNodes
