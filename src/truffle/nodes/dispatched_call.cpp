#include "truffle/nodes/call_nodes.hpp"

#include "base/failure.hpp"

// The dispatched call has a translation unit of its own: with its argument
// evaluation instantiated next to the direct calls, the compiler stopped
// inlining the operand reads of FunctionCall, which cost fib(30) 4%.
namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;

namespace {

// The arguments of a dispatched call, evaluated straight into the array the
// dispatch node lays out.
struct DispatchedArguments {
    Frame& frame;
    const CallArgumentNodes& arguments;
    const std::vector<ExpressionPtr>& typeArguments;

    [[nodiscard]] std::size_t count() const noexcept { return arguments.size(); }
    [[nodiscard]] std::size_t typeCount() const noexcept { return typeArguments.size(); }
    void writeArguments(Value* out) const {
        // Most methods take one argument: no loop over the argument nodes.
        if (arguments.size() == 1) {
            new (out) Value(arguments.evaluateSingle(frame));
        } else {
            arguments.evaluate(frame, out);
        }
    }
    void writeTypeArguments(Value* out) const {
        for (const ExpressionPtr& node : typeArguments) {
            *out++ = node->execute(frame);
        }
    }
};

}  // namespace

DispatchedCall::DispatchedCall(NodePosition position, bool nullSafe, NodePtr<MethodDispatchNode> dispatch,
                               ExpressionPtr receiver, CallArgumentNodes arguments,
                               std::vector<ExpressionPtr> typeArguments)
    : ExpressionNode(std::move(position)),
      nullSafe_(nullSafe),
      dispatch_(adopt(base::requirePresent(std::move(dispatch), "dispatch"))),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      arguments_(std::move(arguments).adopted([this](auto nodes) { return adoptAll(std::move(nodes)); })),
      typeArguments_(adoptAll(std::move(typeArguments))),
      receiverOperand_(*receiver_, !arguments_.mayWriteLocals()) {}

Value DispatchedCall::execute(Frame& frame) const {
    Value scratch;
    const Value& receiver = receiverOperand_.evaluate(frame, scratch);
    if (nullSafe_ && receiver.isNull()) {
        return Value::null();
    }
    return dispatch_->execute(frame.state(), receiver, DispatchedArguments{frame, arguments_, typeArguments_}, *this);
}

}  // namespace vesk::truffle::ExpressionNodes
