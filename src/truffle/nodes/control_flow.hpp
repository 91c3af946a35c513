#pragma once

#include "truffle/nodes/node.hpp"

namespace vesk::truffle {

// A `break` or `return` that must leave an expression: a switch expression
// whose case body completes with Break or Return cannot hand that completion
// back through its value, so it raises this signal; the innermost loop
// (Break) or the function root (Return) takes it back as a completion. The
// value of a Return stays in the frame's pending result. No catch clause of
// the guest program ever sees it; finally blocks run on the way out.
struct ControlFlowSignal {
    Completion completion;
};

}  // namespace vesk::truffle
