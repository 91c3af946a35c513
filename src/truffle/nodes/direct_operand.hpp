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

// The two halves of DirectIntegerOperand, each with nothing to test: an
// operator over two locals, or a local and a literal (`low < high`,
// `k < 20`, `i = i + 1`), reads each side straight, with no test of which
// of the two it is.
class LocalIntegerOperand {
public:
    // `node` must be a local read (served); the operator holds this read only where nothing writes the local first.
    LocalIntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                           RuntimeValues::Value& /*scratch*/) const {
        return frame.slot(binding_.slot());
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& frame, const RuntimeValues::Value& read) const;

    [[nodiscard]] static bool serves(const ExpressionNode& node, bool inPlace);

private:
    FrameBinding binding_;
};

class ConstantIntegerOperand {
public:
    // `node` must be a literal (served).
    ConstantIntegerOperand(const ExpressionNode& node, bool inPlace);

    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& /*frame*/,
                                                                           RuntimeValues::Value& /*scratch*/) const {
        return *constant_;
    }
    [[nodiscard]] const RuntimeValues::Value& checked(Frame& /*frame*/, const RuntimeValues::Value& read) const {
        return read;
    }

    // A literal: it cannot change, so on either side.
    [[nodiscard]] static bool serves(const ExpressionNode& node, bool inPlace);

private:
    const RuntimeValues::Value* constant_;
};

}  // namespace vesk::truffle::ExpressionNodes
