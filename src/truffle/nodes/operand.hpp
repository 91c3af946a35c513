#pragma once

#include <new>

#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/value_copy.hpp"

namespace vesk::truffle {

// Evaluates `node` into `scratch`, made in place: the callee's result is not
// moved through a temporary.
[[nodiscard, gnu::always_inline]] inline const RuntimeValues::Value& evaluateInto(const ExpressionNode& node,
                                                                                 Frame& frame,
                                                                                 RuntimeValues::Value& scratch) {
    scratch.~Value();
    try {
        new (&scratch) RuntimeValues::Value(node.execute(frame));
    } catch (...) {
        // The callee may have built its result in `scratch` and destroyed it while unwinding (a constructor
        // that throws): leave an empty value there, so the scratch's own destructor has nothing to release.
        new (&scratch) RuntimeValues::Value();
        throw;
    }
    return scratch;
}

// How a node reads one child expression. Chosen when the tree is built: a
// child that reads a local or is a literal is read without a virtual call, in
// place and without copying the value (a Double or Float local is boxed into
// the scratch value); any other child is evaluated into the caller's scratch
// value.
class Operand {
public:
    // `node` must outlive the operand. With `inPlace` false the child is
    // always evaluated (for a child read before a sibling that may write
    // locals).
    explicit Operand(const ExpressionNode& node, bool inPlace = true);

    // The child's value, valid until the next write of the frame slot or of
    // `scratch`. Forced inline: with the release of `scratch` inside it, GCC
    // would otherwise call one shared copy from every node that reads an
    // operand (`fib30` 30% slower).
    [[nodiscard, gnu::always_inline]] const RuntimeValues::Value& evaluate(Frame& frame,
                                                                          RuntimeValues::Value& scratch) const {
        switch (mode_) {
            case Mode::Local:
                return binding_.read(frame);
            case Mode::BoxedLocal:
                scratch.~Value();
                new (&scratch) RuntimeValues::Value(binding_.readBoxed(frame));
                return scratch;
            case Mode::Constant:
                return *constant_;
            case Mode::Computed:
                break;
        }
        return evaluateInto(*node_, frame, scratch);
    }

    // The child's value for a new home (value semantics): a copy, except that
    // a computed value nothing else holds is handed over as it is.
    [[nodiscard, gnu::always_inline]] RuntimeValues::Value evaluateCopy(Frame& frame,
                                                                        RuntimeValues::Value& scratch) const {
        const RuntimeValues::Value& value = evaluate(frame, scratch);
        if (&value == &scratch) {
            return copyValue(std::move(scratch));
        }
        return copyValue(value);
    }

private:
    // BoxedLocal: a Double or Float local, read into the scratch value since
    // every read of a NaN is a value of its own.
    enum class Mode : std::uint8_t { Computed, Local, BoxedLocal, Constant };

    const ExpressionNode* node_;
    Mode mode_ = Mode::Computed;
    FrameBinding binding_{0, SlotKind::Object};
    const RuntimeValues::Value* constant_ = nullptr;
};

// True when evaluating the subtree may write a slot of the current frame (it
// holds a statement, a pattern or a let): a value read in place before it
// runs would then change under the reader.
[[nodiscard]] bool mayWriteLocals(const Node& node);

}  // namespace vesk::truffle
