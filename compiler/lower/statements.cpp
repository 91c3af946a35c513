/*
 * Lowers the statements of one callable's syntax into core statements and blocks. `block` walks a
 * statement list and hands each statement to `statement`, which switches on the node kind and
 * calls back into `block`, `loopBody` and `expression` for the nested parts. Node indices and
 * local table entries are handed out as the walk goes, so a parent takes its index before its
 * children are lowered, and reordering calls renumbers the output. Core loops have no `continue`
 * here, so `loopBody` rebuilds it from an inner loop, with `loops_` telling nested statements
 * which frame they are in. Constructors get their implied steps from `constructorBody`.
 */
#include <algorithm>

#include "compiler/lower/lowering.hpp"

namespace vesk::compiler::lower::detail {
namespace {

using core::CoreExpression;
using core::CoreStatement;
using core::CoreType;

CoreTypePtr voidType() { return CoreType::Special::make(CoreType::SpecialKind::VOID); }

// Whether a `break` or `continue` (`kind`) below `node` belongs to the loop whose body `node` is: one
// inside a nested loop or lambda belongs to that.
bool leavesLoop(const SyntaxTree& tree, NodeId node, NodeKind kind) {
    // The caller passes the loop's body, not the loop statement: a loop node given as the starting
    // point would stop the search at once and give false.
    const NodeKind current = tree.node(node).kind;
    if (current == kind) {
        return true;
    }
    // A nested loop takes its own `break` and `continue`, and a lambda cannot leave the loop
    // around it, so neither is searched. For `while a { while b { continue } }` the outer body
    // gives false and the inner body gives true.
    if (current == NodeKind::WhileStatement || current == NodeKind::ForStatement || current == NodeKind::Lambda) {
        return false;
    }
    const auto children = tree.children(node);
    // Optional syntax slots, such as a missing `else`, show up as absent children and have no node
    // to look at, so they are skipped before the recursion.
    return std::any_of(children.begin(), children.end(),
                       [&](NodeId child) { return child != absentNode && leavesLoop(tree, child, kind); });
}

// Tells whether a statement is a written parent constructor call: an expression statement whose
// expression is a call with `super` itself as the callee. A call with another kind of callee does
// not count, so `constructorBody` then adds the parent call on its own.
bool isSuperCall(const SyntaxTree& tree, NodeId statement) {
    if (tree.node(statement).kind != NodeKind::ExpressionStatement) {
        return false;
    }
    const NodeId expression = tree.child(statement, 0);
    return tree.node(expression).kind == NodeKind::Call &&
           tree.node(tree.child(expression, slot(NodeKind::Call, "callee"))).kind == NodeKind::Super;
}

}  // namespace

// Gives an `if` without an `else` the else block that the core statement is built with here. It
// takes a node index like a written block, so it has to be made at its place in the numbering,
// after the then block.
core::CoreBlockPtr BodyLowering::emptyBlock(NodeId at) {
    return core::CoreBlock::make({.nodeIndex = number(at), .statements = {}});
}

// The block takes its index before its statements are lowered, which keeps the numbering in
// pre-order. An absent node means there is no body to lower; the failure then carries no node of
// its own, and `guarded` reports it at the node it was given.
core::CoreBlockPtr BodyLowering::block(NodeId node) {
    if (node == absentNode) {
        fail(node, "a callable without a body");
    }
    const std::int32_t index = number(node);
    std::vector<CoreStatementPtr> statements;
    blockStatements(node, statements);
    return core::CoreBlock::make({.nodeIndex = index, .statements = std::move(statements)});
}

// Appends to a list owned by the caller, so that `loopBody` can put the statements of a loop's
// body straight into its inner loop without a block of their own between them.
void BodyLowering::blockStatements(NodeId node, std::vector<CoreStatementPtr>& into) {
    for (const NodeId statement : tree_.children(node)) {
        // `exit` is set just for a wrapped loop that holds a `break` of its own, so other breaks
        // pass through unchanged. The check sits here because it yields two statements where
        // `statement` can return one; breaks nested in `if` or `try` blocks come through here too,
        // since `block` calls this method.
        if (tree_.node(statement).kind == NodeKind::BreakStatement && !loops_.empty() && loops_.back().exit) {
            // The assignment takes its index before its literal, and the `break` lowered below
            // takes the next one, so the pair is numbered in the order it runs.
            const std::int32_t index = number(statement);
            CoreExpressionPtr set = CoreExpression::Literal::make(
                {.nodeIndex = number(statement), .value = core::CoreLiteralValue(true), .type = lowering_.builtin("Boolean")});
            into.push_back(CoreStatement::LocalAssignment::make(
                {.nodeIndex = index, .localIndex = *loops_.back().exit, .value = std::move(set)}));
        }
        // The `break` itself follows the flag. The other way round the assignment would be
        // unreachable, and the test after the inner loop would read false and let the outer loop
        // go on.
        into.push_back(this->statement(statement));
    }
}

// As an example, `while c { if a { continue } if b { break } s }` becomes `while c { $exit =
// false; while true { if a { break } if b { $exit = true; break } s; break } if $exit { break }
// }`. The outer loop keeps its condition or iterator, so a `continue` ends up testing the
// condition again or moving on to the next element.
core::CoreBlockPtr BodyLowering::loopBody(NodeId node) {
    if (!leavesLoop(tree_, node, NodeKind::ContinueStatement)) {
        // An unwrapped loop still pushes a frame, with no exit flag. Without it, a `break` in this
        // loop would find the frame of an enclosing wrapped loop and set that loop's flag, ending
        // both loops.
        loops_.push_back({});
        core::CoreBlockPtr body = block(node);
        loops_.pop_back();
        return body;
    }
    const CoreTypePtr boolean = lowering_.builtin("Boolean");
    // Each call makes a new literal and takes a node index for it, so it must be called at the
    // point where the literal belongs in the numbering.
    const auto literal = [&](bool value) {
        return CoreExpression::Literal::make({.nodeIndex = number(node), .value = core::CoreLiteralValue(value), .type = boolean});
    };
    const std::int32_t index = number(node);
    std::vector<CoreStatementPtr> outer;
    LoopFrame frame{.wrapped = true, .exit = std::nullopt};
    // The flag is needed just when the body has a `break` of this loop. Without one, the inner
    // loop ends through a `continue` or the end of the body, and both mean that the outer loop
    // carries on.
    if (leavesLoop(tree_, node, NodeKind::BreakStatement)) {
        const std::int32_t declaration = number(node);
        CoreExpressionPtr initial = literal(false);
        frame.exit = hidden(boolean, core::CoreLocalKind::VARIABLE, "$exit");
        // The declaration stands in the outer body, ahead of the inner loop, so the flag is set to
        // false at the start of each pass.
        outer.push_back(CoreStatement::LocalDeclaration::make(
            {.nodeIndex = declaration, .localIndex = *frame.exit, .initializer = std::move(initial)}));
    }
    // The indices follow the finished tree, not the order in which the nodes are made. If the
    // outer block gets 10 and there is a flag, the declaration gets 11, its literal 12, the inner
    // loop 13, its `true` 14 and the inner block 15, before the first statement of the body is
    // lowered.
    const std::int32_t loopIndex = number(node);
    CoreExpressionPtr always = literal(true);
    const std::int32_t innerIndex = number(node);
    std::vector<CoreStatementPtr> inner;
    // The frame is pushed as a copy, so `exit` has to be filled in before this line for
    // `blockStatements` to see it. It is popped again before the closing statements are built, as
    // those belong to the outer body.
    loops_.push_back(frame);
    blockStatements(node, inner);
    loops_.pop_back();
    // The inner loop's condition is the constant `true`, so reaching the end of the body has to
    // leave it explicitly; otherwise the body would repeat without the outer loop testing its
    // condition or taking its next element.
    inner.push_back(CoreStatement::BreakStatement::make({.nodeIndex = number(node)}));
    outer.push_back(CoreStatement::ConditionalForStatement::make(
        {.nodeIndex = loopIndex,
         .condition = std::move(always),
         .body = core::CoreBlock::make({.nodeIndex = innerIndex, .statements = std::move(inner)})}));
    // This test is in the outer body, after the inner loop, so its `break` leaves the real loop.
    // It is reached after a `continue` and after the normal end of the body as well, where the
    // flag is still false and the empty else block lets the loop go on.
    if (frame.exit) {
        const std::int32_t ifIndex = number(node);
        CoreExpressionPtr broke = CoreExpression::LocalRead::make({.nodeIndex = number(node), .localIndex = *frame.exit, .type = boolean});
        const std::int32_t thenIndex = number(node);
        std::vector<CoreStatementPtr> leave;
        leave.push_back(CoreStatement::BreakStatement::make({.nodeIndex = number(node)}));
        core::CoreBlockPtr thenBlock = core::CoreBlock::make({.nodeIndex = thenIndex, .statements = std::move(leave)});
        outer.push_back(CoreStatement::IfStatement::make({.nodeIndex = ifIndex,
                                                          .condition = std::move(broke),
                                                          .thenBlock = std::move(thenBlock),
                                                          .elseBlock = emptyBlock(node)}));
    }
    return core::CoreBlock::make({.nodeIndex = index, .statements = std::move(outer)});
}

// `value` is numbered twice, first for the return statement made around it and then by
// `expression` for the expression itself. One syntax node can stand behind several core nodes in
// this way.
core::CoreBlockPtr BodyLowering::valueBody(NodeId block, NodeId value) {
    const std::int32_t index = number(block);
    const std::int32_t returnIndex = number(value);
    CoreExpressionPtr result = expression(value);
    return core::CoreBlock::make(
        {.nodeIndex = index,
         .statements = {CoreStatement::ReturnStatement::make({.nodeIndex = returnIndex, .value = std::move(result)})}});
}

// A `callable` of -1 means the implicit constructor, which has one parameter for each field of the
// type. The steps must stay in this order: defaults, parent constructor, fields, written
// statements. Each step may depend on what the ones before it have stored.
core::CoreBlockPtr BodyLowering::constructorBody(std::int32_t declaration, std::int32_t callable, NodeId blockNode) {
    const TypeDeclaration& type = lowering_.type(declaration);
    // Nodes that have no syntax of their own are numbered at the constructor's block or, for the
    // implicit constructor, at the type's declaration, so that they still have a source position.
    const NodeId at = blockNode != absentNode ? blockNode : type.node;
    const std::int32_t index = number(at);
    std::vector<CoreStatementPtr> statements;
    // Passes the type parameters in scope on unchanged, each as a reference to itself by index, so
    // a default or initializer callable sees the same type arguments as the constructor that calls
    // it.
    const auto reifiedArguments = [&] {
        std::vector<CoreTypePtr> parameters;
        for (const core::CoreTypeParameter& parameter : scopeTypeParameters) {
            parameters.push_back(CoreType::Parameter::make(parameter.index(), core::CoreNullability::NON_NULL));
        }
        return runtimeTypes(parameters);
    };
    const CoreTypePtr boolean = lowering_.builtin("Boolean");
    // A default-value callable takes `this` and the parameters before its own.
    const auto defaultValue = [&](std::size_t parameter, const CoreTypePtr& resultType) {
        const std::int32_t callIndex = number(at);
        std::vector<core::CoreArgument> arguments;
        arguments.emplace_back(core::CoreArgument::Fields{.value = thisValue(at), .parameterIndex = 0});
        // The argument positions are shifted by one because `this` takes position 0. For the
        // default of parameter 2, parameter 0 is passed at position 1 and parameter 1 at position
        // 2; parameter 2 and later ones are not passed.
        for (std::size_t i = 0; i < parameter; ++i) {
            const core::CoreCallableParameter& before = parameters_[i];
            arguments.emplace_back(core::CoreArgument::Fields{
                .value = CoreExpression::LocalRead::make(
                    {.nodeIndex = number(at), .localIndex = before.localIndex(), .type = before.type()}),
                .parameterIndex = static_cast<std::int32_t>(i + 1)});
        }
        return CoreExpression::Call::make({.nodeIndex = callIndex,
                                           .target = refer(callIndex, lowering_.defaultLink(declaration, callable, parameter)),
                                           .receiver = std::nullopt,
                                           .arguments = std::move(arguments),
                                           .reifiedArguments = reifiedArguments(),
                                           .receiverTypeArguments = {},
                                           .virtual_ = false,
                                           .nullSafe = false,
                                           .type = resultType});
    };
    // Builds the test of whether the caller passed this parameter. It is a question about the
    // call, not about the value held in the parameter's local.
    const auto provided = [&](std::size_t parameter) {
        return CoreExpression::ParameterProvided::make(
            {.nodeIndex = number(at), .parameterIndex = static_cast<std::int32_t>(parameter)});
    };
    // `value` is a callback and not a finished expression because making it takes node indices. It
    // has to run after the assignment and its receiver have theirs, or the numbering would no
    // longer be in pre-order.
    const auto fieldAssignment = [&](std::size_t field, const std::function<CoreExpressionPtr()>& value) {
        const std::int32_t assignmentIndex = number(at);
        CoreExpressionPtr receiver = thisValue(at);
        CoreExpressionPtr stored = value();
        return CoreStatement::FieldAssignment::make(
            {.nodeIndex = assignmentIndex,
             .receiver = std::move(receiver),
             .field = lowering_.fieldReference(declaration, static_cast<std::int32_t>(field)),
             .value = std::move(stored)});
    };
    // Parameters left out take their defaults first: everything after may read them.
    if (callable >= 0) {
        // Goes through the parameters in declared order, so when the default of parameter k is
        // computed, the earlier parameters passed to it already hold their final values.
        // `parameters_` and `info().parameters` must list the same parameters in the same order,
        // as both are read with k.
        for (std::size_t k = 0; k < info().parameters.size(); ++k) {
            if (!info().parameters[k].hasDefault) {
                continue;
            }
            // Builds `if not provided(k) { parameter = default(this, earlier parameters) }` with
            // an empty else block. A parameter that was passed keeps its value, and its default
            // callable is not run.
            const std::int32_t ifIndex = number(at);
            const std::int32_t notIndex = number(at);
            CoreExpressionPtr test = provided(k);
            CoreExpressionPtr condition = CoreExpression::Unary::make(
                {.nodeIndex = notIndex, .operator_ = core::CoreUnaryOperator::NOT, .operand = std::move(test), .type = boolean});
            const std::int32_t thenIndex = number(at);
            const std::int32_t assignIndex = number(at);
            CoreExpressionPtr value = defaultValue(k, parameters_[k].type());
            // The default is written into the parameter's own local, so field initialization and
            // the body read one local whether or not the argument was passed.
            auto assign = CoreStatement::LocalAssignment::make(
                {.nodeIndex = assignIndex, .localIndex = parameters_[k].localIndex(), .value = std::move(value)});
            auto thenBlock = core::CoreBlock::make({.nodeIndex = thenIndex, .statements = {std::move(assign)}});
            auto elseBlock = emptyBlock(at);
            statements.push_back(CoreStatement::IfStatement::make({.nodeIndex = ifIndex,
                                                                   .condition = std::move(condition),
                                                                   .thenBlock = std::move(thenBlock),
                                                                   .elseBlock = std::move(elseBlock)}));
        }
    }
    // The parent's constructor: the written `super(...)`, else one that takes no arguments.
    const auto written = blockNode != absentNode ? tree_.children(blockNode) : std::span<const NodeId>();
    // Counts the written statements already used up by the parent call. It is 1 after a leading
    // `super(...)`, so that the loop at the end does not lower that call a second time.
    std::size_t skip = 0;
    // Just the first statement is looked at. A `super(...)` found there is lowered in place here,
    // which puts it ahead of the field initializers although it is written in the body.
    if (!written.empty() && isSuperCall(tree_, written.front())) {
        statements.push_back(statement(written.front()));
        skip = 1;
    } else if (const std::int32_t parent = lowering_.declarationOf(type.parent); parent >= 0) {
        const TypeDeclaration& parentType = lowering_.type(parent);
        // -2 means that nothing fits yet, -1 stands for the parent's implicit constructor, and 0
        // or more is the index of a declared one. The first two must stay distinct, because -1 is
        // a valid choice that `constructorLink` accepts.
        std::int32_t chosen = -2;
        // A parent without declared constructors has the implicit one, whose parameters are its
        // fields. It can be called with no arguments if each field has an initializer, which also
        // holds for a parent with no fields.
        if (parentType.constructors.empty()) {
            bool allDefaulted = true;
            for (const check::FieldInfo& field : parentType.fields) {
                allDefaulted = allDefaulted && field.hasInitializer;
            }
            chosen = allDefaulted ? -1 : -2;
        }
        for (const std::int32_t constructor : parentType.constructors) {
            bool allDefaulted = true;
            for (const check::ParameterInfo& parameter : lowering_.callable(constructor).parameters) {
                allDefaulted = allDefaulted && parameter.hasDefault;
            }
            // The first constructor that fits wins, in declared order. With parameter lists `(a)`,
            // `(b = 1)` and `()`, the second is chosen: the first has a parameter without a
            // default, and the third is not taken once `chosen` is set. An empty list fits at
            // once.
            if (allDefaulted && chosen == -2) {
                chosen = constructor;
            }
        }
        if (chosen == -2) {
            fail(at, "'" + parentType.name + "' has no constructor that takes no arguments");
        }
        const std::int32_t statementIndex = number(at);
        const std::int32_t callIndex = number(at);
        CoreExpressionPtr receiver = thisValue(at);
        std::vector<CoreTypePtr> parentArguments;
        // The parent's type arguments are taken from the parent type as this declaration names it,
        // so they may mention this type's own parameters. A parent that is not a declared type
        // leaves the list empty.
        if (type.parent->is<CoreType::Declared>()) {
            parentArguments = type.parent->as<CoreType::Declared>().arguments();
        }
        // No arguments are passed, even if the chosen constructor has parameters. Its own body
        // finds them not provided and fills in the defaults or field initializers.
        auto call = CoreExpression::Call::make({.nodeIndex = callIndex,
                                                .target = refer(callIndex, lowering_.constructorLink(parent, chosen)),
                                                .receiver = std::move(receiver),
                                                .arguments = {},
                                                .reifiedArguments = {},
                                                .receiverTypeArguments = runtimeTypes(parentArguments),
                                                .virtual_ = false,
                                                .nullSafe = false,
                                                .type = voidType()});
        statements.push_back(CoreStatement::ExpressionStatement::make({.nodeIndex = statementIndex, .expression = std::move(call)}));
    }
    // Field initializers run before the constructor's own statements; the
    // implicit constructor stores its arguments, or the initializers of the
    // fields left out.
    const auto initializer = [&](std::size_t field) {
        const std::int32_t callIndex = number(at);
        std::vector<core::CoreArgument> arguments;
        arguments.emplace_back(core::CoreArgument::Fields{.value = thisValue(at), .parameterIndex = 0});
        return CoreExpression::Call::make({.nodeIndex = callIndex,
                                           .target = refer(callIndex, lowering_.defaultLink(declaration, -1, field)),
                                           .receiver = std::nullopt,
                                           .arguments = std::move(arguments),
                                           .reifiedArguments = reifiedArguments(),
                                           .receiverTypeArguments = {},
                                           .virtual_ = false,
                                           .nullSafe = false,
                                           .type = type.fields[field].type});
    };
    // Fields are stored in declared order, so an initializer that reads an earlier field through
    // `this` finds it already set.
    for (std::size_t i = 0; i < type.fields.size(); ++i) {
        const check::FieldInfo& field = type.fields[i];
        // A declared constructor stores just the fields that have an initializer. The others are
        // left to its own statements, and its parameters have no fixed link to the fields.
        if (callable >= 0) {
            if (field.hasInitializer) {
                statements.push_back(fieldAssignment(i, [&] { return initializer(i); }));
            }
            continue;
        }
        // In the implicit constructor parameter i belongs to field i, so both lists must have the
        // same order.
        const core::CoreCallableParameter& parameter = parameters_[i];
        const auto argument = [&] {
            return CoreExpression::LocalRead::make(
                {.nodeIndex = number(at), .localIndex = parameter.localIndex(), .type = parameter.type()});
        };
        // Without an initializer there is nothing to fall back on, so the argument is stored with
        // no test for whether it was passed.
        if (!field.hasInitializer) {
            statements.push_back(fieldAssignment(i, argument));
            continue;
        }
        // Builds `if provided(i) { this.field = argument } else { this.field = initializer(this)
        // }`. One branch runs, so the initializer and its side effects are skipped when the caller
        // gives a value.
        const std::int32_t ifIndex = number(at);
        CoreExpressionPtr condition = provided(i);
        const std::int32_t thenIndex = number(at);
        auto store = fieldAssignment(i, argument);
        auto thenBlock = core::CoreBlock::make({.nodeIndex = thenIndex, .statements = {std::move(store)}});
        const std::int32_t elseIndex = number(at);
        auto fallback = fieldAssignment(i, [&] { return initializer(i); });
        auto elseBlock = core::CoreBlock::make({.nodeIndex = elseIndex, .statements = {std::move(fallback)}});
        statements.push_back(CoreStatement::IfStatement::make({.nodeIndex = ifIndex,
                                                               .condition = std::move(condition),
                                                               .thenBlock = std::move(thenBlock),
                                                               .elseBlock = std::move(elseBlock)}));
    }
    // With `skip` at 1 this starts after the written `super(...)`. For the implicit constructor
    // `written` is empty and nothing is added.
    for (std::size_t i = skip; i < written.size(); ++i) {
        statements.push_back(statement(written[i]));
    }
    return core::CoreBlock::make({.nodeIndex = index, .statements = std::move(statements)});
}

// Each case takes the statement's index first and lowers the parts afterwards, in the order in
// which they run. A kind with no case here ends in a failure that names it.
CoreStatementPtr BodyLowering::statement(NodeId node) {
    switch (tree_.node(node).kind) {
        case NodeKind::LocalDecl: {
            const std::int32_t index = number(node);
            CoreExpressionPtr initializer = expression(tree_.child(node, slot(NodeKind::LocalDecl, "initializer")));
            // The variable is declared after its initializer has been lowered, so locals that the
            // initializer needs come before it in the local table.
            const std::int32_t local = declare(node);
            return CoreStatement::LocalDeclaration::make(
                {.nodeIndex = index, .localIndex = local, .initializer = std::move(initializer)});
        }
        case NodeKind::Assignment: return assignment(node);
        case NodeKind::ExpressionStatement: {
            const std::int32_t index = number(node);
            return CoreStatement::ExpressionStatement::make({.nodeIndex = index, .expression = expression(tree_.child(node, 0))});
        }
        case NodeKind::IfStatement: return ifStatement(node);
        case NodeKind::WhileStatement: {
            const std::int32_t index = number(node);
            CoreExpressionPtr condition = expression(tree_.child(node, slot(NodeKind::WhileStatement, "condition")));
            // The condition is lowered before `loopBody` pushes a frame, so it belongs to the code
            // around the loop and not to the body.
            core::CoreBlockPtr body = loopBody(tree_.child(node, slot(NodeKind::WhileStatement, "body")));
            return CoreStatement::ConditionalForStatement::make(
                {.nodeIndex = index, .condition = std::move(condition), .body = std::move(body)});
        }
        case NodeKind::ForStatement: return forStatement(node);
        // In a wrapped body both leave the inner loop; a `break` has set the exit flag first.
        case NodeKind::BreakStatement:
        // A `continue` may become a `break` because `loopBody` wraps each body that holds one, so
        // the loop being left is the inner one. In an unwrapped body a `break` leaves the loop
        // itself.
        case NodeKind::ContinueStatement: return CoreStatement::BreakStatement::make({.nodeIndex = number(node)});
        case NodeKind::ReturnStatement: {
            const std::int32_t index = number(node);
            const NodeId value = tree_.child(node, slot(NodeKind::ReturnStatement, "value"));
            std::optional<CoreExpressionPtr> result;
            // A `return` without a value keeps an empty optional, which differs from returning an
            // expression that gives null.
            if (value != absentNode) {
                result = expression(value);
            }
            return CoreStatement::ReturnStatement::make({.nodeIndex = index, .value = std::move(result)});
        }
        case NodeKind::ThrowStatement: {
            const std::int32_t index = number(node);
            return CoreStatement::ThrowStatement::make(
                {.nodeIndex = index, .exception = expression(tree_.child(node, slot(NodeKind::ThrowStatement, "value")))});
        }
        case NodeKind::YieldStatement: {
            const std::int32_t index = number(node);
            return CoreStatement::YieldStatement::make(
                {.nodeIndex = index, .value = expression(tree_.child(node, slot(NodeKind::YieldStatement, "value")))});
        }
        case NodeKind::TryStatement: return tryStatement(node);
        default: fail(node, "a statement of kind " + std::string(name(tree_.node(node).kind)));
    }
}

CoreStatementPtr BodyLowering::ifStatement(NodeId node) {
    const std::int32_t index = number(node);
    CoreExpressionPtr condition = expression(tree_.child(node, slot(NodeKind::IfStatement, "condition")));
    core::CoreBlockPtr thenBlock = block(tree_.child(node, slot(NodeKind::IfStatement, "then")));
    const NodeId otherwise = tree_.child(node, slot(NodeKind::IfStatement, "else"));
    core::CoreBlockPtr elseBlock;
    // `else` has three forms: missing, which becomes an empty block; another `if`; or a block of
    // its own. In each case the else block is numbered after the whole then block.
    if (otherwise == absentNode) {
        elseBlock = emptyBlock(node);
    } else if (tree_.node(otherwise).kind == NodeKind::IfStatement) {
        // `else if`: a block holding the nested statement.
        const std::int32_t elseIndex = number(otherwise);
        // The nested `if` is numbered twice, once for the block made here and once by the
        // recursive call. `if a {} else if b {}` becomes `if a {} else { if b {} else {} }`, and a
        // longer chain nests one level deeper for each link.
        elseBlock = core::CoreBlock::make({.nodeIndex = elseIndex, .statements = {ifStatement(otherwise)}});
    } else {
        elseBlock = block(otherwise);
    }
    return CoreStatement::IfStatement::make({.nodeIndex = index,
                                             .condition = std::move(condition),
                                             .thenBlock = std::move(thenBlock),
                                             .elseBlock = std::move(elseBlock)});
}

// Chooses how a `for` loop steps through its iterable. A built-in type brings an intrinsic with
// it; other types go through the interface methods `iterator`, `hasNext` and `next`. The failures
// here have no node at hand, so `guarded` reports them at its own node.
core::CoreIterationPtr BodyLowering::iteration(const Resolution& how) const {
    if (how.kind != TargetKind::Iteration) {
        fail(absentNode, "a loop without its iteration");
    }
    if (!how.builtinType.empty()) {
        if (!how.intrinsic) {
            fail(absentNode, "a built-in iteration without its iterator");
        }
        return core::CoreIteration::Builtin::make({.intrinsic = *how.intrinsic});
    }
    return core::CoreIteration::Interface::make(
        {.iteratorRequirement = lowering_.protocolRequirement("Iterable", "iterator"),
         .hasNextRequirement = lowering_.protocolRequirement("Iterator", "hasNext"),
         .nextRequirement = lowering_.protocolRequirement("Iterator", "next")});
}

CoreStatementPtr BodyLowering::forStatement(NodeId node) {
    const std::int32_t index = number(node);
    const core::CoreIterationPtr how = iteration(resolution(node));
    // The iterable is lowered before the loop's locals are declared. The table therefore holds the
    // locals of the iterable first, then `$iterator`, the loop variable, the index if there is
    // one, and last those of the body.
    CoreExpressionPtr iterable = expression(tree_.child(node, slot(NodeKind::ForStatement, "iterable")));
    const std::int32_t iterator =
        hidden(core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC), core::CoreLocalKind::ITERATOR, "$iterator");
    const std::int32_t variable = declare(tree_.child(node, slot(NodeKind::ForStatement, "variable")));
    std::optional<std::int32_t> position;
    // The index variable is optional in the syntax; when it is left out no local is made for it,
    // and the statement carries an empty optional.
    if (const NodeId indexNode = tree_.child(node, slot(NodeKind::ForStatement, "index")); indexNode != absentNode) {
        position = declare(indexNode);
    }
    core::CoreBlockPtr body = loopBody(tree_.child(node, slot(NodeKind::ForStatement, "body")));
    return CoreStatement::ForStatement::make({.nodeIndex = index,
                                              .iteratorLocal = iterator,
                                              .variableLocal = variable,
                                              .indexLocal = position,
                                              .iterable = std::move(iterable),
                                              .body = std::move(body),
                                              .iteration = how});
}

