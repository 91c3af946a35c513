#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "truffle/nodes/arithmetic.hpp"
#include "truffle/nodes/direct_operand.hpp"
#include "truffle/nodes/element_read.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/objects/object_value.hpp"

// The operator nodes for Integer and Double operands, chosen when the tree is
// built where the program's types say the operands are of that kind:
// arithmetic whose result type is Integer (Double), comparisons with an
// Integer (Double) local or literal on one side, and the write of such
// arithmetic to a local of its kind. They test both operands for the kind and
// compute right there; any other pair of values takes the generic operation
// of Binary, which gives the same result or raises the same failure, so
// nothing observable depends on the choice. A Double local is read in place
// here (not boxed afresh as its reads elsewhere are): arithmetic and ordering
// never look at a NaN's identity, and a result is boxed as Binary boxes it.
namespace vesk::truffle::ExpressionNodes {

// A field of an object local read from its direct cell (the receiver's slot,
// the field's key and position): the plain value copied into `scratch`, or
// false when the read needs the field node (not a guest object, no direct
// cell, an absent or empty cell, a heap value).
struct DirectFieldRead {
    std::int32_t slot = 0;
    const RuntimeValues::FieldKey* key = nullptr;
    std::size_t position = 0;

    // The ReadField of an Object local, else nullopt.
    [[nodiscard]] static std::optional<DirectFieldRead> of(const ExpressionNode& node);

    [[nodiscard, gnu::always_inline]] bool read(Frame& frame, RuntimeValues::Value& scratch) const {
        if (const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(frame.slot(slot))) [[likely]] {
            scratch.assignPlain(object->directPlainValue(*key, frame.state(), position));
            return !scratch.isEmpty();
        }
        return false;
    }
};

// How an Integer or Double operator reads one operand when no narrower read
// below serves it: a local's slot or a literal in place (no virtual call, no
// kind dispatch), a field of an object local from its direct cell into the
// caller's scratch value, anything else evaluated into that scratch value. As
// for Operand, a left operand is read in place only when its sibling cannot
// write locals; a field is copied out when read, so it needs no such care.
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
                if (field_.read(frame, scratch)) [[likely]] {
                    return scratch;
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

    // Whether `node` is of a kind by its form: a local of `slotKind` or a
    // literal of `valueKind` (an Int local or an Integer literal).
    [[nodiscard]] static bool isOfKind(const ExpressionNode& node, SlotKind slotKind,
                                       RuntimeValues::ValueKind valueKind);
    // Every operand: the read of last resort.
    [[nodiscard]] static bool serves(const ExpressionNode& /*node*/, bool /*inPlace*/) { return true; }

private:
    // Field: ReadField of an object local.
    enum class Mode : std::uint8_t { Computed, Local, Constant, Field };

    const ExpressionNode* node_;
    Mode mode_ = Mode::Computed;
    std::int32_t slot_ = 0;
    FrameBinding binding_{0, SlotKind::Object};
    const RuntimeValues::Value* constant_ = nullptr;
    DirectFieldRead field_;
};

// An operand that is a field of an object local (DirectFieldRead), with no
// mode to dispatch on; anything the direct cell does not serve runs the
// field node from the start, so failures and observation stay its own.
class FieldIntegerOperand {
public:
    // `node` must be served (serves).
    FieldIntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                           RuntimeValues::Value& scratch) const {
        if (field_.read(frame, scratch)) [[likely]] {
            return scratch;
        }
        return evaluateNode(frame, scratch);
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& /*frame*/, const RuntimeValues::Value& read) const {
        return read;
    }

    // A ReadField of an Object local: copied out when read, so on either side.
    [[nodiscard]] static bool serves(const ExpressionNode& node, bool /*inPlace*/) {
        return DirectFieldRead::of(node).has_value();
    }

private:
    // Out of line: the common path keeps no registers for the node's call.
    [[gnu::noinline]] const RuntimeValues::Value& evaluateNode(Frame& frame, RuntimeValues::Value& scratch) const;

    const ExpressionNode* node_;
    DirectFieldRead field_;
};

