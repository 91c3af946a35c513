/*
 * Parses expressions by precedence climbing, together with the constructs that can stand as
 * operands: literals, lambdas, conditionals, switches and collections. parseBinary handles
 * operator levels, parseUnary prefixes, parsePostfix the chain of accesses and calls, and
 * parsePrimary the operand itself, which leads back to parseExpression for nested parts. Children
 * go through the scratch_ stack as in the declaration code, or straight to make when their number
 * is fixed. Line breaks matter throughout: where they count, an operator, '(', '[' or '!!' on a
 * new line does not continue the expression.
 */
#include "compiler/syntax/parser_internal.hpp"

#include <charconv>
#include <cmath>

// Expressions, lambdas, switches, patterns and collection literals.
namespace vesk::compiler::parsing {

// Looks at the current token without consuming it; a higher level binds tighter. For other tokens
// the default level must be below 0, because parseBinary(0) stops only when the level is lower
// than its minimum.
BinaryOperator Parser::binaryOperator() const noexcept {
    switch (kind()) {
        case TokenKind::PipePipe: return {0, Associativity::Left};
        case TokenKind::AmpAmp: return {1, Associativity::Left};
        case TokenKind::EqualEqual:
        case TokenKind::BangEqual: return {2, Associativity::None};
        case TokenKind::Less:
        case TokenKind::LessEqual: return {3, Associativity::None};
        // A '>' and an '=' arrive here as separate tokens, which lets parseType close
        // 'List<Integer>=' at the '>' and leave the '=' for an initializer. Only when the two
        // touch, byteStart equal to byteEnd, do they count as one operator of two tokens.
        case TokenKind::Greater: {
            const Token& next = tokens_[pos_ + 1];
            const bool joined = next.kind == TokenKind::Equal && next.byteStart == current().byteEnd;
            return {3, Associativity::None, joined ? 2 : 1};
        }
        case TokenKind::PlusPlus: return {4, Associativity::Left};
        case TokenKind::QuestionQuestion: return {5, Associativity::Right};
        case TokenKind::Plus:
        case TokenKind::Minus: return {6, Associativity::Left};
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Percent: return {7, Associativity::Left};
        default: return {};
    }
}

NodeId Parser::parseExpression() {
    const DepthGuard guard(*this);
    if (!guard.ok) {
        return errorNode();
    }
    return parseBinary(0);
}

// Parses operators of at least minimumLevel and returns at the first weaker one, which an outer
// call then handles. In 'a + b * c', '+' has level 6, so the right side is read with minimum 7 and
// takes 'b * c' whole.
NodeId Parser::parseBinary(int minimumLevel) {
    NodeId left = parseUnary();
    int previousNonAssociative = -1;
    for (;;) {
        const BinaryOperator op = binaryOperator();
        // The break is tested before the operator only, so 'a -' may continue on the next line,
        // while a line starting with '- b' begins something new where line breaks count.
        if (op.level < minimumLevel || lineBreakHere()) {
            return left;
        }
        // Since this level is remembered per loop, 'a < b < c' is reported but '(a < b) < c' is
        // not, as the parenthesized part is a finished operand. 'a < b == c' also passes, because
        // levels 3 and 2 differ. Parsing goes on after the report.
        if (op.associativity == Associativity::None && previousNonAssociative == op.level) {
            errorHere(DiagnosticCode::ChainedComparison,
                      "comparisons do not chain; combine them with '&&' or parentheses");
        }
        const std::uint32_t token = advance();
        // The '>' is rewritten to '>=' only once the operator is accepted. binaryOperator has no
        // case for GreaterEqual, so changing the token before the level check would make an outer
        // call stop there. The '=' stays in the token list, flagged as Fused, so token indices do
        // not shift.
        if (op.tokenCount == 2) {
            Token& fused = tokens_[token];
            fused.kind = TokenKind::GreaterEqual;
            fused.byteEnd = current().byteEnd;
            fused.utf16End = current().utf16End;
            tokens_[advance()].flags |= Token::Fused;
        }
        const int next = op.associativity == Associativity::Right ? op.level : op.level + 1;
        const DepthGuard guard(*this);
        const NodeId right = guard.ok ? parseBinary(next) : errorNode();
        left = makeBinary(token, left, right);
        previousNonAssociative = op.associativity == Associativity::None ? op.level : -1;
    }
}

NodeId Parser::parseUnary() {
    // The sign is folded into the literal so that the lowest value, -2147483648, can be written at
    // all. It also binds before any postfix: '-5.abs()' calls abs on -5, whereas '-x.abs()'
    // negates the result of the call.
    if (at(TokenKind::Minus) && isNumber(kindAt(1))) {
        const std::uint32_t minus = advance();
        return parsePostfix(parseNumber(minus, true));
    }
    if (at(TokenKind::Minus) || at(TokenKind::Bang)) {
        const std::uint32_t token = advance();
        const DepthGuard guard(*this);
        const NodeId operand = guard.ok ? parseUnary() : errorNode();
        return make(NodeKind::Unary, token, token, {operand});
    }
    return parsePostfix(parsePrimary());
}

// Wraps the expression in one more node per round, so 'a.b(c)' becomes a Call around a Member.
// There is no case for '{', which is why a condition can be followed directly by its braces.
NodeId Parser::parsePostfix(NodeId expression) {
    for (;;) {
        const std::uint32_t first = firstTokenOf(expression);
        switch (kind()) {
            case TokenKind::Dot:
            case TokenKind::QuestionDot: {
                const std::uint16_t flags = at(TokenKind::QuestionDot) ? NullSafe : 0;
                advance();
                // The receiver was parsed before this node began, so the mark is built by hand: it
                // starts at the receiver's first token, and the receiver is pushed as child 0.
                const Mark m{first, scratch_.size()};
                push(expression);
                std::uint32_t token = static_cast<std::uint32_t>(pos_);
                if (atMemberName()) {
                    // Type arguments become further children after the receiver. A '.' is accepted
                    // even after a line break, so call chains can be split before the dot.
                    token = advance();
                    parseTypeArgumentsInto();
                } else {
                    errorHere(DiagnosticCode::ExpectedName, "expected a member name, found " + found());
                }
                expression = finish(NodeKind::Member, m, token, flags);
                break;
            }
            case TokenKind::ColonColon: {
                advance();
                expression = parseReference(first, expression);
                break;
            }
            case TokenKind::LeftParen: {
                // Without this check, a statement starting with '(' would turn the line above it
                // into a call.
                if (lineBreakHere()) {
                    return expression;
                }
                const Mark m{first, scratch_.size()};
                push(expression);
                const std::uint32_t token = static_cast<std::uint32_t>(pos_);
                parseArgumentsInto();
                expression = finish(NodeKind::Call, m, token);
                break;
            }
            case TokenKind::LeftBracket: {
                if (lineBreakHere()) {
                    return expression;
                }
                const std::uint32_t token = advance();
                const NodeId index = withNewlines(false, [&] { return parseExpression(); });
                expect(TokenKind::RightBracket, "to close the index");
                expression = make(NodeKind::Index, token, first, {expression, index});
                break;
            }
            case TokenKind::BangBang: {
                if (lineBreakHere()) {
                    return expression;
                }
                const std::uint32_t token = advance();
                expression = make(NodeKind::NonNull, token, first, {expression});
                break;
            }
            default: return expression;
        }
    }
}

// The '::' is already consumed, and receiver is absentNode for a leading '::name'. When the name
// is missing, the node is still built and points at the offending token, which is left unconsumed.
NodeId Parser::parseReference(std::uint32_t first, NodeId receiver) {
    if (at(TokenKind::KwClass)) {
        const std::uint32_t token = advance();
        return make(NodeKind::Reference, token, first, {receiver}, ClassReference);
    }
    if (!atMemberName()) {
        errorHere(DiagnosticCode::ExpectedName, "expected a name after '::', found " + found());
        return make(NodeKind::Reference, static_cast<std::uint32_t>(pos_), first, {receiver});
    }
    const std::uint32_t token = advance();
    return make(NodeKind::Reference, token, first, {receiver});
}

// The current token must be '('. Arguments are pushed onto the caller's open node, each wrapped
// with its value as the only child.
void Parser::parseArgumentsInto() {
    advance();  // (
    bool named = false;
    parseDelimitedInto(TokenKind::RightParen, "to close the arguments", [&] {
        const Mark m = mark();
        // A name followed by ':' can only be a named argument here, so one token of lookahead is
        // enough.
        if (atName() && kindAt(1) == TokenKind::Colon) {
            const std::uint32_t token = advance();
            advance();
            push(parseExpression());
            push(finish(NodeKind::Argument, m, token, Named));
            named = true;
            return;
        }
        // The misplaced argument is still parsed and kept, so the rest of the list is read
        // normally.
        if (named) {
            errorHere(DiagnosticCode::PositionalAfterNamed, "a positional argument cannot follow a named one");
        }
        push(parseExpression());
        push(finish(NodeKind::Argument, m, m.firstToken));
    });
}

NodeId Parser::parsePrimary() {
    switch (kind()) {
        case TokenKind::IntegerLiteral:
        case TokenKind::LongLiteral:
        case TokenKind::DoubleLiteral: return parseNumber(static_cast<std::uint32_t>(pos_), false);
        case TokenKind::StringLiteral: return leaf(NodeKind::StringLiteral, advance());
        case TokenKind::CodePointLiteral: return leaf(NodeKind::CodePointLiteral, advance());
        case TokenKind::KwTrue:
        case TokenKind::KwFalse: return leaf(NodeKind::BooleanLiteral, advance());
        case TokenKind::KwNull: return leaf(NodeKind::NullLiteral, advance());
        case TokenKind::KwThis: return leaf(NodeKind::This, advance());
        case TokenKind::KwSuper: return leaf(NodeKind::Super, advance());
        case TokenKind::Identifier: {
            const Mark m = mark();
            const std::uint32_t token = advance();
            parseTypeArgumentsInto();
            return finish(NodeKind::Identifier, m, token);
        }
        case TokenKind::LeftParen: {
            advance();
            // Line breaks stop counting inside the parentheses, so an operator may start a line
            // there. The parentheses themselves leave no node.
            const NodeId inner = withNewlines(false, [&] { return parseExpression(); });
            expect(TokenKind::RightParen, "to close the parenthesis");
            return inner;
        }
        case TokenKind::LeftBracket: return parseCollection();
        case TokenKind::LeftBrace: return parseLambda();
        case TokenKind::KwSwitch: return parseSwitch();
        case TokenKind::KwIf: return parseConditional();
        case TokenKind::ColonColon: {
            const std::uint32_t first = advance();
            return parseReference(first, absentNode);
        }
        default:
            // At the start of a statement the token itself is wrong; after
            // an operator or '=' the expression was left unfinished.
            if (pos_ == statementStart_) {
                errorAtCurrent(DiagnosticCode::ExpectedExpression, "expected an expression");
            } else {
                errorHere(DiagnosticCode::ExpectedExpression, "expected an expression, found " + found());
            }
            return errorNode();
    }
}

// first is where the node and a range error begin: the '-' for a negated literal, otherwise the
// number itself. The value is only checked, not stored; the sign survives as the Negated flag.
NodeId Parser::parseNumber(std::uint32_t first, bool negated) {
    const std::uint32_t token = advance();
    const TokenKind k = tokens_[token].kind;
    std::string digits;
    for (const char c : text(token)) {
        // Separators and the Long suffix would stop from_chars early: '1_000L' has to become
        // '1000'.
        if (c != '_' && c != 'L') {
            digits += c;
        }
    }
    bool inRange = true;
    NodeKind nodeKind = NodeKind::DoubleLiteral;
    if (k == TokenKind::DoubleLiteral) {
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        inRange = error == std::errc() && std::isfinite(value);
    } else {
        nodeKind = k == TokenKind::LongLiteral ? NodeKind::LongLiteral : NodeKind::IntegerLiteral;
        // Beyond the prefix at least one digit is needed, and the two prefix characters are
        // skipped because from_chars does not accept them.
        const bool hex = digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X');
        std::uint64_t value = 0;
        const char* begin = digits.data() + (hex ? 2 : 0);
        const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value, hex ? 16 : 10);
        const std::uint64_t maximum = k == TokenKind::LongLiteral ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 31);
        // The magnitude limit is 2^31 for Integer and 2^63 for Long, reached only with a minus
        // sign: 2147483648 fails, -2147483648 passes. Hex follows the same rule, so 0xFFFFFFFF,
        // which is 4294967295, is out of range for an Integer rather than read as -1.
        inRange = error == std::errc() && (negated ? value <= maximum : value < maximum);
    }
    // Malformed digits were reported by the lexer; only report range here.
    if (!inRange && !tokens_[token].malformed()) {
        errorAtToken(DiagnosticCode::NumberOutOfRange, first,
                     std::string("the literal is out of range for ") +
                         (nodeKind == NodeKind::IntegerLiteral ? "Integer (use the suffix L for a Long)"
                          : nodeKind == NodeKind::LongLiteral  ? "Long"
                                                               : "Double"));
    }
    return make(nodeKind, token, first, {}, negated ? Negated : 0);
}

