#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/definition_id.hpp"
#include "truffle/nodes/field_write_node.hpp"
#include "truffle/nodes/frame.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/node.hpp"
#include "truffle/nodes/operand.hpp"
#include "truffle/objects/field_key.hpp"

namespace vesk::truffle::StatementNodes {

class Block final : public StatementNode {
public:
    Block(NodePosition position, std::vector<StatementPtr> statements);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;
    [[nodiscard]] const std::vector<StatementPtr>& statements() const noexcept { return statements_; }

private:
    const std::vector<StatementPtr> statements_;
};

// Evaluates the expression and drops its value.
class ExpressionStatement final : public StatementNode {
public:
    ExpressionStatement(NodePosition position, ExpressionPtr expression);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const ExpressionPtr expression_;
};

class If final : public StatementNode {
public:
    If(NodePosition position, ExpressionPtr condition, StatementPtr thenBody, StatementPtr elseBody);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const ExpressionPtr condition_;
    const StatementPtr thenBody_;
    const StatementPtr elseBody_;
    // What each branch runs, chosen when built: the one statement of a
    // one-statement block, null for an empty block, else the body itself.
    const StatementNode* const thenRun_;
    const StatementNode* const elseRun_;
};

// One pass of a condition loop: false when the condition fails or the body
// breaks.
class ConditionalRepeating final : public Node {
public:
    ConditionalRepeating(ExpressionPtr condition, StatementPtr body);
    [[nodiscard]] const ExpressionNode& condition() const noexcept { return *condition_; }
    [[nodiscard]] const StatementNode& body() const noexcept { return *body_; }

private:
    const ExpressionPtr condition_;
    const StatementPtr body_;
};

// The condition loop: runs passes until the condition fails or the body
// breaks; a return or yield in the body leaves the loop with its completion.
class ConditionalFor final : public StatementNode {
public:
    ConditionalFor(NodePosition position, NodePtr<ConditionalRepeating> repeating);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const NodePtr<ConditionalRepeating> repeating_;
    // What one pass of the body runs, chosen when built: a block's
    // statements, else the body itself.
    const std::vector<const StatementNode*> steps_;
};

class Break final : public StatementNode {
public:
    explicit Break(NodePosition position) : StatementNode(std::move(position)) {}
    [[nodiscard]] Completion executeVoid(Frame&) const override { return Completion::Break; }
};

// Leaves a copy of the value (no value for a bare return) as the frame's
// pending result.
class Return final : public StatementNode {
public:
    Return(NodePosition position, ExpressionPtr value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;
    // The returned expression; null for a bare `return`.
    [[nodiscard]] const ExpressionNode* value() const noexcept { return value_.get(); }

private:
    const ExpressionPtr value_;
    const std::optional<Operand> operand_;
};

class Yield final : public StatementNode {
public:
    Yield(NodePosition position, ExpressionPtr value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const ExpressionPtr value_;
    const Operand operand_;
};

// Raises a VeskThrownException carrying the guest object, not copied.
class Throw final : public StatementNode {
public:
    Throw(NodePosition position, ExpressionPtr exception);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const ExpressionPtr exception_;
};

// One catch clause: catches objects of `type` and of every type derived from it.
class CatchHandler final : public Node {
public:
    CatchHandler(core::DefinitionId type, FrameBinding binding, StatementPtr body);

    [[nodiscard]] bool matches(const RuntimeValues::Value& thrown) const;
    // Binds the object (not copied), runs the body, then empties the catch
    // variable's slot whatever the body did.
    [[nodiscard]] Completion execute(Frame& frame, const RuntimeValues::Value& thrown) const;

private:
    const core::DefinitionId type_;
    const FrameBinding binding_;
    const StatementPtr body_;
};

// Runs the body; thrown values go to the first matching handler; the finally
// block runs on every way out and replaces whatever was in flight when it
// does not complete normally itself.
class Try final : public StatementNode {
public:
    Try(NodePosition position, StatementPtr body, std::vector<NodePtr<CatchHandler>> catches,
        StatementPtr finallyBlock);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    [[nodiscard]] Completion runFinally(Frame& frame) const;
    [[nodiscard]] Completion handle(Frame& frame, const RuntimeValues::Value& thrown) const;

    const StatementPtr body_;
    const std::vector<NodePtr<CatchHandler>> catches_;
    const StatementPtr finallyBlock_;
};

// Writes a copy of the value to the local.
class WriteLocal final : public StatementNode {
public:
    WriteLocal(NodePosition position, FrameBinding binding, ExpressionPtr value);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const FrameBinding binding_;
    const ExpressionPtr value_;
    const Operand operand_;
};

// Assigns a field: the receiver (a guest object), then the value, whose copy
// the field write node stores (a computed value handed over as it is). `fieldIndex` is the field's index
// in its declaring type's layout. With `constructionCopy` the value is the one
// read of a constructor parameter (a TakeLocal): when the construction bound
// the copies it made (ConstructionArguments::handsOver), the value is stored
// as it is, without asking again whether it needs a copy.
class WriteField final : public StatementNode {
public:
    WriteField(NodePosition position, ExpressionPtr receiver, ExpressionPtr value, RuntimeValues::FieldKey field,
               std::size_t fieldIndex, bool constructionCopy = false);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

    [[nodiscard]] const RuntimeValues::FieldKey& field() const noexcept { return field_; }
    [[nodiscard]] std::size_t fieldIndex() const noexcept { return fieldIndex_; }

private:
    const ExpressionPtr receiver_;
    const ExpressionPtr value_;
    const Operand receiverOperand_;
    const Operand valueOperand_;
    const RuntimeValues::FieldKey field_;
    const std::size_t fieldIndex_;
    const bool constructionCopy_;
    const NodePtr<FieldWriteNode> writer_;
};

// An indexed store through an intrinsic: an index (for a list or a map) and
// the stored value. The operation copies what it stores; to one that only
// reads its arguments (ArgumentUse::Read), an argument read in place (a local,
// a literal) is lent rather than copied.
class IntrinsicWrite final : public StatementNode {
public:
    IntrinsicWrite(NodePosition position, IntrinsicOperationPtr operation, ExpressionPtr receiver,
                   std::vector<ExpressionPtr> arguments);
    [[nodiscard]] Completion executeVoid(Frame& frame) const override;

private:
    const IntrinsicOperationPtr operation_;
    const IntrinsicOperation::Function function_;
    const ExpressionPtr receiver_;
    const std::vector<ExpressionPtr> arguments_;
    // The receiver (a map, a list) read in place unless an argument may write a local.
    const Operand receiverOperand_;
    // An argument is read in place only when the operation lends it and no later argument may write a local.
    const std::vector<Operand> argumentOperands_;
};

}  // namespace vesk::truffle::StatementNodes
