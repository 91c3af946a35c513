/*
 * Checks the bodies of callables statement by statement: it types values, declares locals and
 * reports errors. checkCallableBody builds a Body and hands its block to checkBlock, which calls
 * checkStatement for each statement and is called back for nested blocks. The Body carries the
 * state they share: the locals in scope, the locals known to be non-null, and the stacks of open
 * loops, lambdas and switches. checkSwitch types the patterns of a switch and asks covers whether
 * its cases leave a value out, and keeps a positive answer in coveringSwitches. terminates reads
 * that answer, so a block must be checked before it is asked whether control can run past its end.
 */
#include <algorithm>
#include <unordered_set>
#include <utility>

#include "compiler/check/checker_internal.hpp"
#include "compiler/diagnostics/suggestion.hpp"

namespace vesk::compiler::check::detail {
// Enters a local in two lists with different lifetimes. The callable's own list only grows here,
// so an index stays valid after the scope ends; `body.locals` is the list of names in scope, which
// callers truncate. Two sibling blocks that each declare `x` therefore get two indices, and
// neither shadows the other.
std::int32_t Checker::declareLocal(Body& body, NodeId node, std::string name, CoreTypePtr type, bool mutable_) {
    // `_` may be declared repeatedly. Any other name already in scope is reported, yet the local
    // is declared all the same, so that the statements after it can still be checked.
    if (name != "_" && body.locals.find(name) != nullptr) {
        report(body.file, node, DiagnosticCode::ShadowedLocal, "'" + name + "' is already a local of this function");
    }
    auto& locals = program_.callables[static_cast<std::size_t>(body.callable)].locals;
    const auto index = static_cast<std::int32_t>(locals.size());
    // The name is copied here because the push below moves it away; swapping the two lines would
    // store an empty or unspecified name.
    locals.push_back({name, std::move(type), mutable_, node});
    // The number of open lambdas is kept with the name, which tells at what lambda depth the local
    // was declared.
    body.locals.push({std::move(name), index, body.lambdas.size()});
    program_.files[body.file].locals[node] = index;
    return index;
}

// The size is read again on each round, so a callable appended while a body is being checked would
// get its turn too.
void Checker::checkBodies() {
    for (std::size_t index = 0; index < program_.callables.size(); ++index) {
        checkCallableBody(static_cast<std::int32_t>(index));
    }
}

// Sets up the scope of one callable (type scope, `this`, parameters), then checks either its
// initializer or its block. Constants and field initializers have no block and return from inside
// the switch, so the checks after it concern only callables written with a block or lacking one.
void Checker::checkCallableBody(std::int32_t index) {
    // A copy, not a reference: it stays valid if `program_.callables` grows while the body is
    // checked.
    const CallableInfo info = program_.callables[static_cast<std::size_t>(index)];
    if (abandoned_[info.file]) {
        return;
    }
    const SyntaxTree& syntax = tree(info.file);
    Body body;
    body.file = info.file;
    body.callable = index;
    body.owner = info.owner;
    body.extension = info.extension;
    body.constructor = info.role == CallableRole::Constructor;
    body.returnType = info.result;
    // An owner and an extension are told apart by index, where a negative one means none. A
    // callable with neither keeps a null `thisType`, and checkAssignment then skips looking for
    // members of `this`.
    if (info.owner >= 0) {
        body.thisType = selfType(info.owner);
        body.typeScope = declarationScopes_[static_cast<std::size_t>(info.owner)];
    } else if (info.extension >= 0) {
        body.thisType = program_.extensions[static_cast<std::size_t>(info.extension)].target;
        body.typeScope = extensionScopes_[static_cast<std::size_t>(info.extension)];
    }
    // The callable's own type parameters are numbered after those of its owner. With two on the
    // owner, the callable's first gets index 2 and its second index 3.
    for (std::size_t i = 0; i < info.typeParameters.size(); ++i) {
        body.typeScope.names.emplace_back(info.typeParameters[i].name,
                                          info.ownerTypeParameterCount + static_cast<std::int32_t>(i));
    }
    // Held in the checker, not in the Body, so it must be replaced before any type of this
    // callable is checked.
    bounds_ = boundsOf({.callable = index});
    const ShownNames names(*this, &body.typeScope);
    // A special type is no receiver with members of its own, so `this` is treated as absent for
    // the rest of the body.
    if (body.thisType && body.thisType->is<CoreType::Special>()) {
        body.thisType = nullptr;
    }
    // Parameters are the first locals; their defaults see the parameters before them.
    for (const ParameterInfo& parameter : info.parameters) {
        // The default is read by a slot of the Parameter kind, so the kind is tested before the
        // slot is used; an absent node has no default to check.
        if (parameter.node != absentNode && syntax.node(parameter.node).kind == NodeKind::Parameter) {
            const NodeId fallback = syntax.child(parameter.node, slot(NodeKind::Parameter, "default"));
            if (fallback != absentNode) {
                expectType(body, fallback, parameter.type);
            }
        }
        // Declared after its own default has been checked, so a default cannot name its own
        // parameter. Passing false for mutability makes checkAssignment refuse to assign to a
        // parameter.
        declareLocal(body, parameter.node, parameter.name, parameter.type, false);
    }
    NodeId block = absentNode;
    switch (info.role) {
        case CallableRole::Function:
        case CallableRole::Method:
        case CallableRole::Extension: block = syntax.child(info.node, slot(NodeKind::FunctionDecl, "body")); break;
        case CallableRole::Constructor: block = syntax.child(info.node, slot(NodeKind::ConstructorDecl, "body")); break;
        case CallableRole::Getter:
        case CallableRole::Setter: block = syntax.child(info.node, slot(NodeKind::Accessor, "body")); break;
        // The initializer is checked as a value of the constant's type. No local scope or return
        // path matters here, hence the early return.
        case CallableRole::Constant: {
            const NodeId value = syntax.child(info.node, slot(NodeKind::FieldDecl, "initializer"));
            if (value != absentNode) {
                expectType(body, value, info.result);
            }
            return;
        }
        case CallableRole::FieldInitializer: {
            const auto& fields = program_.types[static_cast<std::size_t>(info.owner)].fields;
            for (std::size_t i = 0; i < fields.size(); ++i) {
                // Finds the position of the field being initialized by comparing nodes. A field
                // that does not match leaves the value found so far, so the loop needs no early
                // exit.
                body.initializing = fields[i].node == info.node ? static_cast<std::int32_t>(i) : body.initializing;
            }
            expectType(body, syntax.child(info.node, slot(NodeKind::FieldDecl, "initializer")), info.result);
            return;
        }
    }
    // Only an interface may leave a method without a body, and the owner's kind is what decides
    // it.
    if (info.role == CallableRole::Method && info.owner >= 0 &&
        program_.types[static_cast<std::size_t>(info.owner)].kind != DeclarationKind::Interface && block == absentNode) {
        report(info.file, info.node, DiagnosticCode::InvalidDeclaration, "a method of a class or struct has a body");
    }
    if (info.role == CallableRole::Method && info.owner >= 0 && info.isPrivate && block == absentNode) {
        report(info.file, info.node, DiagnosticCode::InvalidDeclaration,
               "a private method of an interface has a body: no implementer can meet it");
    }
    // A bodyless callable, such as a public interface method, has no statements to check and no
    // path that could miss a return.
    if (block == absentNode) {
        return;
    }
    checkBlock(body, block);
    bounds_.clear();
    if (info.role == CallableRole::Constructor) {
        // Starts at the second statement because the first is the one place where `super(...)` may
        // stand. With `a(); super();` the call is at index 1 and is reported. Only the block's
        // direct statements are looked at.
        const auto statements = syntax.children(block);
        for (std::size_t i = 1; i < statements.size(); ++i) {
            const NodeId statement = statements[i];
            if (syntax.node(statement).kind == NodeKind::ExpressionStatement) {
                const NodeId expression = syntax.child(statement, 0);
                if (syntax.node(expression).kind == NodeKind::Call &&
                    syntax.node(syntax.child(expression, 0)).kind == NodeKind::Super) {
                    report(info.file, expression, DiagnosticCode::InvalidThis, "'super(...)' must come first");
                }
            }
        }
    }
    // Must come after checkBlock: terminates counts a switch as ending a path only if checkSwitch
    // has already entered it in coveringSwitches. Run earlier, a function ending in a full switch
    // of returns would be reported.
    if (!isVoid(info.result) && !terminates(info.file, block)) {
        report(info.file, info.node, DiagnosticCode::MissingReturn,
               "'" + info.name + "' must return " + described(info.result) + " or throw on every path");
    }
}

// Checks a loop's body and returns what was known to be non-null at all of its breaks together. No
// value means that no break of this loop was met, while an empty set means that one was met with
// nothing known; the while case depends on the difference. The caller sets `knownNonNull` before
// the call and puts it right afterwards.
std::optional<std::set<std::int32_t>> Checker::checkLoopBody(Body& body, NodeId block) {
    ++body.loopDepth;
    body.breakKnown.emplace_back();
    checkBlock(body, block);
    // Nested loops have popped their own entries by now, so the last entry is again the one pushed
    // above. It is moved out before the pop destroys it.
    std::optional<std::set<std::int32_t>> atBreaks = std::move(body.breakKnown.back());
    body.breakKnown.pop_back();
    --body.loopDepth;
    return atBreaks;
}

// Names declared in the block go out of scope at its end, but `knownNonNull` is left as the last
// statement made it. Callers rely on that to join branches, and restore it where the block may not
// have run to its end.
void Checker::checkBlock(Body& body, NodeId block) {
    const std::size_t mark = body.locals.size();
    for (const NodeId statement : tree(body.file).children(block)) {
        checkStatement(body, statement);
    }
    body.locals.truncate(mark);
}

// Tells whether control surely cannot run past the end of a statement. The answer is cautious:
// false means only that this was not shown. With `yieldEnds` a `yield` counts as an end too, which
// is what a case of a switch used for its value needs. `break` and `continue` do not count here;
// completes adds them for the branches of an `if`.
bool Checker::terminates(std::size_t file, NodeId node, bool yieldEnds) const {
    const SyntaxTree& syntax = tree(file);
    switch (syntax.node(node).kind) {
        case NodeKind::Block:
            // One statement that ends the path is enough, wherever it stands, since what follows
            // it cannot be reached.
            for (const NodeId statement : syntax.children(node)) {
                if (terminates(file, statement, yieldEnds)) {
                    return true;
                }
            }
            return false;
        case NodeKind::ReturnStatement:
        case NodeKind::ThrowStatement: return true;
        case NodeKind::YieldStatement: return yieldEnds;
        case NodeKind::IfStatement: {
            const NodeId otherwise = syntax.child(node, slot(NodeKind::IfStatement, "else"));
            // Without an `else` the condition may be false and control goes on, so both branches
            // must exist and both must end.
            return otherwise != absentNode && terminates(file, syntax.child(node, slot(NodeKind::IfStatement, "then")), yieldEnds) &&
                   terminates(file, otherwise, yieldEnds);
        }
        case NodeKind::TryStatement: {
            const NodeId finally = syntax.child(node, slot(NodeKind::TryStatement, "finally"));
            // A finally block runs however the body and the handlers finish, so one that ends the
            // path settles the matter alone. Otherwise the body and each handler must end it; with
            // no handlers the body decides.
            if (finally != absentNode && terminates(file, finally, yieldEnds)) {
                return true;
            }
            if (!terminates(file, syntax.child(node, slot(NodeKind::TryStatement, "body")), yieldEnds)) {
                return false;
            }
            for (const NodeId clause : syntax.children(syntax.child(node, slot(NodeKind::TryStatement, "catches")))) {
                if (!terminates(file, syntax.child(clause, slot(NodeKind::CatchClause, "body")), yieldEnds)) {
                    return false;
                }
            }
            return true;
        }
        case NodeKind::ExpressionStatement: {
            const NodeId value = syntax.child(node, 0);
            // The only expression that can end a path here is a switch. Its first child is the
            // value switched on, so the cases start at the second.
            if (syntax.node(value).kind != NodeKind::Switch) {
                return false;
            }
            for (const NodeId item : syntax.children(value).subspan(1)) {
                if (!terminates(file, syntax.child(item, slot(NodeKind::SwitchCase, "body")), yieldEnds)) {
                    return false;
                }
            }
            // Even when each case returns, a value that matches no case would go on past the
            // switch, so coverage is needed as well. A switch without cases gets through the loop
            // above but fails here, as covers refuses an empty list of rows.
            return program_.files[file].coveringSwitches.contains(value);
        }
        case NodeKind::WhileStatement: {
            // Only the literal `true` counts as a loop without a normal exit; no condition is
            // evaluated. A `break` of this loop would be a way out, so there must be none in its
            // body.
            const NodeId condition = syntax.child(node, slot(NodeKind::WhileStatement, "condition"));
            return syntax.node(condition).kind == NodeKind::BooleanLiteral &&
                   syntax.token(syntax.node(condition).token).kind == TokenKind::KwTrue &&
                   !breaks(file, syntax.child(node, slot(NodeKind::WhileStatement, "body")));
        }
        default: return false;
    }
}

// Looks for a `break` that leaves the loop whose body is given. Pass the body and not the loop
// itself: a loop node at the top stops the walk at once and the answer would be false.
bool Checker::breaks(std::size_t file, NodeId node) const {
    const SyntaxTree& syntax = tree(file);
    bool found = false;
    syntax.walk(node, [&](NodeId id) {
        switch (syntax.node(id).kind) {
            case NodeKind::BreakStatement: found = true; return false;
            // A break inside these leaves them, not the loop outside.
            case NodeKind::WhileStatement:
            case NodeKind::ForStatement:
            case NodeKind::Lambda: return false;
            // Once a break is found, there is no need to go further down.
            default: return !found;
        }
    });
    return found;
}

// Checks one statement and leaves in `knownNonNull` what holds after it. Each kind that branches
// or loops must therefore join or restore that set itself, since checkBlock goes straight on to
// the next statement with it. Kinds not listed are passed over without a report.
void Checker::checkStatement(Body& body, NodeId statement) {
    const SyntaxTree& syntax = tree(body.file);
    const Node& node = syntax.node(statement);
    const CoreTypePtr boolean = builtinType("Boolean", {});
    switch (node.kind) {
        case NodeKind::LocalDecl: {
            const NodeId typeNode = syntax.child(statement, slot(NodeKind::LocalDecl, "type"));
            const NodeId initializer = syntax.child(statement, slot(NodeKind::LocalDecl, "initializer"));
            CoreTypePtr type;
            if (typeNode != absentNode) {
                // A written type is the one the initializer must fit. Without one, the type comes
                // from the initializer, which is then checked with no expectation.
                type = resolveType(body.file, typeNode, body.typeScope);
                expectType(body, initializer, type);
            } else {
                type = expression(body, initializer, nullptr);
                if (isSpecial(type, CoreType::SpecialKind::NULL_)) {
                    report(body.file, initializer, DiagnosticCode::CannotInfer,
                           "the type of a local set to null: write it");
                    // `null` alone does not tell which type the local should have, so after the
                    // report it becomes dynamic and later uses of the local can still be checked.
                    type = dynamicType();
                }
            }
            if (isVoid(type)) {
                report(body.file, initializer, DiagnosticCode::TypeMismatch, "a local cannot hold Void");
            }
            // Declared only once the initializer has been checked, so the initializer cannot refer
            // to the local it sets.
            declareLocal(body, statement, std::string(nameOf(body.file, statement)), type, node.has(Mutable));
            return;
        }
        case NodeKind::Assignment:
            checkAssignment(body, statement);
            // The value is checked first, while the target is still known to be non-null: in `x =
            // x.next` after a null test, the read of `x` is narrowed, and only then is the fact
            // dropped. An assignment never adds a fact, even when its value is not nullable.
            forgetAssignedIn(body, statement);
            return;
        case NodeKind::ExpressionStatement: {
            const NodeId value = syntax.child(statement, 0);
            if (syntax.node(value).kind == NodeKind::Switch) {
                // Called directly with `forValue` false, so that the cases need neither a `yield`
                // nor full coverage.
                record(body, value, checkSwitch(body, value, nullptr, false));
            } else {
                expression(body, value, nullptr);
            }
            return;
        }
        case NodeKind::IfStatement: {
            const NodeId condition = syntax.child(statement, slot(NodeKind::IfStatement, "condition"));
            // The facts of the condition are worked out only after the condition itself has been
            // checked; inside it, only what was known before the statement is taken from this set.
            expectType(body, condition, boolean);
            const std::set<std::int32_t> before = body.knownNonNull;
            NullFacts facts = nullFacts(body, condition);
            const NodeId then = syntax.child(statement, slot(NodeKind::IfStatement, "then"));
            body.knownNonNull.merge(facts.whenTrue);
            checkBlock(body, then);
            // Keeps the state at the end of the `then` block and starts the `else` side again from
            // the state before it, so that neither branch sees what the other learned.
            std::set<std::int32_t> afterThen = std::exchange(body.knownNonNull, before);
            body.knownNonNull.merge(facts.whenFalse);
            const NodeId otherwise = syntax.child(statement, slot(NodeKind::IfStatement, "else"));
            if (otherwise != absentNode) {
                if (syntax.node(otherwise).kind == NodeKind::IfStatement) {
                    // An `else if` is checked as a statement of its own, and leaves in
                    // `knownNonNull` what its whole chain agrees on.
                    checkStatement(body, otherwise);
                } else {
                    checkBlock(body, otherwise);
                }
            }
            // After the statement: what every branch that runs past its end leaves known.
            const bool thenCompletes = completes(body.file, then);
            // A missing `else` always runs past the end, carrying the facts of a false condition.
            // After `if (x == null) { return; }` the `then` side does not complete, so the set of
            // the missing `else` stays as it is and `x` is known from here on.
            const bool elseCompletes = otherwise == absentNode || completes(body.file, otherwise);
            // With no branch running past the end there is no state to join, so the one before the
            // statement is taken, less whatever the statement assigns.
            if (!thenCompletes && !elseCompletes) {
                restoreKnown(body, before, statement);
            } else if (!elseCompletes) {
                // Only the `then` side goes on, so its state replaces that of the `else` side.
                body.knownNonNull = std::move(afterThen);
            } else if (thenCompletes) {
                // Both sides go on, so only what both know is kept. After `if (x != null) { }` the
                // `then` side knows `x` and the missing `else` does not, so `x` is dropped. If
                // only the `else` side completes, neither arm runs and its state stands.
                std::erase_if(body.knownNonNull, [&](std::int32_t local) { return !afterThen.contains(local); });
            }
            return;
        }
        case NodeKind::WhileStatement: {
            const NodeId condition = syntax.child(statement, slot(NodeKind::WhileStatement, "condition"));
            const NodeId loopBody = syntax.child(statement, slot(NodeKind::WhileStatement, "body"));
            // The body may run again after it assigns: what it may assign is not known at its start.
            forgetAssignedIn(body, statement);
            expectType(body, condition, boolean);
            const std::set<std::int32_t> before = body.knownNonNull;
            // Taken after the assigned locals were forgotten, so `while (x != null)` still narrows
            // `x` at the start of a body that assigns it: the condition is tested again on each
            // round.
            NullFacts facts = nullFacts(body, condition);
            body.knownNonNull.merge(facts.whenTrue);
            const std::optional<std::set<std::int32_t>> atBreaks = checkLoopBody(body, loopBody);
            // Left when the condition is false (never, for `while true`) or at a `break`.
            body.knownNonNull = before;
            // Same test as in terminates: only the literal `true` rules out leaving through the
            // condition.
            const bool forever = syntax.node(condition).kind == NodeKind::BooleanLiteral &&
                                 syntax.token(syntax.node(condition).token).kind == TokenKind::KwTrue;
            // The breaks are the only exits of an endless loop, so what they share is what holds
            // after it. With no break either, nothing after the loop is reached and the state from
            // before it is kept.
            if (forever && atBreaks) {
                body.knownNonNull = *atBreaks;
            } else if (!forever) {
                // A normal exit has seen the condition false, and a break may have left without
                // that. After `while (x == null) { }` the local `x` is known; with a break in the
                // body where `x` is not known, the step below drops it again.
                body.knownNonNull.merge(facts.whenFalse);
                if (atBreaks) {
                    std::erase_if(body.knownNonNull, [&](std::int32_t local) { return !atBreaks->contains(local); });
                }
            }
            return;
        }
        case NodeKind::ForStatement: {
            const NodeId iterableNode = syntax.child(statement, slot(NodeKind::ForStatement, "iterable"));
            // Checked before the assigned locals are forgotten, so the iterable may rely on what
            // was known on reaching the loop.
            const CoreTypePtr iterable = expression(body, iterableNode, nullptr);
            // Elements of a dynamic value are dynamic too. Each step below runs only while no
            // element type is found, and falls back to dynamic after a report, so one bad iterable
            // gives one report here and the body is still checked.
            CoreTypePtr element = isDynamic(iterable) ? iterable : nullptr;
            if (!element && iterable->isNullable()) {
                report(body.file, iterableNode, DiagnosticCode::NullableReceiver, "iterating " + described(iterable));
                element = dynamicType();
            }
            if (!element) {
                Resolution how;
                element = iterableElement(iterable, how);
                if (element) {
                    // Recorded on the loop statement, and only when an element type was found.
                    resolve(body, statement, std::move(how));
                }
            }
            if (!element) {
                report(body.file, iterableNode, DiagnosticCode::NotIterable, show(iterable) + " is not iterable");
                element = dynamicType();
            }
            // The variable and the index are declared outside the body's block, so checkBlock does
            // not remove them; this mark does, after the loop.
            const std::size_t mark = body.locals.size();
            const NodeId variable = syntax.child(statement, slot(NodeKind::ForStatement, "variable"));
            declareLocal(body, variable, std::string(nameOf(body.file, variable)), element, false);
            const NodeId index = syntax.child(statement, slot(NodeKind::ForStatement, "index"));
            if (index != absentNode) {
                declareLocal(body, index, std::string(nameOf(body.file, index)), builtinType("Integer", {}), false);
            }
            // The body may run any number of times, none included: after the loop only what was known
            // before it and not assigned in it holds (a `break` leaves with at least that known).
            forgetAssignedIn(body, statement);
            const std::set<std::int32_t> before = body.knownNonNull;
            (void)checkLoopBody(body, syntax.child(statement, slot(NodeKind::ForStatement, "body")));
            body.knownNonNull = before;
            body.locals.truncate(mark);
            return;
        }
        case NodeKind::BreakStatement:
        case NodeKind::ContinueStatement:
            if (body.loopDepth == 0) {
                report(body.file, statement, DiagnosticCode::BreakOutsideLoop,
                       node.kind == NodeKind::BreakStatement ? "'break' outside a loop" : "'continue' outside a loop");
            } else if (node.kind == NodeKind::BreakStatement) {
                // checkLoopBody raises the depth and pushes an entry together, so the last entry
                // belongs to the innermost loop. The first break copies the current facts and
                // later ones keep only what they share: breaks that know {1, 2} and {2, 3} leave
                // {2}.
                std::optional<std::set<std::int32_t>>& atBreaks = body.breakKnown.back();
                if (!atBreaks) {
                    atBreaks = body.knownNonNull;
                } else {
                    std::erase_if(*atBreaks, [&](std::int32_t local) { return !body.knownNonNull.contains(local); });
                }
            }
            return;
        case NodeKind::ReturnStatement: {
            const NodeId value = syntax.child(statement, slot(NodeKind::ReturnStatement, "value"));
            // With a lambda open, a `return` leaves the innermost lambda and not the callable, so
            // the callable's result type is not consulted.
            if (!body.lambdas.empty()) {
                // By index: the value may hold lambdas of its own, which grow `body.lambdas`.
                const std::size_t frame = body.lambdas.size() - 1;
                // A copy, for the same reason as the index: a reference into `body.lambdas` would
                // dangle once the vector grows.
                const CoreTypePtr returnType = body.lambdas[frame].returnType;
                if (value == absentNode) {
                    // A lambda whose return type is not known yet has a null one. Nothing can be
                    // compared then, and the types of its returns are collected in `returned`
                    // instead.
                    if (returnType && !isVoid(returnType)) {
                        report(body.file, statement, DiagnosticCode::ReturnValue,
                               "the lambda returns " + described(returnType));
                    }
                    body.lambdas[frame].returned.push_back(CoreType::Special::make(CoreType::SpecialKind::VOID));
                } else if (returnType) {
                    if (isVoid(returnType)) {
                        report(body.file, value, DiagnosticCode::ReturnValue, "the lambda returns no value");
                        // The value is unwanted but is still checked, so errors inside it are
                        // reported as well.
                        expression(body, value, nullptr);
                    } else {
                        expectType(body, value, returnType);
                    }
                } else {
                    // Typed into a local first. Written as an argument of the push below, the
                    // element would be looked up before the value is checked, and a nested lambda
                    // could then move the vector under it.
                    CoreTypePtr type = expression(body, value, nullptr);
                    body.lambdas[frame].returned.push_back(std::move(type));
                }
                return;
            }
            if (value == absentNode) {
                if (!isVoid(body.returnType)) {
                    report(body.file, statement, DiagnosticCode::ReturnValue,
                           described(body.returnType) + " must be returned");
                }
            } else if (isVoid(body.returnType)) {
                report(body.file, value, DiagnosticCode::ReturnValue, "a Void function returns no value");
                expression(body, value, nullptr);
            } else {
                expectType(body, value, body.returnType);
            }
            return;
        }
        case NodeKind::ThrowStatement: {
            const NodeId value = syntax.child(statement, 0);
            const auto* exception = lookupInPackage("std.core", "Exception");
            CoreTypePtr wanted;
            // The wanted type is set only if the name is found and its first symbol is a type;
            // otherwise it stays null.
            if (exception != nullptr && !exception->empty() && exception->front().kind == Symbol::Kind::Type) {
                wanted = declaredType(exception->front().index, {});
            }
            expectType(body, value, wanted);
            return;
        }
        case NodeKind::YieldStatement: {
            const NodeId value = syntax.child(statement, 0);
            // Switches opened outside the current lambda are out of reach for its yields. If the
            // lambda's `switchDepth` is 1 and one switch is open, 1 <= 1 holds and the `yield` is
            // reported.
            const std::size_t floor = body.lambdas.empty() ? 0 : body.lambdas.back().switchDepth;
            if (body.switches.size() <= floor) {
                report(body.file, statement, DiagnosticCode::YieldOutsideSwitch, "'yield' outside a switch case");
                expression(body, value, nullptr);
                return;
            }
            // By index: the value may hold switches of its own, which grow `body.switches`.
            const std::size_t frame = body.switches.size() - 1;
            // The type expected from outside comes first, then the type set by an earlier `yield`.
            // With neither, this is the first `yield`: its type becomes the switch's, and the
            // later ones must fit it.
            const CoreTypePtr wanted = body.switches[frame].expected ? body.switches[frame].expected
                                                                     : body.switches[frame].type;
            if (wanted) {
                expectType(body, value, wanted);
            } else {
                CoreTypePtr type = expression(body, value, nullptr);
                body.switches[frame].type = std::move(type);
            }
            return;
        }
        case NodeKind::TryStatement: {
            // A handler or the finally block may start anywhere in the body.
            const std::set<std::int32_t> before = body.knownNonNull;
            checkBlock(body, syntax.child(statement, slot(NodeKind::TryStatement, "body")));
            // Handlers start from what was known before the statement, less what is assigned
            // anywhere in it. Facts gained in the body cannot be used, because the body may have
            // thrown before reaching them.
            restoreKnown(body, before, statement);
            const auto* exception = lookupInPackage("std.core", "Exception");
            for (const NodeId clause : syntax.children(syntax.child(statement, slot(NodeKind::TryStatement, "catches")))) {
                const NodeId typeNode = syntax.child(clause, slot(NodeKind::CatchClause, "type"));
                const CoreTypePtr type = resolveType(body.file, typeNode, body.typeScope);
                // The type caught must be assignable to Exception. The test is skipped for a
                // dynamic type, or when Exception is not found.
                if (exception != nullptr && !exception->empty() && !isDynamic(type) &&
                    !assignable(declaredType(exception->front().index, {}), type)) {
                    report(body.file, typeNode, DiagnosticCode::TypeMismatch, show(type) + " is not an Exception");
                }
                const std::size_t mark = body.locals.size();
                // The caught value is declared outside the handler's block, so the mark taken
                // above, not checkBlock, ends its scope.
                declareLocal(body, clause, std::string(nameOf(body.file, clause)), type, false);
                checkBlock(body, syntax.child(clause, slot(NodeKind::CatchClause, "body")));
                body.locals.truncate(mark);
                // Undoes what this handler learned, so that the next handler or the finally block
                // does not build on a path that may not have been taken.
                restoreKnown(body, before, statement);
            }
            const NodeId finally = syntax.child(statement, slot(NodeKind::TryStatement, "finally"));
            if (finally != absentNode) {
                checkBlock(body, finally);
            }
            // The same state again after the whole statement: facts learned in the finally block
            // are dropped as well.
            restoreKnown(body, before, statement);
            return;
        }
        default: return;
    }
}

// Works out the type of the target, reporting a target that may not be written, and then checks
// the value against that type. A refusal does not stop the work: the value is still checked, so
// its own errors show too.
void Checker::checkAssignment(Body& body, NodeId statement) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId target = syntax.child(statement, slot(NodeKind::Assignment, "target"));
    const NodeId value = syntax.child(statement, slot(NodeKind::Assignment, "value"));
    CoreTypePtr type;
    const auto refuse = [&](const std::string& message) {
        report(body.file, target, DiagnosticCode::NotAssignable, message);
    };
    // Gives the type of a member as a target and refuses one that cannot be written. A null result
    // means that no member was found and nothing was reported, which lets the caller try another
    // lookup or report the name itself.
    const auto fieldTarget = [&](const FoundMember& found, bool throughThis) -> CoreTypePtr {
        switch (found.kind) {
            case FoundMember::Kind::Field: {
                const FieldInfo& field =
                    program_.types[static_cast<std::size_t>(found.declaration)].fields[static_cast<std::size_t>(found.index)];
                // A `let` field may be written only in a constructor of the very type that
                // declares it, through `this`, and outside any lambda. A constructor of a subtype
                // fails the owner test.
                if (!field.mutable_ && !(body.constructor && throughThis && body.owner == found.declaration &&
                                         body.lambdas.empty())) {
                    refuse("'" + field.name + "' is a 'let' field: it is assigned in its initializer or a constructor");
                }
                return substituteArguments(field.type, found.ownerArguments);
            }
            case FoundMember::Kind::Property: {
                // The index counts within the declaring type when there is one, and within the
                // extension otherwise, so the declaration must be tested before the index is used.
                const PropertyInfo& property =
                    found.declaration >= 0
                        ? program_.types[static_cast<std::size_t>(found.declaration)].properties[static_cast<std::size_t>(found.index)]
                        : program_.extensions[static_cast<std::size_t>(found.extension)].properties[static_cast<std::size_t>(found.index)];
                if (property.setter < 0) {
                    refuse("property '" + property.name + "' has no 'set'");
                }
                return substituteArguments(property.type, found.ownerArguments);
            }
            case FoundMember::Kind::BuiltinField: {
                const auto& member = contracts_.type(found.builtinType)->members()[static_cast<std::size_t>(found.index)];
                if (!member.writeIntrinsic()) {
                    refuse("'" + member.symbol().name() + "' is read-only");
                }
                return builtinSignature(*contracts_.type(found.builtinType), member.symbol(), found.ownerArguments).result;
            }
            case FoundMember::Kind::Method:
            // Dynamic and not null: a null here would make the caller report the method as unknown
            // on top of the refusal.
            case FoundMember::Kind::BuiltinMethod: refuse("a method is not assignable"); return dynamicType();
            case FoundMember::Kind::None: return nullptr;
        }
        return nullptr;
    };
    switch (syntax.node(target).kind) {
        // A bare name is looked up as a local, then as a member of `this`, then as a constant. The
        // first hit decides, so a local hides a field of the same name.
        case NodeKind::Identifier: {
            const std::string name(nameOf(body.file, target));
            if (const LocalEntry* local = findLocal(body, name)) {
                const LocalInfo& info =
                    program_.callables[static_cast<std::size_t>(body.callable)].locals[static_cast<std::size_t>(local->index)];
                if (!info.mutable_) {
                    refuse("'" + name + "' is not a 'var' local");
                }
                resolve(body, target, {.kind = TargetKind::Local, .index = local->index});
                // The declared type, not the narrowed one that localType gives: a nullable local
                // that a test has shown to be non-null can still be set to null.
                type = info.type;
                break;
            }
            if (body.thisType) {
                const FoundMember found = findMember(body.thisType, name);
                // A bare field name stands for a field of `this`, so it gets the constructor's
                // exception for `let` fields.
                type = fieldTarget(found, true);
                if (type) {
                    // Runs the work done for reading the name as well; the type it returns is
                    // dropped because the target's type is already known.
                    noteThis(body, target);
                    (void)identifier(body, target);
                    break;
                }
            }
            // A constant is held as a function symbol whose callable has the Constant role, so the
            // role must be looked at to tell it from a function.
            if (const auto* symbols = lookupTopLevel(body.file, name);
                symbols != nullptr && std::any_of(symbols->begin(), symbols->end(), [&](const Symbol& symbol) {
                    return symbol.kind == Symbol::Kind::Function && visibleIn(symbol, body.file) &&
                           program_.callables[static_cast<std::size_t>(symbol.index)].role == CallableRole::Constant;
                })) {
                // The value is checked without an expected type and the method returns, since
                // there is no target type to hold it to.
                refuse("'" + name + "' is a constant: it cannot be assigned");
                (void)expression(body, value, nullptr);
                return;
            }
            reportUnknown(body.file, target, DiagnosticCode::UnknownName, "unknown name", name, namesInScope(body));
            type = dynamicType();
            break;
        }
        case NodeKind::Member: {
            const NodeId receiverNode = syntax.child(target, slot(NodeKind::Member, "receiver"));
            const CoreTypePtr receiver = expression(body, receiverNode, nullptr);
            // Nothing can be looked up on a dynamic receiver, so any member is accepted and the
            // value is checked against the dynamic type.
            if (isDynamic(receiver)) {
                type = receiver;
                break;
            }
            if (receiver->isNullable()) {
                report(body.file, target, DiagnosticCode::NullableReceiver, "assigning through " + described(receiver));
            }
            // Looked up on the non-null type, so a nullable receiver gives its own report and not
            // an unknown member as well.
            const FoundMember found = findMember(nonNull(receiver), nameOf(body.file, target));
            type = fieldTarget(found, syntax.node(receiverNode).kind == NodeKind::This);
            // A struct is a value: its fields change only through a `var` that holds it.
            const std::int32_t holder = declarationOf(nonNull(receiver));
            if (found.kind == FoundMember::Kind::Field && holder >= 0 &&
                program_.types[static_cast<std::size_t>(holder)].kind == DeclarationKind::Struct) {
                // The receiver was checked above, so any resolution it received can be found here
                // and tells what holds the struct. A receiver with none, or one that is neither a
                // local nor a field, is not refused at this point.
                const auto resolved = program_.files[body.file].resolutions.find(receiverNode);
                const Resolution* how =
                    resolved == program_.files[body.file].resolutions.end() ? nullptr : &resolved->second;
                const bool letLocal =
                    how != nullptr && how->kind == TargetKind::Local &&
                    !program_.callables[static_cast<std::size_t>(body.callable)].locals[static_cast<std::size_t>(how->index)].mutable_;
                const bool letField =
                    how != nullptr && how->kind == TargetKind::Field &&
                    !program_.types[static_cast<std::size_t>(how->declaration)].fields[static_cast<std::size_t>(how->index)].mutable_;
                if (letLocal || letField) {
                    refuse("'" + std::string(nameOf(body.file, receiverNode)) + "' is a 'let' holding the struct " +
                           show(receiver) + ": declare it with 'var' to change its fields");
                }
            }
            // Null only when no member was found, as fieldTarget gives a type even for the members
            // it refuses.
            if (!type) {
                const std::string_view name = nameOf(body.file, target);
                report(body.file, target, DiagnosticCode::UnknownMember,
                       show(receiver) + " has no member '" + std::string(name) + "'" +
                           didYouMean(name, memberNames(receiver)));
                type = dynamicType();
            } else {
                Resolution resolution{.kind = found.kind == FoundMember::Kind::Field      ? TargetKind::Field
                                              : found.kind == FoundMember::Kind::Property ? TargetKind::Property
                                                                                          : TargetKind::BuiltinMember,
                                      .declaration = found.declaration, .index = found.index,
                                      .builtinType = found.builtinType};
                resolve(body, target, std::move(resolution));
            }
            record(body, target, type);
            break;
        }
        case NodeKind::Index: {
            // The target is first checked as a read, which gives the element type. The resolution
            // left on the node then tells whether writing is possible; if there is none, nothing
            // is refused.
            type = indexRead(body, target);
            record(body, target, type);
            const auto found = program_.files[body.file].resolutions.find(target);
            if (found != program_.files[body.file].resolutions.end() && !found->second.writeIntrinsic) {
                refuse("elements of " + found->second.builtinType + " are not assignable");
            }
            break;
        }
        default: refuse("not an assignment target"); type = dynamicType(); break;
    }
    // Reached with a type on each path through the switch, dynamic after an unknown name or
    // member, so a bad target does not bring a second report about a mismatched value.
    expectType(body, value, type);
}