// The children are condition, value and alternative, and the 'else' is mandatory. An 'else if'
// nests another ConditionalExpression as the third child.
NodeId Parser::parseConditional() {
    const Mark m = mark();
    const std::uint32_t token = advance();  // if
    push(parseExpression());
    // Each branch is one expression in braces.
    const auto branch = [&] {
        expect(TokenKind::LeftBrace, "to open the branch's value");
        const NodeId value = withNewlines(false, [&] { return parseExpression(); });
        expect(TokenKind::RightBrace, "to close the branch's value");
        return value;
    };
    push(branch());
    expect(TokenKind::KwElse, "(a conditional expression has both branches)");
    push(at(TokenKind::KwIf) ? parseConditional() : branch());
    return finish(NodeKind::ConditionalExpression, m, token);
}

NodeId Parser::parseLambda() {
    const Mark m = mark();
    const std::uint32_t token = advance();  // {
    const Mark parameters = mark();
    // Parameters are recognized by the token after the first name: 'x ->', 'x, y ->' and 'x:
    // Integer ->' qualify, while '{ x + 1 }' is a body alone.
    const bool hasParameters =
        atName() && (kindAt(1) == TokenKind::Comma || kindAt(1) == TokenKind::Arrow || kindAt(1) == TokenKind::Colon);
    if (hasParameters) {
        withNewlines(false, [&] {
            do {
                push(parseParameter(ParameterForm::Lambda));
            } while (accept(TokenKind::Comma));
        });
        expect(TokenKind::Arrow, "after the lambda's parameters");
    }
    // The list is finished, possibly empty, before the body's mark is taken. With the steps
    // swapped, the body's Block would swallow the parameter list.
    push(finish(NodeKind::List, parameters, parameters.firstToken));
    const Mark body{token, scratch_.size()};
    parseStatementsInto();
    expect(TokenKind::RightBrace, "to close the lambda");
    push(finish(NodeKind::Block, body, token));
    return finish(NodeKind::Lambda, m, token);
}

