#include "truffle/nodes/direct_operand.hpp"

#include "base/failure.hpp"
#include "truffle/nodes/value_nodes.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;

DirectIntegerOperand::DirectIntegerOperand(const ExpressionNode& node, bool /*inPlace*/) {
    if (const auto* local = dynamic_cast<const ReadLocal*>(&node)) {
        binding_ = local->binding();
    } else if (const auto* literal = dynamic_cast<const Literal*>(&node)) {
        constant_ = &literal->value();
    } else {
        throw base::ArgumentError("direct operand expected");
    }
}

const Value& DirectIntegerOperand::checked(Frame& frame, const Value& read) const {
    return constant_ != nullptr ? read : binding_.read(frame);
}

bool DirectIntegerOperand::isDirect(const ExpressionNode& node) {
    return dynamic_cast<const ReadLocal*>(&node) != nullptr || dynamic_cast<const Literal*>(&node) != nullptr;
}

}  // namespace vesk::truffle::ExpressionNodes