// An operand that is an element of an array or list local at a local or
// literal index (the direct form of ReadIndexed): the element itself, read in
// place inside the bounds and outside a state transaction; anything else runs
// the read node, whose failures and location are the operand's. An element
// is not copied, so the operator pairs it only with a direct sibling.
class ElementIntegerOperand {
public:
    // `node` must be served (serves).
    ElementIntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                           RuntimeValues::Value& scratch) const {
        if (const RuntimeValues::Value* element = read_.element(frame)) [[likely]] {
            return *element;
        }
        return evaluateInto(*node_, frame, scratch);
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& /*frame*/, const RuntimeValues::Value& read) const {
        return read;
    }

    [[nodiscard]] static bool serves(const ExpressionNode& node, bool /*inPlace*/) {
        return DirectElementRead::of(node).has_value();
    }

private:
    const ExpressionNode* node_;
    DirectElementRead read_;
};

// An operand that is evaluated, with no mode to dispatch on: the node's
// value in the scratch value. Beside a direct operand it takes the place of
// IntegerOperand's mode switch on both sides.
class ComputedOperand {
public:
    ComputedOperand(const ExpressionNode& node, bool /*inPlace*/) : node_(&node) {}

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                           RuntimeValues::Value& scratch) const {
        return evaluateInto(*node_, frame, scratch);
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& /*frame*/, const RuntimeValues::Value& read) const {
        return read;
    }

    // Every operand: the pairs that hold this read come after the narrower ones.
    [[nodiscard]] static bool serves(const ExpressionNode& /*node*/, bool /*inPlace*/) { return true; }

private:
    const ExpressionNode* node_;
};

// A computed operand that IntegerOperand would evaluate too (neither a
// local, a literal nor a field of an object local): an operator over two of
// them (`(i + j) * (i + j + 1.0)`) takes neither side's mode switch.
class EvaluatedOperand : public ComputedOperand {
public:
    using ComputedOperand::ComputedOperand;

    [[nodiscard]] static bool serves(const ExpressionNode& node, bool /*inPlace*/) {
        return !DirectIntegerOperand::isDirect(node) && !DirectFieldRead::of(node).has_value();
    }
};

// The reads a numeric operator is built with, left and right, in the order
// they are tried: the first pair whose reads both serve their operands is
// taken, else IntegerOperand on both sides. Two locals, or a local and a
// literal, come first: each side read by its own form. An element (read in place, not
// copied) sits only beside a direct operand, or right of an operand that is
// copied out (a field, a computed value), so nothing runs after it is read;
// a computed operand beside a direct one, or two evaluated ones, save the
// mode switch of both.
#define VESK_TRUFFLE_INTEGER_OPERAND_PAIRS(X)      \
    X(LocalIntegerOperand, LocalIntegerOperand)    \
    X(LocalIntegerOperand, ConstantIntegerOperand) \
    X(DirectIntegerOperand, DirectIntegerOperand)  \
    X(DirectIntegerOperand, FieldIntegerOperand)   \
    X(FieldIntegerOperand, DirectIntegerOperand)   \
    X(FieldIntegerOperand, FieldIntegerOperand)    \
    X(DirectIntegerOperand, ElementIntegerOperand) \
    X(ElementIntegerOperand, DirectIntegerOperand) \
    X(FieldIntegerOperand, ElementIntegerOperand)  \
    X(DirectIntegerOperand, ComputedOperand)       \
    X(ComputedOperand, DirectIntegerOperand)       \
    X(ComputedOperand, ElementIntegerOperand)      \
    X(EvaluatedOperand, EvaluatedOperand)

// `make.template operator()<Left, Right>()` for the pair of reads that serves
// `left` and `right`.
template <typename Make>
decltype(auto) withIntegerReads(const ExpressionNode& left, const ExpressionNode& right, Make&& make) {
    const bool leftInPlace = !mayWriteLocals(right);
#define VESK_TRUFFLE_INTEGER_READS(Left, Right)                             \
    if (Left::serves(left, leftInPlace) && Right::serves(right, true)) {    \
        return std::forward<Make>(make).template operator()<Left, Right>(); \
    }
    VESK_TRUFFLE_INTEGER_OPERAND_PAIRS(VESK_TRUFFLE_INTEGER_READS)
#undef VESK_TRUFFLE_INTEGER_READS
    return std::forward<Make>(make).template operator()<IntegerOperand, IntegerOperand>();
}

