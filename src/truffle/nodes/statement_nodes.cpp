/*
 * Runs guest statements as a tree of nodes. executeVoid returns a Completion: Normal lets the next
 * statement run, while Break, Return and Yield pass up through blocks, branches and handlers, and
 * a loop turns Break back into Normal. The value of a return or yield travels beside its
 * completion in the frame's pending result, which is why Try saves that result around a finally
 * block. Guest exceptions and control-flow signals travel as C++ exceptions instead. Constructors
 * settle in advance what a run needs, such as the statements of a branch and whether an operand
 * may be read in place.
 */
#include "truffle/nodes/statement_nodes.hpp"

#include <algorithm>
#include <iterator>

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/control_flow.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/nodes/store_arguments.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/objects/object_value.hpp"

namespace vesk::truffle::StatementNodes {

using RuntimeValues::Value;

Block::Block(NodePosition position, std::vector<StatementPtr> statements)
    : StatementNode(std::move(position)), statements_(adoptAll(std::move(statements))) {}

namespace {

// Runs statements in order up to the first completion that is not Normal,
// which it returns: a block, and one pass of a loop body.
template <typename Statements>
Completion runInOrder(const Statements& statements, Frame& frame) {
    for (const auto& statement : statements) {
        // With three statements of which the second completes with Break, the third never runs and
        // the caller gets Break. Exceptions pass straight through.
        if (const Completion completion = statement->executeVoid(frame); completion != Completion::Normal) {
            return completion;
        }
    }
    return Completion::Normal;
}

}  // namespace

Completion Block::executeVoid(Frame& frame) const { return runInOrder(statements_, frame); }

ExpressionStatement::ExpressionStatement(NodePosition position, ExpressionPtr expression)
    : StatementNode(std::move(position)),
      expression_(adopt(base::requirePresent(std::move(expression), "expression"))) {}

Completion ExpressionStatement::executeVoid(Frame& frame) const {
    expression_->executeDiscarded(frame);
    return Completion::Normal;
}

namespace {

// The statement a branch runs: a block's only statement, null for an empty
// block (nothing to run), else the branch itself.
const StatementNode* branchRun(const StatementNode& body) {
    // Skipping the block changes nothing, since a block of one statement returns just that
    // statement's completion. Only one level is unwrapped: a block inside a block is returned as a
    // block. The pointer does not own its target, so the body must outlive it.
    const auto* block = dynamic_cast<const Block*>(&body);
    if (block == nullptr || block->statements().size() > 1) {
        return &body;
    }
    return block->statements().empty() ? nullptr : block->statements().front().get();
}

// Lists the statements of one loop pass without owning them; they stay valid as long as the body
// does. An empty block gives an empty list, so a pass then only tests the condition again.
std::vector<const StatementNode*> stepsOf(const StatementNode& body) {
    const auto* block = dynamic_cast<const Block*>(&body);
    if (block == nullptr) {
        return {&body};
    }
    std::vector<const StatementNode*> steps;
    for (const StatementPtr& statement : block->statements()) {
        steps.push_back(statement.get());
    }
    return steps;
}

}  // namespace

// Both bodies must be present, so a missing else has to be passed as an empty block, not as null.
// The run pointers are taken from the adopted bodies and rely on being declared after them.
If::If(NodePosition position, ExpressionPtr condition, StatementPtr thenBody, StatementPtr elseBody)
    : StatementNode(std::move(position)),
      condition_(adopt(base::requirePresent(std::move(condition), "condition"))),
      thenBody_(adopt(base::requirePresent(std::move(thenBody), "thenBody"))),
      elseBody_(adopt(base::requirePresent(std::move(elseBody), "elseBody"))),
      thenRun_(branchRun(*thenBody_)),
      elseRun_(branchRun(*elseBody_)) {}

Completion If::executeVoid(Frame& frame) const {
    const StatementNode* run = condition_->executeCondition(frame) ? thenRun_ : elseRun_;
    return run != nullptr ? run->executeVoid(frame) : Completion::Normal;
}

ConditionalRepeating::ConditionalRepeating(ExpressionPtr condition, StatementPtr body)
    : condition_(adopt(base::requirePresent(std::move(condition), "condition"))),
      body_(adopt(base::requirePresent(std::move(body), "body"))) {}

// The steps point into the body held by repeating_, which is declared first and therefore already
// set when stepsOf reads it.
ConditionalFor::ConditionalFor(NodePosition position, NodePtr<ConditionalRepeating> repeating)
    : StatementNode(std::move(position)),
      repeating_(adopt(base::requirePresent(std::move(repeating), "loop"))),
      steps_(stepsOf(repeating_->body())) {}

Completion ConditionalFor::executeVoid(Frame& frame) const {
    // The run's cancellation signal is the context default, which never
    // reports cancellation; the loop only requires the state to be present.
    static_cast<void>(frame.state());
    const ExpressionNode& condition = repeating_->condition();
    try {
        while (condition.executeCondition(frame)) {
            // Break ends here as Normal, so an enclosing loop does not see it. Return and Yield go
            // on to the caller, with their value left in the frame's pending result.
            switch (runInOrder(steps_, frame)) {
                case Completion::Normal:
                    break;
                case Completion::Break:
                    return Completion::Normal;
                case Completion::Return:
                    return Completion::Return;
                case Completion::Yield:
                    return Completion::Yield;
            }
        }
    } catch (const ControlFlowSignal& signal) {
        // A Break may also arrive as a signal thrown from inside the condition or a step. It ends
        // the loop just as the completion does; other signals belong to something further out and
        // continue unchanged.
        if (signal.completion != Completion::Break) {
            throw;
        }
    }
    return Completion::Normal;
}

// A null value is allowed here and leaves operand_ empty, which is how executeVoid recognises a
// bare return.
Return::Return(NodePosition position, ExpressionPtr value)
    : StatementNode(std::move(position)),
      value_(adopt(std::move(value))),
      operand_(value_ != nullptr ? std::optional<Operand>(std::in_place, *value_) : std::nullopt) {}

namespace {

// Return's store of a value when it or the pending result it replaces is a
// heap value: the copy goes in, the old result is released.
[[gnu::noinline]] void returnHeap(Frame& frame, const Value& value, Value& scratch) {
    // When the value is the scratch itself, nobody else needs it and it can be moved. Otherwise it
    // was read in place and its owner still holds it, so it is copied from and left intact.
    frame.pending() = &value == &scratch ? copyValue(std::move(scratch)) : copyValue(value);
}

}  // namespace

Completion Return::executeVoid(Frame& frame) const {
    if (!operand_.has_value()) {
        // The empty value overwrites whatever was pending, so an older result cannot pass for this
        // return's.
        frame.pending() = Value();
        return Completion::Return;
    }
    Value scratch;
    const Value& value = operand_->evaluate(frame, scratch);
    Value& pending = frame.pending();
    // A plain value is its own copy: its two words, over a plain pending result.
    if (!value.isHeap() && !pending.isHeap()) [[likely]] {
        pending.assignPlain(value);
    } else {
        // One heap side is enough to come here: returning a plain 5 over a pending string still
        // has to release the string.
        returnHeap(frame, value, scratch);
    }
    return Completion::Return;
}

Yield::Yield(NodePosition position, ExpressionPtr value)
    : StatementNode(std::move(position)),
      value_(adopt(base::requirePresent(std::move(value), "value"))),
      operand_(*value_) {}

// Unlike Return, a yield must have a value, so there is no bare case to test.
Completion Yield::executeVoid(Frame& frame) const {
    Value scratch;
    frame.setPending([&] { return operand_.evaluateCopy(frame, scratch); });
    return Completion::Yield;
}

Throw::Throw(NodePosition position, ExpressionPtr exception)
    : StatementNode(std::move(position)),
      exception_(adopt(base::requirePresent(std::move(exception), "exception"))) {}

// The exception expression runs first; if it throws itself, that exception leaves instead. The
// node passes itself along as the place of the throw.
Completion Throw::executeVoid(Frame& frame) const { throw VeskThrownException(exception_->execute(frame), this); }

CatchHandler::CatchHandler(core::DefinitionId type, FrameBinding binding, StatementPtr body)
    : type_(std::move(type)), binding_(binding), body_(adopt(base::requirePresent(std::move(body), "body"))) {}

bool CatchHandler::matches(const Value& thrown) const {
    // A thrown value that is not a guest object gives null here and matches no handler.
    const RuntimeValues::ObjectValue* object = RuntimeValues::asObject(thrown);
    return object != nullptr && object->creationInfo()->hasAncestor(type_);
}

Completion CatchHandler::execute(Frame& frame, const Value& thrown) const {
    binding_.write(frame, thrown);
    Completion completion;
    try {
        completion = body_->executeVoid(frame);
    } catch (...) {
        binding_.clear(frame);
        throw;
    }
    // Break, Return and Yield completions reach this line too. A return in the body has already
    // stored its result as pending, so emptying the catch variable does not lose it.
    binding_.clear(frame);
    return completion;
}

Try::Try(NodePosition position, StatementPtr body, std::vector<NodePtr<CatchHandler>> catches,
         StatementPtr finallyBlock)
    : StatementNode(std::move(position)),
      body_(adopt(base::requirePresent(std::move(body), "body"))),
      catches_(adoptAll(std::move(catches))),
      finallyBlock_(adopt(std::move(finallyBlock))) {}

// Runs the finally block when there is one. A pending return or yield value
// survives it when it completes normally (a switch inside it passes its own
// yield through the frame's pending result); any other completion replaces
// what was in flight.
Completion Try::runFinally(Frame& frame) const {
    if (finallyBlock_ == nullptr) {
        return Completion::Normal;
    }
    // Example: the body returned 5 and the finally block holds a switch that yields 7 internally.
    // The 5 waits here and is put back afterwards. If the block returns 9 instead, the 9 stays
    // pending and the 5 is dropped with this local.
    Value pending = std::move(frame.pending());
    const Completion own = finallyBlock_->executeVoid(frame);
    if (own == Completion::Normal) {
        frame.pending() = std::move(pending);
    }
    return own;
}

Completion Try::handle(Frame& frame, const Value& thrown) const {
    // Handlers are tried in order and the first match wins, so one for a base type hides a later
    // one for a derived type.
    for (const NodePtr<CatchHandler>& handler : catches_) {
        if (handler->matches(thrown)) {
            return handler->execute(frame, thrown);
        }
    }
    // This rethrows the exception being handled, so the method may only be called from within a
    // catch clause.
    throw;  // no handler matched: the same exception continues after the finally block
}

Completion Try::executeVoid(Frame& frame) const {
    Completion completion;
    try {
        try {
            completion = body_->executeVoid(frame);
        } catch (const VeskThrownException& thrown) {
            // An exception thrown by a handler is not offered to the other handlers of this try.
            // It leaves the inner try and reaches the outer catch, so the finally block still
            // runs.
            completion = handle(frame, thrown.value());
        }
    } catch (...) {
        // A signal or failure in flight: the finally block runs first and
        // replaces it when it does not complete normally.
        if (const Completion own = runFinally(frame); own != Completion::Normal) {
            // Returning from the catch clause discards the exception: if the body throws and the
            // finally block returns 1, the caller sees Return with 1 pending.
            return own;
        }
        throw;
    }
    const Completion own = runFinally(frame);
    // If the body completed with Return and the finally block with Break, the result is Break.
    return own != Completion::Normal ? own : completion;
}

WriteLocal::WriteLocal(NodePosition position, FrameBinding binding, ExpressionPtr value)
    : StatementNode(std::move(position)),
      binding_(binding),
      value_(adopt(base::requirePresent(std::move(value), "value"))),
      operand_(*value_) {}

Completion WriteLocal::executeVoid(Frame& frame) const {
    Value scratch;
    // The value is complete before the slot is written, so an assignment such as i = i + 1 reads
    // the old i, and a failing evaluation never reaches the write.
    binding_.write(frame, operand_.evaluateCopy(frame, scratch));
    return Completion::Normal;
}

// The receiver may be read in place only if evaluating the value cannot write a local; otherwise
// the value could replace the receiver while it is still in use. The test reads value_, which must
// therefore be declared before receiverOperand_.
WriteField::WriteField(NodePosition position, ExpressionPtr receiver, ExpressionPtr value, RuntimeValues::FieldKey field,
                       std::size_t fieldIndex, bool constructionCopy)
    : StatementNode(std::move(position)),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      value_(adopt(base::requirePresent(std::move(value), "value"))),
      receiverOperand_(*receiver_, !mayWriteLocals(*value_)),
      valueOperand_(*value_),
      field_(std::move(field)),
      fieldIndex_(fieldIndex),
      constructionCopy_(constructionCopy),
      writer_(adopt(std::make_unique<const FieldWriteNode>())) {}

Completion WriteField::executeVoid(Frame& frame) const {
    Value receiverScratch;
    const Value& receiver = receiverOperand_.evaluate(frame, receiverScratch);
    RuntimeValues::ObjectValue* object = RuntimeValues::asObject(receiver);
    // The receiver is checked before the value is evaluated, so a wrong receiver fails without
    // running the value's side effects.
    if (object == nullptr) {
        internalFailure("field receiver is not a guest object");
    }
    if (constructionCopy_) {
        const ConstructionArguments* construction = frame.arguments().construction;
        // Without a construction record, or when it does not hand its copies over, control falls
        // through to the copying store below.
        if (construction != nullptr && construction->handsOver()) [[likely]] {
            writer_->execute(*object, field_, value_->execute(frame), frame.state(), fieldIndex_);
            return Completion::Normal;
        }
    }
    Value valueScratch;
    writer_->execute(*object, field_, valueOperand_.evaluateCopy(frame, valueScratch), frame.state(), fieldIndex_);
    return Completion::Normal;
}

namespace {

// How a store reads each argument (see IntrinsicWrite).
std::vector<Operand> storeOperands(const std::vector<ExpressionPtr>& arguments, ArgumentUse use) {
    if (arguments.size() > StoreArguments::maxArguments) {
        internalFailure("an indexed store takes at most an index and a value");
    }
    std::vector<Operand> operands;
    operands.reserve(arguments.size());
    for (auto node = arguments.begin(); node != arguments.end(); ++node) {
        // Example: for an index i and a value that assigns i, the index is not lent, because the
        // value would change it before the store. The last argument has nothing after it, so only
        // the operation's use decides.
        const bool laterMayWrite =
            std::any_of(std::next(node), arguments.end(), [](const ExpressionPtr& later) { return mayWriteLocals(*later); });
        operands.emplace_back(**node, use == ArgumentUse::Read && !laterMayWrite);
    }
    return operands;
}

}  // namespace

IntrinsicWrite::IntrinsicWrite(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                               std::vector<ExpressionPtr> arguments)
    : StatementNode(std::move(position)),
      operation_(base::requirePresent(std::move(operation), "operation")),
      function_(operation_->function()),
      receiver_(adopt(base::requirePresent(std::move(receiver), "receiver"))),
      arguments_(adoptAll(std::move(arguments))),
      receiverOperand_(*receiver_, std::none_of(arguments_.begin(), arguments_.end(),
                                                [](const ExpressionPtr& node) { return mayWriteLocals(*node); })),
      argumentOperands_(storeOperands(arguments_, operation_->argumentUse())) {}

Completion IntrinsicWrite::executeVoid(Frame& frame) const {
    // The receiver is evaluated ahead of the store, and the scratch values stay alive until
    // runStore returns.
    Value receiverScratch;
    const Value& receiver = receiverOperand_.evaluate(frame, receiverScratch);
    StoreArguments arguments(argumentOperands_, frame);
    runStore(*operation_, function_, *this, frame, receiver, arguments);
    return Completion::Normal;
}

}  // namespace vesk::truffle::StatementNodes
