/*
 * Builds the nodes for blocks and statements by recursive descent over the parser's token
 * position. A grammar function takes a mark, pushes its finished children onto the scratch stack
 * in a fixed order and lets finish() collect what was pushed since the mark. Optional parts are
 * pushed as absentNode, so later readers can find a child by its index. Errors do not unwind: a
 * function reports, returns a node all the same, and the statement loop resynchronises before the
 * next statement.
 */
#include "compiler/syntax/parser_internal.hpp"

// Blocks and statements.
namespace vesk::compiler::parsing {

NodeId Parser::parseBlock() {
    const Mark m = mark();
    const std::uint32_t token = static_cast<std::uint32_t>(pos_);
    // Without a '{' nothing is consumed, and finish() returns a childless Block flagged Empty; the
    // unexpected token is left for the caller's recovery.
    if (!expect(TokenKind::LeftBrace, "to open a block")) {
        return finish(NodeKind::Block, m, token);
    }
    parseStatementsInto();
    expect(TokenKind::RightBrace, "to close the block");
    return finish(NodeKind::Block, m, token);
}

void Parser::parseStatementsInto() {
    // Line breaks end statements again here, even when the block stands inside parentheses where
    // they were switched off.
    withNewlines(true, [&] {
        while (!at(TokenKind::RightBrace) && !atEnd()) {
            const std::size_t start = pos_;
            push(parseStatement());
            expectItemEnd(start, false);
            // Guarantees progress: if neither the statement nor the recovery consumed a token, the
            // loop would repeat forever at the same position.
            if (pos_ == start) {
                advance();
            }
        }
    });
}

NodeId Parser::parseStatement() {
    // Nested blocks recurse through here, so this bounds their depth. On failure the position is
    // already at the last token, which lets the enclosing loops run out.
    const DepthGuard guard(*this);
    if (!guard.ok) {
        return errorNode();
    }
    switch (kind()) {
        case TokenKind::At:
        case TokenKind::KwLet:
        case TokenKind::KwVar: return parseLocal();
        case TokenKind::KwIf: return parseIf();
        case TokenKind::KwWhile: {
            const Mark m = mark();
            const std::uint32_t token = advance();
            push(parseExpression());
            push(parseBlock());
            return finish(NodeKind::WhileStatement, m, token);
        }
        case TokenKind::KwFor: return parseFor();
        case TokenKind::KwBreak: return leaf(NodeKind::BreakStatement, advance());
        case TokenKind::KwContinue: return leaf(NodeKind::ContinueStatement, advance());
        case TokenKind::KwReturn: {
            const Mark m = mark();
            const std::uint32_t token = advance();
            // A value must start on the same line: `return` followed by a line break and `x` is a
            // bare return and then a separate statement `x`.
            const bool value = !atEnd() && !at(TokenKind::RightBrace) && !at(TokenKind::Semicolon) &&
                               !current().newlineBefore();
            push(value ? parseExpression() : absentNode);
            return finish(NodeKind::ReturnStatement, m, token);
        }
        case TokenKind::KwThrow:
        case TokenKind::KwYield: {
            const Mark m = mark();
            // The kind must be read before advance() moves past the keyword. Unlike `return`, both
            // forms require an operand.
            const NodeKind k = at(TokenKind::KwThrow) ? NodeKind::ThrowStatement : NodeKind::YieldStatement;
            const std::uint32_t token = advance();
            push(parseExpression());
            return finish(k, m, token);
        }
        case TokenKind::KwTry: return parseTry();
        case TokenKind::KwElse:
            // The `else` itself is not consumed; the error makes expectItemEnd() skip it together
            // with any braced body that follows.
            errorAtCurrent(DiagnosticCode::ExpectedExpression, "expected a statement ('else' needs a preceding 'if')");
            return errorNode();
        default: break;
    }
    const Mark m = mark();
    statementStart_ = pos_;
    const NodeId expression = parseExpression();
    if (at(TokenKind::Equal)) {
        const NodeKind target = nodes_[expression].kind;
        // The target was parsed as an ordinary expression, so its form is checked afterwards: `a.b
        // = 1` and `a[0] = 1` pass, `f() = 1` does not. An Error target passes because its mistake
        // was already reported. The Assignment node is built even for a bad target, so the right
        // side is still parsed.
        const bool assignable = (target == NodeKind::Identifier && nodes_[expression].childCount == 0) ||
                                (target == NodeKind::Member && !nodes_[expression].has(NullSafe)) ||
                                target == NodeKind::Index || target == NodeKind::Error;
        if (!assignable) {
            errorHere(DiagnosticCode::InvalidAssignmentTarget,
                      "only a variable, a field, a property or an indexed element can be assigned");
        }
        const std::uint32_t token = advance();
        push(expression);
        push(parseExpression());
        return finish(NodeKind::Assignment, m, token);
    }
    push(expression);
    return finish(NodeKind::ExpressionStatement, m, firstTokenOf(expression));
}

NodeId Parser::parseLocal() {
    const Mark m = mark();
    // The children are annotations, type or absentNode, and initial value; the name is kept only
    // as the node's token.
    push(parseAnnotations());
    std::uint16_t flags = 0;
    if (at(TokenKind::KwVar)) {
        flags = Mutable;
        advance();
    } else if (!expect(TokenKind::KwLet, "after the annotations of a local")) {
        // finish() is not reached on this path, so the pushed annotations must be dropped here or
        // they would become children of the enclosing node.
        scratch_.resize(m.scratch);
        return errorNode();
    }
    const std::uint32_t token = expectNameToken("a variable name");
    push(accept(TokenKind::Colon) ? parseType() : absentNode);
    expect(TokenKind::Equal, "and an initial value (every variable starts with a value)");
    push(parseExpression());
    return finish(NodeKind::LocalDecl, m, token, flags);
}

// An `else if` chain is read in a loop and its nodes made innermost first, so
// a long chain costs no stack here (the tree height limit still bounds it).
NodeId Parser::parseIf() {
    struct Branch {
        std::uint32_t firstToken;
        std::uint32_t token;
        NodeId condition;
        NodeId then;
    };
    std::vector<Branch> branches;
    NodeId otherwise = absentNode;
    for (;;) {
        // Heights are noted only once nodes are made, after the whole chain is read, so the limit
        // has to be checked while reading too.
        if (branches.size() >= maximumTreeHeight) {
            noteTooDeep();
            break;
        }
        const auto firstToken = static_cast<std::uint32_t>(pos_);
        const std::uint32_t token = advance();
        const NodeId condition = parseExpression();
        const NodeId then = parseBlock();
        branches.push_back({firstToken, token, condition, then});
        if (!at(TokenKind::KwElse)) {
            break;
        }
        advance();
        if (!at(TokenKind::KwIf)) {
            otherwise = parseBlock();
            break;
        }
    }
    // For `if a {} else if b {} else {}` the node of `b` is made first with the last block as its
    // third child, then the node of `a` takes the node of `b` as its third child.
    for (auto it = branches.rbegin(); it != branches.rend(); ++it) {
        otherwise = make(NodeKind::IfStatement, it->token, it->firstToken, {it->condition, it->then, otherwise});
    }
    return otherwise;
}

NodeId Parser::parseFor() {
    const Mark m = mark();
    const std::uint32_t token = advance();
    parseLoopHeadInto();
    push(parseBlock());
    return finish(NodeKind::ForStatement, m, token);
}

NodeId Parser::parseTry() {
    const Mark m = mark();
    const std::uint32_t token = advance();
    push(parseBlock());
    // A second mark gathers only the clauses into the list; the try block pushed before it stays
    // on the scratch stack for the outer finish().
    const Mark catches = mark();
    while (at(TokenKind::KwCatch)) {
        const Mark c = mark();
        advance();
        const std::uint32_t name = expectNameToken("the caught value's name");
        expect(TokenKind::Colon, "before the caught type");
        push(parseType());
        push(parseBlock());
        push(finish(NodeKind::CatchClause, c, name));
    }
    const NodeId catchList = finish(NodeKind::List, catches, catches.firstToken);
    push(catchList);
    if (accept(TokenKind::KwFinally)) {
        push(parseBlock());
    } else {
        push(absentNode);
        // Without `finally`, at least one catch clause is required; an empty catch list is
        // accepted when `finally` is present.
        if (nodes_[catchList].childCount == 0) {
            errorHere(DiagnosticCode::ExpectedToken, "expected 'catch' or 'finally' after the try block, found " + found());
        }
    }
    return finish(NodeKind::TryStatement, m, token);
}

// Pushes exactly three children, the loop variable, the index variable or absentNode, and the
// iterated expression, under the mark of the caller, which must call finish() itself.
void Parser::parseLoopHeadInto() {
    push(parseName("a loop variable"));
    push(accept(TokenKind::Comma) ? parseName("an index variable") : absentNode);
    expect(TokenKind::KwIn, "after the loop variable");
    push(parseExpression());
}

}  // namespace vesk::compiler::parsing