// The numbers an operator form computes with: the kind its operands are
// tested for, the slot kind of the locals it writes, and the operation on
// the bare numbers, the same as the generic one gives (Integer wraps and
// fails on a division by zero; Double follows IEEE 754, a NaN result a NaN
// of its own).
struct IntegerNumbers {
    using Number = std::int32_t;
    static constexpr RuntimeValues::ValueKind kind = RuntimeValues::ValueKind::Integer;
    static constexpr SlotKind slotKind = SlotKind::Int;
    static constexpr std::string_view name = "Integer";
    // Two Integers are equal exactly when their numbers are.
    static constexpr bool numericEquality = true;

    [[nodiscard]] static Number of(const RuntimeValues::Value& value) noexcept { return value.asInteger(); }
    template <ArithmeticOperator Op>
    [[nodiscard]] static RuntimeValues::Value arithmetic(Number left, Number right, const Node* location) {
        return RuntimeValues::Value::ofInteger(detail::integral<Op, std::int32_t, std::uint32_t>(left, right, location));
    }
};

struct DoubleNumbers {
    using Number = double;
    static constexpr RuntimeValues::ValueKind kind = RuntimeValues::ValueKind::Double;
    static constexpr SlotKind slotKind = SlotKind::Double;
    static constexpr std::string_view name = "Double";
    // Equality of Doubles sees a NaN's identity (a NaN equals itself and its
    // copies): it stays with the generic operator.
    static constexpr bool numericEquality = false;

    [[nodiscard]] static Number of(const RuntimeValues::Value& value) noexcept { return value.asDouble(); }
    template <ArithmeticOperator Op>
    [[nodiscard]] static RuntimeValues::Value arithmetic(Number left, Number right, const Node* /*location*/) {
        return RuntimeValues::Value::ofDouble(detail::floating<Op>(left, right));
    }
};

[[nodiscard]] constexpr bool isEquality(BinaryOperator op) noexcept {
    return op == BinaryOperator::Equal || op == BinaryOperator::NotEqual;
}

// Whether NumericBinary over `Numbers` serves `op`: arithmetic, ordering,
// and equality where it is the numbers' own.
template <typename Numbers>
[[nodiscard]] constexpr bool hasNumericForm(BinaryOperator op) noexcept {
    return op <= BinaryOperator::GreaterEqual || (Numbers::numericEquality && isEquality(op));
}

// An arithmetic (Add to Remainder), comparison (Less to GreaterEqual) or,
// for Integers, equality operator over operands of `Numbers`' kind, read through `Left` and `Right`
// (a pair of VESK_TRUFFLE_INTEGER_OPERAND_PAIRS, or IntegerOperand on both
// sides).
template <typename Numbers, BinaryOperator Op, typename Left = IntegerOperand, typename Right = Left>
class NumericBinary final : public ExpressionNode {
public:
    NumericBinary(NodePosition position, ExpressionPtr left, ExpressionPtr right);

    [[nodiscard]] RuntimeValues::Value execute(Frame& frame) const override { return compute(frame); }
    [[nodiscard]] bool executeCondition(Frame& frame) const override;

    // The operator's value, for the nodes that run this one directly.
    [[nodiscard, gnu::always_inline]] RuntimeValues::Value compute(Frame& frame) const {
        RuntimeValues::Value leftScratch;
        const RuntimeValues::Value& left = leftOperand_.evaluate(frame, leftScratch);
        RuntimeValues::Value rightScratch;
        const RuntimeValues::Value& right = rightOperand_.evaluate(frame, rightScratch);
        if (left.kind() == Numbers::kind && right.kind() == Numbers::kind) [[likely]] {
            return numeric(Numbers::of(left), Numbers::of(right));
        }
        return generic(frame, left, right);
    }

    // The value written to `binding`, a local of the numbers' slot kind: the
    // two words stored straight, no value handed back.
    [[gnu::always_inline]] void computeInto(Frame& frame, const FrameBinding& binding) const {
        RuntimeValues::Value leftScratch;
        const RuntimeValues::Value& left = leftOperand_.evaluate(frame, leftScratch);
        RuntimeValues::Value rightScratch;
        const RuntimeValues::Value& right = rightOperand_.evaluate(frame, rightScratch);
        if (left.kind() == Numbers::kind && right.kind() == Numbers::kind) [[likely]] {
            frame.slot(binding.slot()).assignPlain(numeric(Numbers::of(left), Numbers::of(right)));
            return;
        }
        writeGeneric(frame, binding, left, right);
    }