NodeId Parser::parseSwitch() {
    const Mark m = mark();
    const std::uint32_t token = advance();
    push(parseExpression());
    expect(TokenKind::LeftBrace, "to open the cases");
    withNewlines(true, [&] {
        while (at(TokenKind::KwCase)) {
            const Mark c = mark();
            const std::uint32_t caseToken = advance();
            push(parsePattern());
            push(parseBlock());
            push(finish(NodeKind::SwitchCase, c, caseToken));
        }
    });
    // Each finished case leaves one node on the stack, so a size of 1 above the mark means that
    // only the switched value is there. Nothing is reported while panic_ is set.
    if (scratch_.size() - m.scratch == 1 && !panic_) {
        errorHere(DiagnosticCode::SwitchWithoutCase, "a switch needs at least one 'case', found " + found());
    }
    expect(TokenKind::RightBrace, "after the cases (each case is 'case pattern { ... }')");
    return finish(NodeKind::Switch, m, token);
}

NodeId Parser::parsePattern() {
    const DepthGuard guard(*this);
    if (!guard.ok) {
        return errorNode();
    }
    switch (kind()) {
        case TokenKind::Underscore: return leaf(NodeKind::WildcardPattern, advance());
        case TokenKind::IntegerLiteral: case TokenKind::LongLiteral: case TokenKind::DoubleLiteral:
        case TokenKind::StringLiteral: case TokenKind::CodePointLiteral: case TokenKind::KwTrue:
        case TokenKind::KwFalse: case TokenKind::Minus: {
            const std::uint32_t first = static_cast<std::uint32_t>(pos_);
            // A '-' starts a pattern only in front of a number; anything else leaves the switch
            // for the error below.
            if (at(TokenKind::Minus) && !isNumber(kindAt(1))) {
                break;
            }
            const NodeId literal = parseUnary();
            return make(NodeKind::LiteralPattern, first, first, {literal});
        }
        // Binding a name takes an explicit 'let'. A bare name is read as a variant, with or
        // without patterns in parentheses.
        case TokenKind::KwLet: {
            const Mark m = mark();
            advance();
            const std::uint32_t token = expectNameToken("the bound name");
            push(accept(TokenKind::Colon) ? parseType() : absentNode);
            return finish(NodeKind::BindingPattern, m, token);
        }
        case TokenKind::Identifier: {
            const Mark m = mark();
            const std::uint32_t token = advance();
            if (accept(TokenKind::LeftParen)) {
                parseDelimitedInto(TokenKind::RightParen, "to close the variant's patterns",
                                   [&] { push(parsePattern()); });
            }
            return finish(NodeKind::VariantPattern, m, token);
        }
        default: break;
    }
    errorHere(DiagnosticCode::ExpectedPattern,
              "expected a pattern ('_', a literal, 'let name', or a variant), found " + found());
    return errorNode();
}

