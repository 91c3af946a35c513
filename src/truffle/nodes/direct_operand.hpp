#pragma once

#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/values/value.hpp"

namespace vesk::truffle::ExpressionNodes {

// An operand that is a local or a literal, read in place with no mode to
// dispatch on: with both operands of this kind an operator evaluates nothing
// and calls nothing on its common path.
class DirectIntegerOperand {
public:
    // `node` must be direct (isDirect); `inPlace` is unused: the operator is
    // built with this read only where nothing can write the local before use.
    DirectIntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                           RuntimeValues::Value& /*scratch*/) const {
        return constant_ != nullptr ? *constant_ : frame.slot(binding_.slot());
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& frame, const RuntimeValues::Value& read) const;

    // A local or a literal. A Double or Float local is read in place, not
    // boxed afresh: the numeric operators and element reads that use this
    // read never look at a NaN's identity.
    [[nodiscard]] static bool isDirect(const ExpressionNode& node);
    [[nodiscard]] static bool serves(const ExpressionNode& node, bool inPlace) { return inPlace && isDirect(node); }

private:
    FrameBinding binding_{0, SlotKind::Object};
    const RuntimeValues::Value* constant_ = nullptr;
};

}  // namespace vesk::truffle::ExpressionNodes
