/*
 * Reads operands that are a local or a literal straight from the frame slot or the literal's own
 * value. Each constructor resolves the node's kind once with a cast, so a later read does not
 * examine the node again. The operator asks isDirect or serves first, since a constructor throws
 * ArgumentError for a node of another kind.
 */
#include "truffle/nodes/direct_operand.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/value_nodes.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;

DirectIntegerOperand::DirectIntegerOperand(const ExpressionNode& node, bool /*inPlace*/) {
    if (const auto* local = dynamic_cast<const ReadLocal*>(&node)) {
        binding_ = local->binding();
    } else if (const auto* literal = dynamic_cast<const Literal*>(&node)) {
        // The pointer leads into the literal node, so that node must outlive this operand.
        constant_ = &literal->value();
    } else {
        throw base::ArgumentError("direct operand expected");
    }
}

const Value& DirectIntegerOperand::checked(Frame& frame, const Value& read) const {
    // A local is read again through its binding, which applies the slot's own kind test; a
    // constant has no slot to test, so the value already read comes back.
    return constant_ != nullptr ? read : binding_.read(frame);
}

bool DirectIntegerOperand::isDirect(const ExpressionNode& node) {
    return dynamic_cast<const ReadLocal*>(&node) != nullptr || dynamic_cast<const Literal*>(&node) != nullptr;
}

namespace {

const ReadLocal& localOf(const ExpressionNode& node) {
    const auto* local = dynamic_cast<const ReadLocal*>(&node);
    if (local == nullptr) {
        throw base::ArgumentError("local read expected");
    }
    return *local;
}

const Literal& literalOf(const ExpressionNode& node) {
    const auto* literal = dynamic_cast<const Literal*>(&node);
    if (literal == nullptr) {
        throw base::ArgumentError("literal expected");
    }
    return *literal;
}

}  // namespace

LocalIntegerOperand::LocalIntegerOperand(const ExpressionNode& node, bool /*inPlace*/)
    : binding_(localOf(node).binding()) {}

const Value& LocalIntegerOperand::checked(Frame& frame, const Value& /*read*/) const { return binding_.read(frame); }

bool LocalIntegerOperand::serves(const ExpressionNode& node, bool inPlace) {
    // Without inPlace a local is refused, because something may write its slot between this read
    // and the use of the value.
    return inPlace && dynamic_cast<const ReadLocal*>(&node) != nullptr;
}

ConstantIntegerOperand::ConstantIntegerOperand(const ExpressionNode& node, bool /*inPlace*/)
    : constant_(&literalOf(node).value()) {}

bool ConstantIntegerOperand::serves(const ExpressionNode& node, bool /*inPlace*/) {
    return dynamic_cast<const Literal*>(&node) != nullptr;
}

}  // namespace vesk::truffle::ExpressionNodes