CoreStatementPtr BodyLowering::tryStatement(NodeId node) {
    const std::int32_t index = number(node);
    core::CoreBlockPtr body = block(tree_.child(node, slot(NodeKind::TryStatement, "body")));
    std::vector<core::CoreCatchClause> catches;
    for (const NodeId clause : tree_.children(tree_.child(node, slot(NodeKind::TryStatement, "catches")))) {
        // The caught exception's local has to be declared before the handler is lowered, because
        // reads in the handler look it up through `localOf`. The clause node itself stands for
        // that variable.
        const std::int32_t local = declare(clause);
        // The type to catch comes from the checker's local table: `results_.locals` maps the
        // clause to its checker local, whose number is not the same as the core local just
        // declared.
        const CoreTypePtr caught = info().locals[static_cast<std::size_t>(results_.locals.at(clause))].type;
        core::CoreBlockPtr handler = block(tree_.child(clause, slot(NodeKind::CatchClause, "body")));
        // Clauses are appended in written order, which must be kept where a later clause catches a
        // wider type than an earlier one.
        catches.emplace_back(core::CoreCatchClause::Fields{.type = caught, .localIndex = local, .body = std::move(handler)});
    }
    std::optional<core::CoreBlockPtr> finallyBlock;
    if (const NodeId finallyNode = tree_.child(node, slot(NodeKind::TryStatement, "finally")); finallyNode != absentNode) {
        finallyBlock = block(finallyNode);
    }
    return CoreStatement::TryStatement::make(
        {.nodeIndex = index, .body = std::move(body), .catches = std::move(catches), .finallyBlock = std::move(finallyBlock)});
}

