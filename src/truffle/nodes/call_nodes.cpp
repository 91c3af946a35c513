/*
 * Executes the call expressions of the tree: functions, methods, constructors, closures and
 * intrinsics. Each node evaluates its operands from the frame in a fixed order, lays out the
 * values as its target expects, and passes itself along as the place of the call.
 * CallArgumentNodes is the shared part that holds the argument expressions and their parameter
 * positions. FunctionCall and Intrinsic have shorter paths for a single argument. To save copies,
 * some operands are lent or read in place, and the constructors work out when a later operand
 * could write a local and so rule that out.
 */
#include "truffle/nodes/call_nodes.hpp"

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/nodes/value_stack.hpp"

namespace vesk::truffle::ExpressionNodes {

using RuntimeValues::Value;

// The lambda captures the node under construction, so the argument nodes pass through that node's
// own adoptAll.
#define VESK_ADOPT_ARGUMENTS(arguments) \
    std::move(arguments).adopted([this](auto nodes) { return adoptAll(std::move(nodes)); })

namespace {

// The caller provides room for nodes.size() values at out; the nodes run in list order.
void evaluateInto(const std::vector<ExpressionPtr>& nodes, Frame& frame, Value* out) {
    for (const ExpressionPtr& node : nodes) {
        *out++ = node->execute(frame);
    }
}

}  // namespace

CallArgumentNodes::CallArgumentNodes(std::vector<ExpressionPtr> arguments, std::vector<std::int32_t> parameterIndices)
    : arguments_(std::move(arguments)), parameterIndices_(std::move(parameterIndices)) {
    // Comes first because the operands built below dereference each argument.
    base::requireElementsPresent(arguments_);
    std::vector<bool> seen(arguments_.size(), false);
    if (parameterIndices_.size() != arguments_.size()) {
        throw base::ArgumentError("parameter index is outside the argument array");
    }
    // The indices must be a permutation of the argument positions. For two arguments {1, 0}
    // passes, while {0, 0}, {0, 2} and {1} are refused. Equal count, range and no duplicates
    // together mean that each slot gets exactly one value and none stays unset.
    for (const std::int32_t index : parameterIndices_) {
        if (index < 0 || static_cast<std::size_t>(index) >= seen.size() || seen[static_cast<std::size_t>(index)]) {
            throw base::ArgumentError("parameter index is outside the argument array");
        }
        seen[static_cast<std::size_t>(index)] = true;
    }
    // Each argument is copied out as soon as it is read, so locals may be read in place.
    operands_.reserve(arguments_.size());
    for (const ExpressionPtr& argument : arguments_) {
        operands_.emplace_back(*argument);
    }
}

Value CallArgumentNodes::heapArgument(const Value& value, Value& scratch, bool lends) {
    // The address tells who owns the value. In scratch it was computed for this call and can be
    // moved out; anywhere else, such as in a local, it must stay intact for its owner.
    if (&value == &scratch) {
        return lends ? std::move(scratch) : RuntimeValues::copyHeapHandedOver(std::move(scratch));
    }
    return lends ? value : RuntimeValues::copyHeap(value);
}

bool CallArgumentNodes::mayWriteLocals() const {
    for (const ExpressionPtr& argument : arguments_) {
        // Qualified because the member of the same name would hide the free function.
        if (truffle::mayWriteLocals(*argument)) {
            return true;
        }
    }
    return false;
}

// single_ is worked out from the members, as the parameters have been moved from by then. Members
// are initialised in declaration order, so it must stay declared after arguments_ and
// typeArguments_.
FunctionCall::FunctionCall(NodePosition position, CallTargetHandlePtr call, CallArgumentNodes arguments,
                           std::vector<ExpressionPtr> typeArguments)
    : ExpressionNode(std::move(position)),
      call_(base::requirePresent(std::move(call), "call")),
      arguments_(VESK_ADOPT_ARGUMENTS(arguments)),
      typeArguments_(adoptAll(std::move(typeArguments))),
      single_(arguments_.size() == 1 && typeArguments_.empty()) {}

Value FunctionCall::execute(Frame& frame) const {
    const CallTarget& target = call_->target();
    // The shortest path: one argument, no type arguments, and a target that offers a root for
    // this. The argument is passed on as a node, not yet evaluated.
    if (const FunctionRootNode* root = target.singleArgumentRoot(); single_ && root != nullptr) [[likely]] {
        return root->callSingle(frame, arguments_, this);
    }
    return callThroughArguments(frame, target);
}

// Tries the routes from cheapest to most general: the root called directly with the argument
// nodes, a single value, then an array of values.
Value FunctionCall::callThroughArguments(Frame& frame, const CallTarget& target) const {
    // The counts must agree here, because the root receives the nodes themselves; a call that does
    // not match falls through to the routes that pass values.
    if (const FunctionRootNode* root = target.directArgumentsRoot();
        root != nullptr && typeArguments_.empty() && root->parameters().size() == arguments_.size()) {
        return root->callDirect(frame, arguments_, this);
    }
    if (single_) {
        // A local, since the span in the call points at it until the target returns.
        const Value argument = arguments_.evaluateSingleFor(frame, target.lendsArgument());
        return target.call(CallArguments{&frame.state(), {&argument, 1}, nullptr, this});
    }
    const std::size_t count = arguments_.size();
    // Type arguments only read type bindings, so a lent argument stays as it is until the callee reads it.
    const bool lent = count == 1 && target.lendsArgument();
    // Arguments come first, type arguments after them: two arguments and one type argument fill
    // three slots, with the type at index 2.
    ArgumentValues values(count + typeArguments_.size());
    // A single argument gets here just when there are type arguments too, since single_ took the
    // other case above.
    if (lent) {
        values.data()[0] = arguments_.evaluateSingleShared(frame);
    } else {
        arguments_.evaluate(frame, values.data());
    }
    execution::ExecutionState& state = frame.state();
    if (!typeArguments_.empty()) {
        evaluateInto(typeArguments_, frame, values.data() + count);
    }
    return target.call(CallArguments{&state, {values.data(), values.size()}, nullptr, this});
}

// The receiver is evaluated before the arguments. One that writes a local could change a receiver
// read from that local, so the receiver's operand is told whether this can happen. It must be
// declared after receiver_ and arguments_, which it reads.
MethodCall::MethodCall(NodePosition position, bool nullSafe, CallTargetHandlePtr call, ExpressionPtr receiver,
                       CallArgumentNodes arguments, std::vector<ExpressionPtr> typeArguments,
                       std::vector<ExpressionPtr> receiverTypeArguments)
    : ExpressionNode(std::move(position)),
      nullSafe_(nullSafe),
      call_(base::requirePresent(std::move(call), "call")),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      arguments_(VESK_ADOPT_ARGUMENTS(arguments)),
      typeArguments_(adoptAll(std::move(typeArguments))),
      receiverTypeArguments_(adoptAll(std::move(receiverTypeArguments))),
      receiverOperand_(*receiver_, !arguments_.mayWriteLocals()) {}

Value MethodCall::execute(Frame& frame) const {
    static_cast<void>(nullSafe_);  // carried, not consulted
    const std::size_t count = arguments_.size();
    // The layout is receiver, arguments, receiver type arguments, type arguments. With two
    // arguments and one of each type list there are five slots: 0, then 1 and 2, then 3, then 4.
    // The offsets below must follow this order, which is also the order of evaluation.
    ArgumentValues values(1 + count + receiverTypeArguments_.size() + typeArguments_.size());
    Value scratch;
    values.data()[0] = receiverOperand_.evaluate(frame, scratch);
    arguments_.evaluate(frame, values.data() + 1);
    execution::ExecutionState& state = frame.state();
    evaluateInto(receiverTypeArguments_, frame, values.data() + 1 + count);
    evaluateInto(typeArguments_, frame, values.data() + 1 + count + receiverTypeArguments_.size());
    return call_->target().call(CallArguments{&state, {values.data(), values.size()}, nullptr, this});
}

// count and indices are stored as given; they come into play when ConstructionArguments::evaluate
// runs.
ConstructorCall::ConstructorCall(NodePosition position, std::int32_t count, CallTargetHandlePtr target,
                                 ExpressionPtr receiver, std::vector<ExpressionPtr> arguments,
                                 std::vector<ExpressionPtr> reified, std::vector<std::int32_t> indices)
    : ExpressionNode(std::move(position)),
      count_(count),
      target_(base::requirePresent(std::move(target), "target")),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      arguments_(adoptAll(std::move(arguments))),
      reified_(adoptAll(std::move(reified))),
      indices_(std::move(indices)) {}

Value ConstructorCall::execute(Frame& frame) const {
    const Value receiver = receiver_->execute(frame);
    // Must live until the call returns, because the construction arguments are given a span over
    // it.
    const ValueStack::Allocation reified(reified_.size());
    evaluateInto(reified_, frame, reified.data());
    execution::ExecutionState& state = frame.state();
    const ConstructionArguments construction =
        ConstructionArguments::evaluate(count_, arguments_, indices_, {reified.data(), reified.size()}, frame);
    // The value span holds the receiver alone; the constructor's arguments and the reified types
    // travel in the construction object, a local that is lent for the length of the call.
    return target_->target().call(CallArguments{&state, {&receiver, 1}, &construction, this});
}

Invoke::Invoke(NodePosition position, ExpressionPtr callee, CallArgumentNodes arguments)
    : ExpressionNode(std::move(position)),
      callee_(adopt(base::requirePresent(std::move(callee), "callee"))),
      arguments_(VESK_ADOPT_ARGUMENTS(arguments)) {}

Value Invoke::execute(Frame& frame) const {
    // The callee is evaluated and checked before the arguments, so calling something that is not a
    // closure fails before the arguments have any effect.
    const Value callee = callee_->execute(frame);
    const RuntimeValues::ClosureValue* closure = asClosure(callee);
    if (closure == nullptr) {
        internalFailure("invoked value is not a closure");
    }
    ArgumentValues values(arguments_.size());
    arguments_.evaluate(frame, values.data());
    return RuntimeInvocation::invoke(frame.state(), *closure, {values.data(), values.size()}, this);
}

// The order of the members matters. lendsArgument_ reads the parameters arguments and type, so it
// must be initialised before they are moved away, while receiverOperand_ reads the members and
// must come after them. function_ may be null, in which case run goes through operation_->execute
// and answersReceiver_ is false.
Intrinsic::Intrinsic(NodePosition position, bool nullSafe, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                     CallArgumentNodes arguments, ExpressionPtr type)
    : ExpressionNode(std::move(position)),
      nullSafe_(nullSafe),
      operation_(base::requirePresent(std::move(operation), "operation")),
      function_(operation_->function()),
      // The type is evaluated after the argument: one that may write a local
      // could change a lent one.
      lendsArgument_(operation_->argumentUse() == ArgumentUse::Read && arguments.size() == 1 &&
                     (type == nullptr || !mayWriteLocals(*type))),
      answersReceiver_(function_ != nullptr && operation_->result() == OperationResult::Receiver),
      receiver_(adopt(std::move(receiver))),
      arguments_(VESK_ADOPT_ARGUMENTS(arguments)),
      type_(adopt(std::move(type))),
      receiverOperand_(receiver_ != nullptr ? std::optional<Operand>(std::in_place, *receiver_,
                                                                      !arguments_.mayWriteLocals() &&
                                                                          (type_ == nullptr || !mayWriteLocals(*type_)))
                                            : std::nullopt) {}

// Gives the binding of the local that is lent when the call is as plain as can be: no receiver,
// one lendable argument that just reads a local, and a type that is absent or a TypeDescriptor.
// Anything else gives nothing.
std::optional<FrameBinding> Intrinsic::lentLocal() const {
    if (!lendsArgument_ || receiver_ != nullptr ||
        (type_ != nullptr && dynamic_cast<const TypeDescriptor*>(type_.get()) == nullptr)) {
        return std::nullopt;
    }
    // front() is valid because lendsArgument_ holds just for exactly one argument.
    const auto* read = dynamic_cast<const ReadLocal*>(arguments_.nodes().front().get());
    return read != nullptr ? std::optional(read->binding()) : std::nullopt;
}

inline Value Intrinsic::run(Frame& frame, const Value& receiver, std::span<const Value> arguments,
                            const core::CoreType* type) const {
    execution::ExecutionState& state = frame.state();
    // The call borrows the receiver, the arguments and the type, so they must outlive this
    // function. The node stands for the intrinsic's own place, while site is the one the enclosing
    // function was called with.
    const IntrinsicCall call{receiver, arguments,
                             type,     &state.context(),
                             this,     &state.annotationExecution(),
                             &state,   frame.arguments().site};
    // A plain function is called directly when the operation has one, which avoids going through
    // execute.
    return function_ != nullptr ? function_(call) : operation_->execute(call);
}

// The arguments are already evaluated here, and a type expression runs after them. That order is
// why the constructor asks whether the type may write locals.
Value Intrinsic::operate(Frame& frame, const Value& receiver, std::span<const Value> arguments) const {
    if (type_ == nullptr) {
        return run(frame, receiver, arguments, nullptr);
    }
    return operateTyped(frame, receiver, arguments);
}

Value Intrinsic::operateTyped(Frame& frame, const Value& receiver, std::span<const Value> arguments) const {
    // Held in a local because the address of what require returns is used until run is done.
    const Value type = type_->execute(frame);
    return run(frame, receiver, arguments, &TypeValues::require(type));
}

inline Value Intrinsic::call(Frame& frame, const Value& receiver) const {
    // Most operations take at most one argument (an index, a key, an
    // element): that one lives right here, without an argument array.
    if (arguments_.size() == 1) {
        if (lendsArgument_) {
            // The lent reference may point at scratch or at a value elsewhere, so scratch must
            // live until operate returns.
            Value scratch;
            return operate(frame, receiver, {&arguments_.evaluateSingleLent(frame, scratch), 1});
        }
        const Value argument = arguments_.evaluateSingle(frame);
        return operate(frame, receiver, {&argument, 1});
    }
    // Also the path for no arguments, which gives an empty span.
    ArgumentValues values(arguments_.size());
    arguments_.evaluate(frame, values.data());
    return operate(frame, receiver, {values.data(), values.size()});
}

Value Intrinsic::execute(Frame& frame) const {
    static_cast<void>(nullSafe_);  // carried, not consulted
    Value scratch;
    // Without a receiver expression the empty scratch value stands in, so the operation has a
    // receiver reference to look at in either case.
    const Value& receiver = receiverOperand_.has_value() ? receiverOperand_->evaluate(frame, scratch) : scratch;
    if (answersReceiver_) [[unlikely]] {
        static_cast<void>(call(frame, receiver));
        // The operation's own result is dropped and the receiver is the answer: moved out when it
        // was computed into scratch, copied when it belongs to someone else.
        return &receiver == &scratch ? std::move(scratch) : receiver;
    }
    return call(frame, receiver);
}

// For a call whose value nobody reads. Operands and operation run as in execute, but the receiver
// is not handed back, which saves a copy.
void Intrinsic::executeDiscarded(Frame& frame) const {
    Value scratch;
    const Value& receiver = receiverOperand_.has_value() ? receiverOperand_->evaluate(frame, scratch) : scratch;
    static_cast<void>(call(frame, receiver));
}


#undef VESK_ADOPT_ARGUMENTS

}  // namespace vesk::truffle::ExpressionNodes