// An 'if' at the start of an element is read as a ConditionalElement, never as the conditional
// expression of parsePrimary. That makes 'else' optional here, with absentNode as the third child,
// and lets each branch hold another 'if' or 'for' element.
NodeId Parser::parseElement() {
    const DepthGuard guard(*this);
    if (!guard.ok) {
        return errorNode();
    }
    if (at(TokenKind::KwIf)) {
        const Mark m = mark();
        const std::uint32_t token = advance();
        push(parseExpression());
        push(parseBracedElement());
        if (accept(TokenKind::KwElse)) {
            push(at(TokenKind::KwIf) ? parseElement() : parseBracedElement());
        } else {
            push(absentNode);
        }
        return finish(NodeKind::ConditionalElement, m, token);
    }
    if (at(TokenKind::KwFor)) {
        const Mark m = mark();
        const std::uint32_t token = advance();
        parseLoopHeadInto();
        push(parseBracedElement());
        return finish(NodeKind::RepeatedElement, m, token);
    }
    return parseExpression();
}

NodeId Parser::parseCollection() {
    const Mark m = mark();
    const std::uint32_t token = advance();
    parseDelimitedInto(TokenKind::RightBracket, "to close the collection", [&] { push(parseElement()); });
    return finish(NodeKind::CollectionLiteral, m, token);
}

// Holds exactly one element: in '{ 1, 2 }' the comma is an error, because '}' is expected after
// the first. The braces leave no node.
NodeId Parser::parseBracedElement() {
    expect(TokenKind::LeftBrace, "to open the element");
    const NodeId element = parseElement();
    expect(TokenKind::RightBrace, "to close the element");
    return element;
}

}  // namespace vesk::compiler::parsing
