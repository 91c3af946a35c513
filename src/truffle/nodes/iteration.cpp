/*
 * Runs guest loops over an iterable, both as for statements and as repeated collection elements.
 * The run method evaluates the iterable, has a factory node make the iterator, parks it in a frame
 * local and hands over to passes, which alternates the cursor's hasNext and next with one
 * execution of the body. Factories and cursors come in two kinds, one calling intrinsics directly
 * and one going through method dispatch, and the loop treats them alike. The collector pointer
 * travels untouched from run to the body, and its being null or not tells the two uses apart. Both
 * frame locals are cleared on every way out of the passes.
 */
#include "truffle/nodes/iteration.hpp"

#include "base/failure.hpp"
#include "execution/execution_state.hpp"
#include "truffle/nodes/control_flow.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/operator_nodes.hpp"
#include "truffle/nodes/value_copy.hpp"
#include "truffle/state/concurrent_modification_error.hpp"

namespace vesk::truffle {

using RuntimeValues::Value;

namespace {

// The intrinsic call of the loop machinery: only a receiver, and the execution
// context; the loop node is the location of failures.
Value callOn(const IntrinsicOperation& operation, const Value& receiver, Frame& frame, const IterationLoopNode& loop) {
    return operation.execute(
        IntrinsicCall{receiver, {}, nullptr, &frame.state().context(), &loop, nullptr, nullptr});
}

}  // namespace

StatementNodes::BuiltinIteratorFactory::BuiltinIteratorFactory(IntrinsicOperationPtr operation)
    : operation_(base::requirePresent(std::move(operation), "operation")) {}

Value StatementNodes::BuiltinIteratorFactory::create(Frame& frame, const Value& iterable,
                                                     const IterationLoopNode& loop) const {
    return callOn(*operation_, iterable, frame, loop);
}

StatementNodes::BuiltinIteratorCursor::BuiltinIteratorCursor(IntrinsicOperationPtr hasNext, IntrinsicOperationPtr next)
    : hasNext_(base::requirePresent(std::move(hasNext), "hasNext")),
      next_(base::requirePresent(std::move(next), "next")) {}

bool StatementNodes::BuiltinIteratorCursor::hasNext(Frame& frame, const Value& iterator,
                                                    const IterationLoopNode& loop) const {
    // The operation answers with a guest value, so requireBoolean turns it into the bool the loop
    // branches on.
    return ExpressionNodes::requireBoolean(callOn(*hasNext_, iterator, frame, loop));
}

Value StatementNodes::BuiltinIteratorCursor::next(Frame& frame, const Value& iterator,
                                                  const IterationLoopNode& loop) const {
    return callOn(*next_, iterator, frame, loop);
}

StatementNodes::InterfaceIteratorFactory::InterfaceIteratorFactory(NodePtr<MethodDispatchNode> dispatch)
    : dispatch_(adopt(base::requirePresent(std::move(dispatch), "dispatch"))) {}

Value StatementNodes::InterfaceIteratorFactory::create(Frame& frame, const Value& iterable,
                                                       const IterationLoopNode& loop) const {
    // The two empty lists are the arguments and type arguments: the call carries only its
    // receiver. The loop is passed as the call site.
    return dispatch_->execute(frame.state(), iterable, {}, {}, loop);
}

// Two dispatch nodes are needed because each one is bound to a single method slot and keeps its
// own caches for it.
StatementNodes::InterfaceIteratorCursor::InterfaceIteratorCursor(NodePtr<MethodDispatchNode> hasNext,
                                                                 NodePtr<MethodDispatchNode> next)
    : hasNext_(adopt(base::requirePresent(std::move(hasNext), "hasNext"))),
      next_(adopt(base::requirePresent(std::move(next), "next"))) {}

bool StatementNodes::InterfaceIteratorCursor::hasNext(Frame& frame, const Value& iterator,
                                                      const IterationLoopNode& loop) const {
    return ExpressionNodes::requireBoolean(hasNext_->execute(frame.state(), iterator, {}, {}, loop));
}

Value StatementNodes::InterfaceIteratorCursor::next(Frame& frame, const Value& iterator,
                                                    const IterationLoopNode& loop) const {
    return next_->execute(frame.state(), iterator, {}, {}, loop);
}

IterationLoopNode::IterationLoopNode(Bindings bindings, ExpressionPtr iterable, NodePtr<IteratorFactoryNode> factory,
                                     NodePtr<IteratorCursorNode> cursor, NodePtr<IterationBody> body)
    : bindings_(bindings),
      iterable_(adopt(base::requirePresent(std::move(iterable), "iterable"))),
      factory_(adopt(base::requirePresent(std::move(factory), "factory"))),
      cursor_(adopt(base::requirePresent(std::move(cursor), "cursor"))),
      body_(adopt(base::requirePresent(std::move(body), "body"))) {}

Completion IterationLoopNode::run(Frame& frame, std::vector<Value>* collector) const {
    // The run's cancellation signal is the context default, which never
    // reports cancellation; the loop only requires the state to be present.
    static_cast<void>(frame.state());
    const Value iterable = iterable_->execute(frame);
    // A failure while evaluating the iterable or making the iterator leaves before this write, so
    // the cleanup below only has to surround the passes.
    bindings_.iterator.write(frame, factory_->create(frame, iterable, *this));
    Completion completion;
    try {
        completion = passes(frame, collector);
    } catch (...) {
        // The same cleanup as on the normal path, repeated here because an exception skips the
        // code after the try. The index local is cleared even when it was never written, as when
        // the first hasNext call throws.
        bindings_.iterator.clear(frame);
        if (bindings_.index.has_value()) {
            bindings_.index->clear(frame);
        }
        throw;
    }
    bindings_.iterator.clear(frame);
    if (bindings_.index.has_value()) {
        bindings_.index->clear(frame);
    }
    return completion;
}

// A collection changed under the loop ends the run there, located at the
// collection, as the runtime's own checks do.
Value IterationLoopNode::nextElement(Frame& frame, const Value& iterator) const {
    try {
        // Only ConcurrentModificationError is translated into a guest failure; any other exception
        // from the step passes through unchanged.
        return cursor_->next(frame, iterator, *this);
    } catch (const ConcurrentModificationError& failure) {
        throw VeskGuestException(execution::RuntimeErrorCode::INVALID_ARGUMENT, base::messageOf(failure),
                                 iterable_.get());
    }
}

// Returns Normal, Return or Yield, but not Break, since a break is used up by the loop it leaves.
// With three elements and a body that breaks in its second pass, the index local receives 0 and
// then 1, the third element is never fetched, and the result is Normal.
Completion IterationLoopNode::passes(Frame& frame, std::vector<Value>* collector) const {
    std::int32_t index = 0;
    try {
        while (true) {
            // The iterator is taken from its frame local again on each pass, so that local must
            // stay filled until run clears it.
            const Value& iterator = bindings_.iterator.read(frame);
            if (!cursor_->hasNext(frame, iterator, *this)) {
                return Completion::Normal;
            }
            // The step follows a hasNext that answered true, and variable and index are both
            // written before the body, which may read either.
            bindings_.variable.writeCopy(frame, nextElement(frame, iterator));
            if (bindings_.index.has_value()) {
                bindings_.index->write(frame, Value::ofInteger(index));
            }
            ++index;
            switch (const Completion completion = body_->execute(frame, collector)) {
                case Completion::Normal:
                    // Leaves the switch only; the while loop goes on with the next pass.
                    break;
                case Completion::Break:
                    return Completion::Normal;
                case Completion::Return:
                case Completion::Yield:
                    return completion;
            }
        }
    } catch (const ControlFlowSignal& signal) {
        // A break can also arrive as a thrown signal instead of a returned completion. It ends the
        // loop just as the returned one does, while any other signal is rethrown and reaches run,
        // which clears the locals before passing it on.
        if (signal.completion != Completion::Break) {
            throw;
        }
    }
    return Completion::Normal;
}

StatementNodes::StatementBody::StatementBody(StatementPtr statement)
    : statement_(adopt(base::requirePresent(std::move(statement), "statement"))) {}

Completion StatementNodes::StatementBody::execute(Frame& frame, std::vector<Value>* collector) const {
    // The For node always runs its loop with a null collector, so a collector here means that the
    // loop was built with the wrong kind of body.
    if (collector != nullptr) {
        internalFailure("a for statement's body received a collector");
    }
    return statement_->executeVoid(frame);
}

StatementNodes::For::For(NodePosition position, NodePtr<IterationLoopNode> loop)
    : StatementNode(std::move(position)), loop_(adopt(base::requirePresent(std::move(loop), "loop"))) {}

// The result can be handed on as it is: a Break has already become Normal, so an enclosing loop
// does not end because of a break meant for this one.
Completion StatementNodes::For::executeVoid(Frame& frame) const { return loop_->run(frame, nullptr); }

CollectionElementNodes::Body::Body(CollectionElementPtr element)
    : element_(adopt(base::requirePresent(std::move(element), "element"))) {}

Completion CollectionElementNodes::Body::execute(Frame& frame, std::vector<RuntimeValues::Value>* collector) const {
    // The counterpart of the check in StatementBody: Repeated always supplies a collector, and the
    // element has nowhere to put its values without one.
    if (collector == nullptr) {
        internalFailure("a repeated element ran without a collector");
    }
    element_->collect(frame, *collector);
    return Completion::Normal;
}

CollectionElementNodes::Repeated::Repeated(NodePtr<IterationLoopNode> loop)
    : loop_(adopt(base::requirePresent(std::move(loop), "loop"))) {}

void CollectionElementNodes::Repeated::collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const {
    // The completion carries no information here, because the body of a repeated element returns
    // Normal after each pass. Values gathered before a failure stay in the caller's collector.
    static_cast<void>(loop_->run(frame, &collector));
}

}  // namespace vesk::truffle