// Checks a switch and returns its type: Void for a statement; otherwise the expected type, else
// the type of the first `yield`, else dynamic. `forValue` turns on the demands that each case ends
// and that the cases cover every value.
CoreTypePtr Checker::checkSwitch(Body& body, NodeId node, const CoreTypePtr& expected, bool forValue) {
    const SyntaxTree& syntax = tree(body.file);
    const NodeId valueNode = syntax.child(node, slot(NodeKind::Switch, "value"));
    const CoreTypePtr value = expression(body, valueNode, nullptr);
    std::unordered_set<NodeId> total;
    std::vector<std::vector<NodeId>> rows;
    // A dynamic expectation is stored as none, so the type is taken from the yields. The frame
    // must be pushed before the cases are checked, since a `yield` reads and fills the last one.
    body.switches.push_back({expected && !isDynamic(expected) ? expected : nullptr, nullptr, forValue});
    // Each case starts from the state at the switch less what any case assigns; found once, as walking the
    // whole switch per case grows with the square of its cases.
    forgetAssignedIn(body, node);
    const std::set<std::int32_t> atCase = body.knownNonNull;
    for (const NodeId item : syntax.children(node).subspan(1)) {
        body.knownNonNull = atCase;
        // Taken before the pattern, so the locals it binds are visible in the case's body and gone
        // before the next case.
        const std::size_t mark = body.locals.size();
        const NodeId pattern = syntax.child(item, slot(NodeKind::SwitchCase, "pattern"));
        checkPattern(body, pattern, value, total);
        // Each case starts as a row with one column, the value switched on; covers widens the rows
        // as it takes patterns apart.
        rows.push_back({pattern});
        const NodeId block = syntax.child(item, slot(NodeKind::SwitchCase, "body"));
        checkBlock(body, block);
        body.locals.truncate(mark);
        if (forValue) {
            const auto statements = syntax.children(block);
            // Only the last statement is asked, with `yield` counted as an end. A case that throws
            // and then has a plain call after it is thus reported, although the call is never
            // reached.
            const bool ends = !statements.empty() && terminates(body.file, statements.back(), true);
            if (!ends) {
                report(body.file, item, DiagnosticCode::MissingYield,
                       "a case of a switch used for its value ends with 'yield'");
            }
        }
    }
    // What a case learned is not kept, because another case, or none, may have run.
    body.knownNonNull = atCase;
    SwitchFrame frame = body.switches.back();
    body.switches.pop_back();
    // A dynamic value has no set of values to cover, so it is neither entered as covering nor
    // reported as incomplete.
    const bool covered = !isDynamic(value) && covers(body.file, rows, {value}, total);
    if (covered) {
        // Entered for statement switches as well: terminates needs it to see that a switch whose
        // cases all return ends the path.
        program_.files[body.file].coveringSwitches.insert(node);
    } else if (forValue && !isDynamic(value)) {
        report(body.file, node, DiagnosticCode::NotExhaustive,
               "a switch used for its value covers every value: add 'case _' or the missing variants");
    }
    if (!forValue) {
        return CoreType::Special::make(CoreType::SpecialKind::VOID);
    }
    if (frame.expected) {
        return frame.expected;
    }
    return frame.type ? frame.type : dynamicType();
}