    // The operator over two bare numbers; an Integer division by zero fails at this node.
    [[nodiscard]] RuntimeValues::Value numeric(typename Numbers::Number left, typename Numbers::Number right) const {
        if constexpr (isComparison(Op)) {
            return RuntimeValues::Value::ofBoolean(detail::ordered<comparisonOf(Op)>(left, right));
        } else if constexpr (isEquality(Op)) {
            return RuntimeValues::Value::ofBoolean((left == right) == (Op == BinaryOperator::Equal));
        } else {
            return Numbers::template arithmetic<arithmeticOf(Op)>(left, right, this);
        }
    }

private:
    [[gnu::noinline]] RuntimeValues::Value generic(Frame& frame, const RuntimeValues::Value& left,
                                                   const RuntimeValues::Value& right) const;
    // generic written to `binding`: one call on the uncommon path of computeInto.
    [[gnu::noinline]] void writeGeneric(Frame& frame, const FrameBinding& binding, const RuntimeValues::Value& left,
                                        const RuntimeValues::Value& right) const;

    const ExpressionPtr left_;
    const ExpressionPtr right_;
    const Left leftOperand_;
    const Right rightOperand_;
};

template <BinaryOperator Op, typename Left = IntegerOperand, typename Right = Left>
using IntegerBinary = NumericBinary<IntegerNumbers, Op, Left, Right>;
template <BinaryOperator Op, typename Left = IntegerOperand, typename Right = Left>
using DoubleBinary = NumericBinary<DoubleNumbers, Op, Left, Right>;


// IntegerBinary (DoubleBinary) of `op`, which must have the form
// (hasNumericForm).
[[nodiscard]] ExpressionPtr makeIntegerBinary(BinaryOperator op, NodePosition position, ExpressionPtr left,
                                              ExpressionPtr right);
[[nodiscard]] ExpressionPtr makeDoubleBinary(BinaryOperator op, NodePosition position, ExpressionPtr left,
                                             ExpressionPtr right);

}  // namespace vesk::truffle::ExpressionNodes

namespace vesk::truffle::StatementNodes {

// `local = left op right` for a local of the numbers' slot kind (an Int
// local and Integer arithmetic, a Double local and Double arithmetic): the
// result goes straight into the slot, with no call to the operator node and
// no value handed back through it.
template <typename Numbers, ExpressionNodes::BinaryOperator Op, typename Left, typename Right>
class WriteNumericLocal final : public StatementNode {
public:
    using Operation = ExpressionNodes::NumericBinary<Numbers, Op, Left, Right>;

    // `binding` must be of the numbers' slot kind ("Integer local expected").
    WriteNumericLocal(NodePosition position, FrameBinding binding, NodePtr<Operation> value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const FrameBinding binding_;
    const NodePtr<Operation> value_;
};

// `local = sequence[index]` for a local of the numbers' slot kind and an
// element read in its direct form (DirectElementRead): an element of the
// numbers' kind goes straight into the slot as its two words, with no call
// to the read node and no value handed back through it; anything else runs
// the read node and writes its value as WriteLocal does, so failures and the
// slot's kind check stay theirs.
template <typename Numbers>
class WriteElementLocal final : public StatementNode {
public:
    // `binding` must be of the numbers' slot kind, `value` served by ElementIntegerOperand.
    WriteElementLocal(NodePosition position, FrameBinding binding, ExpressionPtr value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    // Out of line: the common path keeps no registers for the read node's call.
    [[gnu::noinline]] void writeRead(Frame& frame) const;

    const FrameBinding binding_;
    const ExpressionPtr value_;
    const Operand operand_;
    const ExpressionNodes::DirectElementRead read_;
};

// WriteElementLocal for an Int or Double local; `value` must be a direct
// element read (ElementIntegerOperand::serves).
[[nodiscard]] StatementPtr makeWriteElementLocal(NodePosition position, FrameBinding binding, ExpressionPtr value);

// WriteNumericLocal of the arithmetic `op` over `left` and `right`.
[[nodiscard]] StatementPtr makeWriteIntegerLocal(ExpressionNodes::BinaryOperator op, NodePosition statement,
                                                 FrameBinding binding, NodePosition operation,
                                                 ExpressionPtr left, ExpressionPtr right);
[[nodiscard]] StatementPtr makeWriteDoubleLocal(ExpressionNodes::BinaryOperator op, NodePosition statement,
                                                FrameBinding binding, NodePosition operation, ExpressionPtr left,
                                                ExpressionPtr right);

}  // namespace vesk::truffle::StatementNodes
