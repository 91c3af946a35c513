#pragma once

#include <optional>
#include <vector>

#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/method_dispatch.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/value_nodes.hpp"

namespace vesk::truffle {

class IterationLoopNode;

// Makes an iterator from the iterable value of a loop.
class IteratorFactoryNode : public Node {
public:
    [[nodiscard]] virtual RuntimeValues::Value create(Frame& frame, const RuntimeValues::Value& iterable,
                                                      const IterationLoopNode& loop) const = 0;
};

// Steps an iterator.
class IteratorCursorNode : public Node {
public:
    [[nodiscard]] virtual bool hasNext(Frame& frame, const RuntimeValues::Value& iterator,
                                       const IterationLoopNode& loop) const = 0;
    [[nodiscard]] virtual RuntimeValues::Value next(Frame& frame, const RuntimeValues::Value& iterator,
                                                    const IterationLoopNode& loop) const = 0;
};

namespace StatementNodes {

// Iterators of built-in containers: the container's iterator intrinsic.
class BuiltinIteratorFactory final : public IteratorFactoryNode {
public:
    explicit BuiltinIteratorFactory(IntrinsicOperationPtr operation);
    [[nodiscard]] RuntimeValues::Value create(Frame& frame, const RuntimeValues::Value& iterable,
                                              const IterationLoopNode& loop) const override;

private:
    const IntrinsicOperationPtr operation_;
};

// Steps a built-in iterator through the ITERATOR_HAS_NEXT and ITERATOR_NEXT operations.
class BuiltinIteratorCursor final : public IteratorCursorNode {
public:
    BuiltinIteratorCursor(IntrinsicOperationPtr hasNext, IntrinsicOperationPtr next);
    [[nodiscard]] bool hasNext(Frame& frame, const RuntimeValues::Value& iterator,
                               const IterationLoopNode& loop) const override;
    [[nodiscard]] RuntimeValues::Value next(Frame& frame, const RuntimeValues::Value& iterator,
                                            const IterationLoopNode& loop) const override;

private:
    const IntrinsicOperationPtr hasNext_;
    const IntrinsicOperationPtr next_;
};

// Iterators of values that implement the standard Iterable interface: the
// `iterator` requirement, dispatched on the iterable (through the builtin
// table for a builtin container typed as the interface).
class InterfaceIteratorFactory final : public IteratorFactoryNode {
public:
    explicit InterfaceIteratorFactory(NodePtr<MethodDispatchNode> dispatch);
    [[nodiscard]] RuntimeValues::Value create(Frame& frame, const RuntimeValues::Value& iterable,
                                              const IterationLoopNode& loop) const override;

private:
    const NodePtr<MethodDispatchNode> dispatch_;
};

// Steps such an iterator through the `hasNext` and `next` requirements of
// the standard Iterator interface, dispatched on the iterator.
class InterfaceIteratorCursor final : public IteratorCursorNode {
public:
    InterfaceIteratorCursor(NodePtr<MethodDispatchNode> hasNext, NodePtr<MethodDispatchNode> next);
    [[nodiscard]] bool hasNext(Frame& frame, const RuntimeValues::Value& iterator,
                               const IterationLoopNode& loop) const override;
    [[nodiscard]] RuntimeValues::Value next(Frame& frame, const RuntimeValues::Value& iterator,
                                            const IterationLoopNode& loop) const override;

private:
    const NodePtr<MethodDispatchNode> hasNext_;
    const NodePtr<MethodDispatchNode> next_;
};

}  // namespace StatementNodes

// What one pass of an iteration loop runs: a statement (a for loop) or a
// collection element (a repeated element, given the collector).
class IterationBody : public Node {
public:
    [[nodiscard]] virtual Completion execute(Frame& frame, std::vector<RuntimeValues::Value>* collector) const = 0;
};

// The loop over an iterable: makes the iterator, then per element writes a
// copy of it to the loop variable (and the index, when declared) and runs the
// body, until the iterator is exhausted or the body breaks. The loop's
// iterator lives in its hidden local for the run of the loop (and the index
// in the activation of the loop itself); both locals are empty again after
// the loop, whatever ended it. A return or yield in the body ends the loop
// with that completion.
class IterationLoopNode final : public Node {
public:
    struct Bindings {
        FrameBinding iterator;
        FrameBinding variable;
        std::optional<FrameBinding> index;
    };

    IterationLoopNode(Bindings bindings, ExpressionPtr iterable, NodePtr<IteratorFactoryNode> factory,
                      NodePtr<IteratorCursorNode> cursor, NodePtr<IterationBody> body);

    // `collector` is null for a for statement.
    [[nodiscard]] Completion run(Frame& frame, std::vector<RuntimeValues::Value>* collector) const;

private:
    [[nodiscard]] Completion passes(Frame& frame, std::vector<RuntimeValues::Value>* collector) const;
    [[nodiscard]] RuntimeValues::Value nextElement(Frame& frame, const RuntimeValues::Value& iterator) const;

    const Bindings bindings_;
    const ExpressionPtr iterable_;
    const NodePtr<IteratorFactoryNode> factory_;
    const NodePtr<IteratorCursorNode> cursor_;
    const NodePtr<IterationBody> body_;
};

namespace StatementNodes {

class StatementBody final : public IterationBody {
public:
    explicit StatementBody(StatementPtr statement);
    [[nodiscard]] Completion execute(Frame& frame, std::vector<RuntimeValues::Value>* collector) const override;

private:
    const StatementPtr statement_;
};

class For final : public StatementNode {
public:
    For(NodePosition position, NodePtr<IterationLoopNode> loop);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const NodePtr<IterationLoopNode> loop_;
};

}  // namespace StatementNodes

namespace CollectionElementNodes {

// The body of a repeated element: lets the element collect once per pass.
class Body final : public IterationBody {
public:
    explicit Body(CollectionElementPtr element);
    [[nodiscard]] Completion execute(Frame& frame, std::vector<RuntimeValues::Value>* collector) const override;

private:
    const CollectionElementPtr element_;
};

// Adds the values of every pass of its loop.
class Repeated final : public CollectionElementNode {
public:
    explicit Repeated(NodePtr<IterationLoopNode> loop);
    void collect(Frame& frame, std::vector<RuntimeValues::Value>& collector) const override;

private:
    const NodePtr<IterationLoopNode> loop_;
};

}  // namespace CollectionElementNodes
}  // namespace vesk::truffle