// Adds to `total` the patterns that match every value at their place. covers then asks that set
// and does not look at types again for bindings.
void Checker::checkPattern(Body& body, NodeId pattern, const CoreTypePtr& type, std::unordered_set<NodeId>& total) {
    if (checkPatternNode(body, pattern, type, total)) {
        total.insert(pattern);
    }
}

// Types a pattern, declares the locals it binds in the current scope, and returns whether it
// matches every value of `type`. The caller must truncate the locals afterwards.
bool Checker::checkPatternNode(Body& body, NodeId pattern, const CoreTypePtr& type, std::unordered_set<NodeId>& total) {
    const SyntaxTree& syntax = tree(body.file);
    const Node& node = syntax.node(pattern);
    record(body, pattern, type);
    switch (node.kind) {
        case NodeKind::WildcardPattern: return true;
        case NodeKind::BindingPattern: {
            const NodeId typeNode = syntax.child(pattern, slot(NodeKind::BindingPattern, "type"));
            const std::string name(nameOf(body.file, pattern));
            // A name without a type takes any value, null included, and so has the type of the
            // value itself.
            if (typeNode == absentNode) {
                declareLocal(body, pattern, name, type, false);
                return true;
            }
            const CoreTypePtr tested = resolveType(body.file, typeNode, body.typeScope);
            // The test makes sense if either type can be assigned to the other: a subtype narrows
            // the value, a supertype accepts it. Dynamic types and type parameters are let
            // through, as their real type is not known here.
            if (!isDynamic(type) && !isDynamic(tested) && !type->is<CoreType::Parameter>() &&
                !assignable(type->asNullable(), tested) &&
                !assignable(tested, nonNull(type))) {
                report(body.file, typeNode, DiagnosticCode::InvalidPattern,
                       described(type) + " is never " + described(tested));
            }
            declareLocal(body, pattern, name, nonNull(tested), false);
            // The local is given the non-null type, so a null is not counted as matched. For a
            // value of type `Integer?`, a binding typed Integer is not total and null still needs
            // a case.
            return !type->isNullable() && assignable(tested, type);
        }
        case NodeKind::LiteralPattern: {
            const NodeId literal = syntax.child(pattern, 0);
            const CoreTypePtr literalType = expression(body, literal, nullptr);
            if (!isDynamic(type) && !assignable(nonNull(type), literalType)) {
                report(body.file, literal, DiagnosticCode::InvalidPattern,
                       described(literalType) + " literal never matches " + described(type));
            }
            // A literal is one value and never total by itself; covers puts `true` and `false`
            // together.
            return false;
        }
        case NodeKind::VariantPattern: {
            const std::string name(nameOf(body.file, pattern));
            const std::int32_t declaration = declarationOf(type);
            if (isDynamic(type)) {
                return false;
            }
            if (declaration < 0 || program_.types[static_cast<std::size_t>(declaration)].kind != DeclarationKind::Enum) {
                report(body.file, pattern, DiagnosticCode::InvalidPattern, "a variant pattern on " + described(type));
                return false;
            }
            const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
            const auto variant = variantNamed(declaration, name);
            const auto found = variant ? info.variants.begin() + static_cast<std::ptrdiff_t>(*variant) : info.variants.end();
            if (found == info.variants.end()) {
                std::vector<std::string> known;
                for (const VariantInfo& variant : info.variants) {
                    known.push_back(variant.name);
                }
                report(body.file, pattern, DiagnosticCode::InvalidPattern,
                       "'" + info.name + "' has no variant '" + name + "'" + didYouMean(name, known));
                return false;
            }
            const auto subpatterns = syntax.children(pattern);
            // The counts must agree before the loop below uses one index for both lists.
            if (subpatterns.size() != found->fields.size()) {
                report(body.file, pattern, DiagnosticCode::InvalidPattern,
                       "variant '" + name + "' has " + std::to_string(found->fields.size()) + " fields, the pattern " +
                           std::to_string(subpatterns.size()));
                return false;
            }
            // covers recognises the variant by this index. A pattern that failed a test above has
            // no resolution, and covers then does not count it for any variant.
            resolve(body, pattern, {.kind = TargetKind::Variant, .declaration = declaration,
                                    .index = static_cast<std::int32_t>(found - info.variants.begin())});
            // The fields are declared in terms of the enum's type parameters, so a field of type T
            // is checked as Integer when the value's type has Integer for T.
            const auto& arguments = nonNull(type)->as<CoreType::Declared>().arguments();
            for (std::size_t i = 0; i < subpatterns.size(); ++i) {
                checkPattern(body, subpatterns[i], substituteArguments(found->fields[i].type, arguments), total);
            }
            // Not total even if each part is, since other variants may remain; covers adds the
            // variants up.
            return false;
        }
        default: return false;
    }
}