// The kind of write depends on what the checker resolved the target to, not on how the target
// looks: a bare name may be a local, a field or a property. Where there is a receiver, it is
// lowered before the value, so its side effects come first.
CoreStatementPtr BodyLowering::assignment(NodeId node) {
    const std::int32_t index = number(node);
    const NodeId target = tree_.child(node, slot(NodeKind::Assignment, "target"));
    const NodeId valueNode = tree_.child(node, slot(NodeKind::Assignment, "value"));
    const Resolution& how = resolution(target);
    const Node& targetNode = tree_.node(target);
    // The receiver of a member target: `this` when implicit.
    const auto receiver = [&]() -> CoreExpressionPtr {
        if (targetNode.kind == NodeKind::Member) {
            return expression(tree_.child(target, slot(NodeKind::Member, "receiver")));
        }
        return thisValue(target);
    };
    switch (how.kind) {
        case TargetKind::Local:
            // An indexed target that resolved to a local is not a plain write to that local, so it
            // goes to the failure at the end of the method.
            if (targetNode.kind == NodeKind::Index) {
                break;
            }
            return CoreStatement::LocalAssignment::make(
                {.nodeIndex = index, .localIndex = localOf(how.index), .value = expression(valueNode)});
        case TargetKind::Field: {
            CoreExpressionPtr object = receiver();
            CoreExpressionPtr value = expression(valueNode);
            return CoreStatement::FieldAssignment::make({.nodeIndex = index,
                                                         .receiver = std::move(object),
                                                         .field = lowering_.fieldReference(how.declaration, how.index),
                                                         .value = std::move(value)});
        }
        case TargetKind::Property: {
            // The property is found either through the type that declares it or through the
            // extension of the resolved callable. With neither there is no way to reach its
            // setter.
            if (how.declaration < 0 && how.callable < 0) {
                fail(target, "an extension property assigned through a member");
            }
            const check::PropertyInfo& property =
                how.declaration >= 0
                    ? lowering_.type(how.declaration).properties[static_cast<std::size_t>(how.index)]
                    : lowering_.program().extensions[static_cast<std::size_t>(lowering_.callable(how.callable).extension)]
                          .properties[static_cast<std::size_t>(how.index)];
            // Assigning a property becomes an expression statement around a setter call. The
            // statement is numbered at the assignment and the call at the target, ahead of the
            // receiver and the value.
            const std::int32_t callIndex = number(target);
            // The type arguments for the setter are worked out from the receiver's type. A written
            // receiver has a checked type; an implicit one has no syntax node, so the type is read
            // from the local that holds `this`.
            const CoreTypePtr receiverType =
                targetNode.kind == NodeKind::Member ? typeOf(tree_.child(target, slot(NodeKind::Member, "receiver")))
                                                    : locals_[static_cast<std::size_t>(*thisLocal_)].type();
            CoreExpressionPtr object = receiver();
            CoreExpressionPtr value = expression(valueNode);
            const CallableInfo& setter = lowering_.callable(property.setter);
            CoreExpressionPtr call;
            // A setter with an owner is a method of a type: the object goes in as the receiver,
            // the value is parameter 0, and the owner's type arguments travel with the receiver.
            if (setter.owner >= 0) {
                call = CoreExpression::Call::make(
                    {.nodeIndex = callIndex,
                     .target = refer(callIndex, lowering_.callableLink(property.setter)),
                     .receiver = std::move(object),
                     .arguments = {core::CoreArgument(core::CoreArgument::Fields{.value = std::move(value), .parameterIndex = 0})},
                     .reifiedArguments = {},
                     .receiverTypeArguments = ownerArguments(receiverType, setter.owner),
                     .virtual_ = false,
                     .nullSafe = false,
                     .type = core::CoreType::Special::make(core::CoreType::SpecialKind::VOID)});
            } else {
                // An extension setter takes the extended value as its first parameter.
                std::vector<core::CoreArgument> arguments;
                arguments.emplace_back(core::CoreArgument::Fields{.value = std::move(object), .parameterIndex = 0});
                arguments.emplace_back(core::CoreArgument::Fields{.value = std::move(value), .parameterIndex = 1});
                // There is no receiver in this form, so the extension's type arguments go in as
                // reified arguments. The third argument of `extensionArguments` is empty because a
                // setter has no type arguments of its own.
                call = CoreExpression::Call::make({.nodeIndex = callIndex,
                                                   .target = refer(callIndex, lowering_.callableLink(property.setter)),
                                                   .receiver = std::nullopt,
                                                   .arguments = std::move(arguments),
                                                   .reifiedArguments = extensionArguments(receiverType, setter.extension, {}),
                                                   .receiverTypeArguments = {},
                                                   .virtual_ = false,
                                                   .nullSafe = false,
                                                   .type = core::CoreType::Special::make(core::CoreType::SpecialKind::VOID)});
            }
            return CoreStatement::ExpressionStatement::make({.nodeIndex = index, .expression = std::move(call)});
        }
        case TargetKind::BuiltinMember: {
            const auto* definition = abi::BuiltinContracts::instance().type(how.builtinType);
            const auto& member = definition->members()[static_cast<std::size_t>(how.index)];
            // Tested before the receiver and the value are lowered. A built-in member can be
            // written just when its contract names an intrinsic for it; one without it is rejected
            // here.
            if (!member.writeIntrinsic()) {
                fail(target, "'" + member.symbol().name() + "' has no write operation");
            }
            CoreExpressionPtr object = receiver();
            CoreExpressionPtr value = expression(valueNode);
            return CoreStatement::IntrinsicAssignment::make({.nodeIndex = index,
                                                             .intrinsic = *member.writeIntrinsic(),
                                                             .receiver = std::move(object),
                                                             .index = std::nullopt,
                                                             .value = std::move(value)});
        }
        case TargetKind::Index: {
            // Whether an element can be written was settled with the resolution, which carries a
            // separate intrinsic for writing.
            if (!how.writeIntrinsic) {
                fail(target, "an element that cannot be written");
            }
            // Receiver, index and value are lowered in this order, which is also their order in
            // the numbering: in `a()[b()] = c()` the calls are numbered `a`, `b`, `c`. The same
            // core statement serves built-in members, which leave the index empty.
            CoreExpressionPtr object = expression(tree_.child(target, slot(NodeKind::Index, "receiver")));
            CoreExpressionPtr position = expression(tree_.child(target, slot(NodeKind::Index, "index")));
            CoreExpressionPtr value = expression(valueNode);
            return CoreStatement::IntrinsicAssignment::make({.nodeIndex = index,
                                                             .intrinsic = *how.writeIntrinsic,
                                                             .receiver = std::move(object),
                                                             .index = std::move(position),
                                                             .value = std::move(value)});
        }
        default: break;
    }
    // Reached for resolution kinds without a case above and for the indexed local that left the
    // switch early.
    fail(target, "an assignment to this target");
}

}  // namespace vesk::compiler::lower::detail
