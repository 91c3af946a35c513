/*
 * Runs guest functions and constructors, and calls through method references. A function root can
 * be entered with a ready argument array, or by evaluating the caller's argument nodes straight
 * into the new slots; both ways meet in one step that runs the body and turns its completion into
 * a value. The root decides when it is made which of the direct entries its parameters permit. A
 * method reference has no frame of its own: it splits the flat argument array and passes the
 * pieces to a dispatch node.
 */
#include "truffle/nodes/function_root.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "truffle/nodes/call_nodes.hpp"
#include "truffle/nodes/control_flow.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/nodes/value_stack.hpp"

namespace vesk::truffle {

using RuntimeValues::Value;

namespace {

// Whether the body only returns what an operation that reads its argument
// makes of the first parameter (`return op<T>(value: parameter)`; any others
// are reified type arguments): nothing runs before the operation reads the
// parameter, so the caller may lend its value just as it would to the
// operation itself.
bool onlyLendsFirstParameter(const StatementNode& body, const std::vector<FrameBinding>& parameters) {
    // One block is looked through, and only if it holds a single statement. Otherwise the pointer
    // becomes null, and the casts below carry the null along until the result is false.
    const StatementNode* statement = &body;
    if (const auto* block = dynamic_cast<const StatementNodes::Block*>(statement)) {
        statement = block->statements().size() == 1 ? block->statements().front().get() : nullptr;
    }
    const auto* returns = dynamic_cast<const StatementNodes::Return*>(statement);
    const auto* operation =
        returns != nullptr ? dynamic_cast<const ExpressionNodes::Intrinsic*>(returns->value()) : nullptr;
    const std::optional<FrameBinding> lent = operation != nullptr ? operation->lentLocal() : std::nullopt;
    // The emptiness test guards the access to the first parameter. An operation that lends no
    // local gives an empty optional, which equals no binding.
    return !parameters.empty() && lent == parameters.front();
}

// Only the outermost block is opened; a block nested in it stays one step. The pointers borrow
// from the body, so the body must live as long as the list.
std::vector<const StatementNode*> stepsOf(const StatementNode& body) {
    const auto* block = dynamic_cast<const StatementNodes::Block*>(&body);
    if (block == nullptr) {
        return {&body};
    }
    std::vector<const StatementNode*> steps;
    steps.reserve(block->statements().size());
    for (const StatementPtr& statement : block->statements()) {
        steps.push_back(statement.get());
    }
    return steps;
}

}  // namespace

FunctionRootNode::FunctionRootNode(std::string name, std::string packageName, std::vector<FrameBinding> parameters,
                                   std::optional<source::SourceSpan> sourceSection,
                                   core::DefinitionOccurrenceId occurrence,
                                   std::optional<core::CoreConstructorParameters> constructor, StatementPtr body,
                                   std::int32_t frameSize)
    : PositionedNode(NodePosition(std::move(sourceSection), occurrence, 0)),
      name_(std::move(name)),
      packageName_(std::move(packageName)),
      parameters_(std::move(parameters)),
      constructor_(std::move(constructor)),
      body_(adopt(base::requirePresent(std::move(body), "body"))),
      steps_(stepsOf(*body_)),
      frameSize_(frameSize) {
    // One flag per slot. The clamp keeps a negative frame size from turning into a huge count in
    // the cast; the range test below then refuses any parameter before its slot is used as an
    // index.
    std::vector<bool> bound(static_cast<std::size_t>(std::max(frameSize_, 0)), false);
    for (const FrameBinding& binding : parameters_) {
        if (binding.slot() >= frameSize_) {
            throw base::ArgumentError("parameter binding is outside the frame");
        }
        // Arguments are constructed in their slots without releasing what is there, so two
        // parameters in one slot would overwrite a live value.
        if (bound[static_cast<std::size_t>(binding.slot())]) {
            throw base::ArgumentError("parameter bindings share a frame slot");
        }
        bound[static_cast<std::size_t>(binding.slot())] = true;
    }
    // A constructor gets none of these three shortcuts, because its parameters are filled from the
    // construction arguments and not from plain values.
    setLendsArgument(!constructor_.has_value() && onlyLendsFirstParameter(*body_, parameters_));
    // One parameter is enough here, whatever its slot: the single-argument entry looks the slot up
    // in the binding.
    setSingleArgumentRoot(!constructor_.has_value() && parameters_.size() == 1 ? this : nullptr);
    // Parameter i must sit in slot i. Slots 0, 1, 2 qualify and slots 1, 0 do not; a function
    // without parameters qualifies too. The direct entry relies on this when it treats the first
    // slots as the argument array.
    bool inOrder = true;
    for (std::size_t i = 0; i < parameters_.size(); ++i) {
        inOrder = inOrder && parameters_[i].slot() == static_cast<std::int32_t>(i);
    }
    setDirectArgumentsRoot(!constructor_.has_value() && inOrder ? this : nullptr);
}

inline void FunctionRootNode::bindArguments(const Frame& frame) const {
    if (constructor_.has_value()) {
        ConstructionArguments::from(frame).bind(frame, parameters_, *constructor_);
        return;
    }
    const std::span<const Value> values = frame.arguments().values;
    const FrameBinding* binding = parameters_.data();
    const FrameBinding* const end = binding + parameters_.size();
    // Only a short array is refused. Surplus values get no slot but stay reachable through the
    // frame's arguments.
    if (values.size() < parameters_.size()) {
        internalFailure("argument array is shorter than the parameters of " + name_);
    }
    // The slots are fresh and distinct (checked when the root was made). The
    // bounds are locals: a retain would otherwise make the loop reload them.
    for (const Value* value = values.data(); binding != end; ++binding, ++value) {
        binding->initialize(frame, *value);
    }
}

// Steps run in order, and the first completion other than Normal ends the body and is handed up
// unchanged.
inline Completion FunctionRootNode::runBody(Frame& frame) const {
    for (const StatementNode* step : steps_) {
        if (const Completion completion = step->executeVoid(frame); completion != Completion::Normal) {
            return completion;
        }
    }
    return Completion::Normal;
}

// The search starts at the node itself and stops at the nearest function root. A null node, or one
// with no such root above it, gives an empty name.
std::string_view enclosingPackage(const Node* node) noexcept {
    for (; node != nullptr; node = node->parent()) {
        if (const auto* root = dynamic_cast<const FunctionRootNode*>(node)) {
            return root->packageName();
        }
    }
    return {};
}

// A return reaches this point either as a completion or as a thrown signal. Both take the result
// from the frame's pending value, so whoever throws the signal must have set it first.
inline Value FunctionRootNode::run(Frame& frame, const Node* site) const {
    Completion completion;
    try {
        completion = runBody(frame);
    } catch (const ControlFlowSignal& signal) {
        // Any other signal belongs to somebody further out and passes through as it is.
        if (signal.completion != Completion::Return) {
            throw;
        }
        completion = Completion::Return;
    } catch (VeskGuestException& failure) {
        // Caught by reference and rethrown, so what is recorded about this frame and its call site
        // travels on with the same exception.
        failure.leaveFrame(*this, site);
        throw;
    }
    switch (completion) {
        case Completion::Normal:
            // A body that runs off its end still yields a value, the Long 0.
            return Value::ofLong(0);
        case Completion::Return:
            // The Return node stored a copy, which the frame owns alone.
            return std::move(frame.pending());
        case Completion::Break:
        case Completion::Yield:
            break;
    }
    internalFailure("a break or yield left the body of " + name_);
}

// The entry for arguments that are already evaluated. They stay in the caller's array while their
// values are copied into fresh slots.
Value FunctionRootNode::call(const CallArguments& arguments) const {
    if (arguments.state == nullptr) {
        Frame::stateAbsent();
    }
    ValueStack& stack = ValueStack::current();
    stack.checkDepth();
    const RuntimeValueExecution::Scope scope(*arguments.state);
    // Declared after the scope and before the frame, so on leaving, the frame goes first, then the
    // slots, then the scope.
    const ValueStack::Allocation slots(stack, static_cast<std::size_t>(frameSize_));
    Frame frame(arguments, slots.data(), slots.size());
    bindArguments(frame);
    return run(frame, arguments.site);
}

// The argument is evaluated in the caller's frame but placed in the callee's slot, which saves the
// separate binding step. It needs a root with exactly one parameter that is no constructor.
Value FunctionRootNode::callSingle(Frame& caller, const ExpressionNodes::CallArgumentNodes& argument,
                                   const Node* site) const {
    execution::ExecutionState& state = caller.state();
    ValueStack& stack = ValueStack::current();
    // Taken before the argument runs: calls inside it stack above these slots.
    const ValueStack::Allocation slots(stack, static_cast<std::size_t>(frameSize_));
    const FrameBinding& parameter = parameters_.front();
    Value& place = slots.data()[parameter.slot()];
    try {
        // The slot is fresh and empty: the argument is made in it.
        argument.evaluateSingleInto(caller, lendsArgument(), place);
    } catch (...) {
        // A result destroyed while unwinding may have left its words there.
        new (&place) Value();
        throw;
    }
    // Stands in for the kind check that binding from an array would have made.
    parameter.requireKind(place);
    // Depth is tested after the argument has run, so a failure in the argument comes first.
    stack.checkDepth();
    const RuntimeValueExecution::Scope scope(state);
    // The argument array is the parameter's slot itself and no copy: if the body assigns or takes
    // the parameter, the frame's arguments show the change.
    const CallArguments arguments{&state, {&place, 1}, nullptr, site};
    Frame frame(arguments, slots.data(), slots.size());
    return run(frame, site);
}

// The same scheme for several arguments, with the parameters in slots 0 and up. All arguments are
// evaluated before the first kind is checked.
Value FunctionRootNode::callDirect(Frame& caller, const ExpressionNodes::CallArgumentNodes& arguments,
                                   const Node* site) const {
    execution::ExecutionState& state = caller.state();
    ValueStack& stack = ValueStack::current();
    // Taken before the arguments run: calls inside them stack above these slots.
    const ValueStack::Allocation slots(stack, static_cast<std::size_t>(frameSize_));
    // The slots are fresh and empty, the parameters' the first of them: each argument is made in its own.
    arguments.evaluateInPlace(caller, slots.data());
    for (const FrameBinding& parameter : parameters_) {
        parameter.requireKind(slots.data()[parameter.slot()]);
    }
    stack.checkDepth();
    const RuntimeValueExecution::Scope scope(state);
    // With three parameters the array spans slots 0 to 2, so it too is a view of live locals.
    const CallArguments frameArguments{&state, {slots.data(), parameters_.size()}, nullptr, site};
    Frame frame(frameArguments, slots.data(), slots.size());
    return run(frame, site);
}

MethodReferenceRootNode::MethodReferenceRootNode(core::DefinitionId slot, core::DefinitionOccurrenceId occurrence,
                                                 std::int32_t receiverTypeArgumentCount,
                                                 std::int32_t methodTypeArgumentCount)
    : PositionedNode(NodePosition(std::nullopt, occurrence, 0)),
      receiverTypeArgumentCount_(receiverTypeArgumentCount),
      dispatch_(adopt(std::make_unique<const MethodDispatchNode>(
          slot, std::make_shared<const RuntimeValues::BuiltinDispatch>()))),
      methodTypeArgumentCount_(methodTypeArgumentCount) {
    // The counts are later cast to an unsigned type, where a negative one would become enormous.
    if (receiverTypeArgumentCount_ < 0 || methodTypeArgumentCount_ < 0) {
        throw base::ArgumentError("type argument count must not be negative");
    }
}

Value MethodReferenceRootNode::call(const CallArguments& arguments) const {
    if (arguments.state == nullptr) {
        Frame::stateAbsent();
    }
    const std::span<const Value> values = arguments.values;
    const auto typeArguments = static_cast<std::size_t>(receiverTypeArgumentCount_) +
                               static_cast<std::size_t>(methodTypeArgumentCount_);
    // Emptiness is tested first because the subtraction after it would wrap around on an empty
    // array.
    if (values.empty() || values.size() - 1 < typeArguments || arguments.construction != nullptr) {
        internalFailure("method reference called without its receiver and type arguments");
    }
    // Layout: receiver, call arguments, receiver type arguments, method type arguments. With six
    // values, one receiver type argument and two of the method, 6 - 1 - 3 leaves two call
    // arguments at positions 1 and 2; position 3 is not passed on, and positions 4 and 5 go as the
    // method's type arguments.
    const std::size_t callArguments = values.size() - 1 - typeArguments;
    return dispatch_->execute(*arguments.state, values[0], values.subspan(1, callArguments),
                              values.last(static_cast<std::size_t>(methodTypeArgumentCount_)), *this);
}

std::string MethodReferenceRootNode::toString() const {
    return base::RecordText("MethodReference").field("slot", dispatch_->slot()).str();
}

}  // namespace vesk::truffle