// Tells whether each combination of values of `types` is matched by some row. It takes the first
// column apart, replaces it by the columns of its parts, and calls itself on the narrower
// question. For an enum with A(Boolean) and B, the cases A(true), A(false) and B become the rows
// [true] and [false] for A, which cover Boolean, and one empty row for B. Without A(false), no row
// is left for false and the answer is false.
bool Checker::covers(std::size_t file, const std::vector<std::vector<NodeId>>& rows,
                     const std::vector<CoreTypePtr>& types, const std::unordered_set<NodeId>& total) const {
    // Must come before the test for no columns: with no row left nothing matches, even when no
    // column remains to be tested.
    if (rows.empty()) {
        return false;
    }
    if (types.empty()) {
        return true;
    }
    const SyntaxTree& syntax = tree(file);
    const FileResults& results = program_.files[file];
    const CoreTypePtr& type = types.front();
    // An absent node fills the columns that a pattern matching everything leaves behind, so it
    // matches everything too.
    const auto matchesAll = [&](NodeId pattern) { return pattern == absentNode || total.contains(pattern); };
    // The rows whose first pattern may match a value that `parts` takes apart, that pattern replaced by the
    // parts it matches them with (every part for a pattern that matches everything), and their types.
    const auto coversWhere = [&](const auto& parts, std::vector<CoreTypePtr> partTypes) {
        std::vector<std::vector<NodeId>> narrowed;
        for (const std::vector<NodeId>& row : rows) {
            // Keeps the rows as wide as the list of types. For a variant with two fields, a
            // wildcard becomes two absent nodes, followed by the rest of its row.
            std::optional<std::vector<NodeId>> next = matchesAll(row.front())
                                                          ? std::vector<NodeId>(partTypes.size(), absentNode)
                                                          : parts(row.front());
            if (next) {
                next->insert(next->end(), row.begin() + 1, row.end());
                narrowed.push_back(std::move(*next));
            }
        }
        partTypes.insert(partTypes.end(), types.begin() + 1, types.end());
        return covers(file, narrowed, partTypes, total);
    };
    // Never takes a pattern apart, so coversWhere keeps only the rows that match everything in the
    // first column and drops that column.
    const auto nothingApart = [](NodeId) -> std::optional<std::vector<NodeId>> { return std::nullopt; };
    // A column no row takes apart is covered by the rows that match everything there: it is dropped without
    // splitting it value by value (which would multiply the work by each column's variants).
    if (std::all_of(rows.begin(), rows.end(), [&](const std::vector<NodeId>& row) { return matchesAll(row.front()); })) {
        // This also ends the recursion on enums that contain themselves: a field is split only as
        // deep as some pattern goes.
        return coversWhere(nothingApart, {});
    }
    // A nullable type is not split, because null is a value besides the variants. Naming each
    // variant of such an enum does not cover it; a pattern that matches everything is needed.
    const std::int32_t declaration = isDynamic(type) || type->isNullable() ? -1 : declarationOf(type);
    if (declaration >= 0 && program_.types[static_cast<std::size_t>(declaration)].kind == DeclarationKind::Enum) {
        // Every variant, each with its fields covered by the cases that name it; the variants no case names
        // are covered alike, by the rows that match everything, which are looked at once for all of them.
        const TypeDeclaration& info = program_.types[static_cast<std::size_t>(declaration)];
        const auto& arguments = type->as<CoreType::Declared>().arguments();
        std::unordered_set<std::int32_t> named;
        for (const std::vector<NodeId>& row : rows) {
            if (matchesAll(row.front()) || syntax.node(row.front()).kind != NodeKind::VariantPattern) {
                continue;
            }
            if (const auto how = results.resolutions.find(row.front()); how != results.resolutions.end()) {
                named.insert(how->second.index);
            }
        }
        // Computed at the first variant no case names and reused for the others, as the question
        // is the same for each of them.
        std::optional<bool> others;
        for (std::size_t variant = 0; variant < info.variants.size(); ++variant) {
            if (!named.contains(static_cast<std::int32_t>(variant))) {
                if (!others) {
                    others = coversWhere(nothingApart, {});
                }
                if (!*others) {
                    return false;
                }
                continue;
            }
            // Becomes the types of the new columns, in the order in which the subpatterns stand in
            // a row.
            std::vector<CoreTypePtr> fieldTypes;
            for (const ParameterInfo& field : info.variants[variant].fields) {
                fieldTypes.push_back(substituteArguments(field.type, arguments));
            }
            const auto parts = [&](NodeId pattern) -> std::optional<std::vector<NodeId>> {
                const auto how = results.resolutions.find(pattern);
                // No value drops the row: a pattern for another variant cannot help to cover this
                // one.
                if (syntax.node(pattern).kind != NodeKind::VariantPattern || how == results.resolutions.end() ||
                    how->second.index != static_cast<std::int32_t>(variant)) {
                    return std::nullopt;
                }
                const auto subpatterns = syntax.children(pattern);
                return std::vector<NodeId>(subpatterns.begin(), subpatterns.end());
            };
            if (!coversWhere(parts, std::move(fieldTypes))) {
                return false;
            }
        }
        return true;
    }
    if (!isDynamic(type) && isBuiltin(type, "Boolean") && !type->isNullable()) {
        // Both values must be covered with the rest of the row. With the rows [true, _] and
        // [false, true], the pass for false leaves only [true] for the second column, so the
        // answer is false if that is a Boolean.
        for (const TokenKind value : {TokenKind::KwTrue, TokenKind::KwFalse}) {
            const auto parts = [&](NodeId pattern) -> std::optional<std::vector<NodeId>> {
                if (syntax.node(pattern).kind != NodeKind::LiteralPattern) {
                    return std::nullopt;
                }
                const Node& literal = syntax.node(syntax.child(pattern, 0));
                if (literal.kind != NodeKind::BooleanLiteral || syntax.token(literal.token).kind != value) {
                    return std::nullopt;
                }
                // An empty list, not a missing one: the literal matches and has no parts, so the
                // row stays and loses its first column.
                return std::vector<NodeId>();
            };
            if (!coversWhere(parts, {})) {
                return false;
            }
        }
        return true;
    }
    // For types that are not split here, such as numbers, strings and nullable types, no list of
    // literals is taken as complete; only rows that match everything in this column count.
    return coversWhere(nothingApart, {});
}

}  // namespace vesk::compiler::check::detail
