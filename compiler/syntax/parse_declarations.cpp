/*
 * Parses everything outside statement and expression bodies by recursive descent, from the whole
 * file down to type names. parseFile loops over the items, parseDeclaration reads annotations and
 * modifiers and passes its mark to the routine for the keyword, and bodies come back to
 * parseDeclaration with a narrower context. A routine usually takes a mark, pushes child nodes on
 * the shared scratch_ stack and lets finish gather them into one node, so the order of pushes is
 * the order of children. Optional parts push absentNode or an empty list to hold their place, and
 * repeated parts come last.
 */
#include "compiler/syntax/parser_internal.hpp"

// Files, imports, annotations, declarations, members and types.
namespace vesk::compiler::parsing {

// Child 0 is the package clause or absentNode, and the items start at child 1. Imports are
// accepted between declarations too, since the loop enforces no order.
NodeId Parser::parseFile() {
    const Mark m = mark();
    if (at(TokenKind::KwPackage)) {
        const Mark p = mark();
        const std::uint32_t token = advance();
        push(parseQualifiedName(true));
        push(finish(NodeKind::PackageClause, p, token));
        expectItemEnd(p.firstToken, true);
    } else {
        push(absentNode);
    }
    while (!atEnd()) {
        const std::size_t start = pos_;
        if (at(TokenKind::KwImport)) {
            push(parseImport());
        } else if (at(TokenKind::RightBrace)) {
            errorAtCurrent(DiagnosticCode::ExpectedDeclaration, "expected a declaration");
            // The stray brace is consumed and panic_ cleared, so errors in the next declaration
            // are reported afresh. The continue skips expectItemEnd, so a declaration may follow
            // the brace on the same line.
            advance();
            panic_ = false;
            continue;
        } else {
            push(parseDeclaration(DeclarationContext::TopLevel));
        }
        expectItemEnd(start, true);
        // An item that consumed no token would be tried again forever, so one token is dropped to
        // force progress.
        if (pos_ == start) {
            advance();
        }
    }
    return finish(NodeKind::File, m, m.firstToken);
}

NodeId Parser::parseImport() {
    const Mark m = mark();
    const std::uint32_t token = advance();
    push(parseQualifiedName(true));
    if (atWord("as")) {
        advance();
        push(parseName("an alias"));
    } else {
        push(absentNode);
    }
    return finish(NodeKind::Import, m, token);
}

// Returns a List even when there are no annotations, so that child 0 of a declaration, parameter
// or variant is present in every case.
NodeId Parser::parseAnnotations() {
    const Mark m = mark();
    while (at(TokenKind::At)) {
        const Mark a = mark();
        const std::uint32_t token = advance();
        push(parseQualifiedName(false));
        // A '(' on a later line is not taken as arguments but left to whatever follows the
        // annotation.
        if (at(TokenKind::LeftParen) && !current().newlineBefore()) {
            parseArgumentsInto();
        }
        push(finish(NodeKind::Annotation, a, token));
    }
    return finish(NodeKind::List, m, m.firstToken);
}

// Collects modifiers in any order until another kind of token appears. A conflicting modifier is
// reported but still merged and consumed, so the result can hold two visibilities at once.
std::uint16_t Parser::parseModifiers() {
    std::uint16_t flags = 0;
    for (;;) {
        std::uint16_t flag = 0;
        switch (kind()) {
            case TokenKind::KwPublic: flag = Public; break;
            case TokenKind::KwPrivate: flag = Private; break;
            case TokenKind::KwInternal: flag = Internal; break;
            case TokenKind::KwOverride: flag = Override; break;
            default: return flags;
        }
        constexpr std::uint16_t visibilities = Public | Private | Internal;
        // The first half catches an exact repeat, such as 'override override'. The second catches
        // two visibilities: after 'public', 'private' shares no bit with flags, but both lie in
        // the visibility mask.
        const bool conflict = (flags & flag) != 0 || ((flags & visibilities) != 0 && (flag & visibilities) != 0);
        if (conflict) {
            errorAtToken(DiagnosticCode::InvalidModifier, pos_,
                         "modifier '" + std::string(text(pos_)) + "' repeats or contradicts an earlier one");
        }
        flags |= flag;
        advance();
    }
}

// The mark is taken before the annotations are pushed and is handed on with them, so the called
// routine's finish picks up the annotation list as child 0. Those routines must not take a mark of
// their own for the declaration node.
NodeId Parser::parseDeclaration(DeclarationContext context) {
    const DepthGuard guard(*this);
    if (!guard.ok) {
        return errorNode();
    }
    const Mark m = mark();
    push(parseAnnotations());
    const std::uint16_t flags = parseModifiers();
    const bool member = context != DeclarationContext::TopLevel;
    // Functions are allowed in every context, while type declarations are top-level only. A
    // keyword that does not fit the context breaks out to the error below without being consumed;
    // the caller's loop deals with it.
    switch (kind()) {
        case TokenKind::KwFun: return parseFunction(m, flags);
        case TokenKind::KwClass: if (!member) return parseAggregate(m, flags, NodeKind::ClassDecl); break;
        case TokenKind::KwStruct: if (!member) return parseAggregate(m, flags, NodeKind::StructDecl); break;
        case TokenKind::KwAnnotation: if (!member) return parseAggregate(m, flags, NodeKind::AnnotationDecl); break;
        case TokenKind::KwInterface: if (!member) return parseInterface(m, flags); break;
        case TokenKind::KwEnum: if (!member) return parseEnum(m, flags); break;
        case TokenKind::KwExtension: if (!member) return parseExtension(m, flags); break;
        case TokenKind::KwLet:
        case TokenKind::KwVar:
            // An extension cannot add a field, nor a file a variable; the checker says so (parsed here for a
            // clear message). A top-level `let` is a constant.
            if (context != DeclarationContext::Interface) {
                return parseField(m, flags);
            }
            break;
        case TokenKind::KwConstructor:
            if (context == DeclarationContext::Aggregate) return parseConstructor(m, flags);
            break;
        case TokenKind::KwProperty:
            if (context == DeclarationContext::Aggregate || context == DeclarationContext::Extension) {
                return parseProperty(m, flags);
            }
            break;
        default: break;
    }
    // No finish will collect the annotation list here, so it has to be dropped; left on the stack,
    // it would become a child of the enclosing node.
    scratch_.resize(m.scratch);
    if (member) {
        errorAtCurrent(DiagnosticCode::ExpectedMember, "expected a member declaration");
    } else {
        errorAtCurrent(DiagnosticCode::ExpectedDeclaration, "expected a declaration");
    }
    return errorNode();
}

// Without a '<' this yields an empty List. Each parameter has two children, the bound after ':'
// and the default after '=', with absentNode for a missing one.
NodeId Parser::parseTypeParameters() {
    const Mark m = mark();
    if (accept(TokenKind::Less)) {
        withNewlines(false, [&] {
            do {
                // Checked at the top of each round, so both a trailing comma and an empty '<>' are
                // accepted.
                if (at(TokenKind::Greater)) {
                    break;
                }
                const Mark p = mark();
                const std::uint32_t token = expectNameToken("a type parameter name");
                push(accept(TokenKind::Colon) ? parseType() : absentNode);
                push(accept(TokenKind::Equal) ? parseType() : absentNode);
                push(finish(NodeKind::TypeParameter, p, token));
            } while (accept(TokenKind::Comma));
            expect(TokenKind::Greater, "to close the type parameters");
        });
    }
    return finish(NodeKind::List, m, m.firstToken);
}

NodeId Parser::parseParameters() {
    const Mark m = mark();
    expect(TokenKind::LeftParen, "to open the parameters");
    parseDelimitedInto(TokenKind::RightParen, "to close the parameters",
                       [&] { push(parseParameter(ParameterForm::Declared)); });
    return finish(NodeKind::List, m, m.firstToken);
}

// The three children are annotations, type and default value. A declared parameter must have a
// type and may have a default; a lambda parameter may omit the type, so a plain 'x' gives an empty
// list and two absent nodes.
NodeId Parser::parseParameter(ParameterForm form) {
    const Mark m = mark();
    push(parseAnnotations());
    const std::uint32_t token = expectNameToken("a parameter name");
    const bool declared = form == ParameterForm::Declared;
    if (declared || at(TokenKind::Colon)) {
        expect(TokenKind::Colon, "before the parameter's type");
        push(parseType());
    } else {
        push(absentNode);
    }
    // For a lambda parameter the '=' is not even consumed, so it surfaces as an error where the
    // lambda expects its next token.
    push(declared && accept(TokenKind::Equal) ? parseExpression() : absentNode);
    return finish(NodeKind::Parameter, m, token);
}

// Children are annotations, type parameters, parameters, return type and body. A missing body is
// accepted in any context at this stage.
NodeId Parser::parseFunction(const Mark& m, std::uint16_t flags) {
    advance();  // fun
    const std::uint32_t token = expectNameToken("a function name");
    push(parseTypeParameters());
    push(parseParameters());
    push(accept(TokenKind::Colon) ? parseType() : absentNode);
    push(at(TokenKind::LeftBrace) ? parseBlock() : absentNode);
    return finish(NodeKind::FunctionDecl, m, token, flags);
}

NodeId Parser::parseTypeList() {
    const Mark m = mark();
    do {
        push(parseType());
    } while (accept(TokenKind::Comma));
    return finish(NodeKind::List, m, m.firstToken);
}

// Pushes the members straight onto the enclosing declaration's children, so the caller must have
// pushed its fixed children first. Like parseFile, it drops a token when a member consumed none.
void Parser::parseMembersInto(DeclarationContext context) {
    expect(TokenKind::LeftBrace, "to open the body");
    withNewlines(true, [&] {
        while (!at(TokenKind::RightBrace) && !atEnd()) {
            const std::size_t start = pos_;
            push(parseDeclaration(context));
            expectItemEnd(start, true);
            if (pos_ == start) {
                advance();
            }
        }
    });
    expect(TokenKind::RightBrace, "to close the body");
}

// Shared by classes, structs and annotation declarations. Annotations, type parameters, one
// 'extends' type and the 'implements' list fill children 0 to 3, and members start at child 4.
NodeId Parser::parseAggregate(const Mark& m, std::uint16_t flags, NodeKind k) {
    advance();
    const std::uint32_t token = expectNameToken("a type name");
    push(parseTypeParameters());
    push(accept(TokenKind::KwExtends) ? parseType() : absentNode);
    push(accept(TokenKind::KwImplements) ? parseTypeList() : emptyList());
    parseMembersInto(DeclarationContext::Aggregate);
    return finish(k, m, token, flags);
}

// Unlike an aggregate, 'extends' takes a list here and there is no 'implements', so members start
// at child 3.
NodeId Parser::parseInterface(const Mark& m, std::uint16_t flags) {
    advance();
    const std::uint32_t token = expectNameToken("an interface name");
    push(parseTypeParameters());
    push(accept(TokenKind::KwExtends) ? parseTypeList() : emptyList());
    parseMembersInto(DeclarationContext::Interface);
    return finish(NodeKind::InterfaceDecl, m, token, flags);
}

NodeId Parser::parseExtension(const Mark& m, std::uint16_t flags) {
    advance();
    push(parseTypeParameters());
    // An extension has no name, so the first token of the extended type stands in as the node's
    // token.
    const std::uint32_t token = static_cast<std::uint32_t>(pos_);
    push(parseType());
    push(accept(TokenKind::KwImplements) ? parseTypeList() : emptyList());
    parseMembersInto(DeclarationContext::Extension);
    return finish(NodeKind::ExtensionDecl, m, token, flags);
}

NodeId Parser::parseEnum(const Mark& m, std::uint16_t flags) {
    advance();
    const std::uint32_t token = expectNameToken("an enum name");
    push(parseTypeParameters());
    expect(TokenKind::LeftBrace, "to open the variants");
    parseDelimitedInto(TokenKind::RightBrace, "after the variants (separate variants with ',')", [&] {
        const Mark v = mark();
        push(parseAnnotations());
        const std::uint32_t variant = expectNameToken("a variant name");
        // A variant without parentheses gets an empty list, so 'None' and 'Circle(r: Double)' both
        // have two children.
        push(at(TokenKind::LeftParen) ? parseParameters() : emptyList());
        push(finish(NodeKind::EnumVariant, v, variant));
    });
    return finish(NodeKind::EnumDecl, m, token, flags);
}

// Must be called at 'let' or 'var', since the keyword consumed here decides the Mutable flag.
NodeId Parser::parseField(const Mark& m, std::uint16_t flags) {
    if (advanceKind() == TokenKind::KwVar) {
        flags |= Mutable;
    }
    const std::uint32_t token = expectNameToken("a field name");
    expect(TokenKind::Colon, "before the field's type");
    push(parseType());
    push(accept(TokenKind::Equal) ? parseExpression() : absentNode);
    return finish(NodeKind::FieldDecl, m, token, flags);
}

// Finished accessors wait in locals rather than on scratch_, and are pushed at the end as getter,
// then setter, whichever of them are present.
NodeId Parser::parseProperty(const Mark& m, std::uint16_t flags) {
    advance();
    const std::uint32_t token = expectNameToken("a property name");
    expect(TokenKind::Colon, "before the property's type");
    push(parseType());
    expect(TokenKind::LeftBrace, "to open the accessors");
    NodeId getter = absentNode;
    NodeId setter = absentNode;
    withNewlines(true, [&] {
        while (!at(TokenKind::RightBrace) && !atEnd()) {
            const Mark a = mark();
            // A 'get' is taken only once and only before 'set'; in the other order or repeated, it
            // falls to the error branch.
            if (atWord("get") && getter == absentNode && setter == absentNode) {
                const std::uint32_t word = advance();
                // Holds the place of the setter's value name, so that both accessors keep the body
                // as child 1.
                push(absentNode);
                push(parseBlock());
                getter = finish(NodeKind::Accessor, a, word);
            } else if (atWord("set") && setter == absentNode) {
                const std::uint32_t word = advance();
                expect(TokenKind::LeftParen, "before the new value's name");
                push(parseName("the new value's name"));
                expect(TokenKind::RightParen, "after the new value's name");
                push(parseBlock());
                setter = finish(NodeKind::Accessor, a, word);
            } else {
                errorAtCurrent(DiagnosticCode::InvalidAccessor,
                               "expected 'get { ... }' and then optionally 'set(value) { ... }'");
                synchronizeStatement(pos_);
                // Recovery may stop without moving, so a token is skipped to keep the loop going;
                // the closing brace is spared because it ends the loop.
                if (!at(TokenKind::RightBrace)) {
                    advance();
                }
            }
        }
    });
    if (getter == absentNode && !panic_) {
        errorHere(DiagnosticCode::InvalidAccessor, "a property needs a 'get' accessor");
    }
    expect(TokenKind::RightBrace, "to close the accessors");
    push(getter);
    push(setter);
    return finish(NodeKind::PropertyDecl, m, token, flags);
}

// Reads a qualified name, optional type arguments and one optional '?'. It does not take a '('
// after the name; that form exists only inside type arguments.
NodeId Parser::parseType() {
    const DepthGuard guard(*this);
    if (!guard.ok) {
        return errorNode();
    }
    if (!atName()) {
        errorHere(DiagnosticCode::ExpectedType, "expected a type, found " + found());
        return errorNode();
    }
    const Mark m = mark();
    push(parseQualifiedName(false));
    if (at(TokenKind::Less)) {
        advance();
        withNewlines(false, [&] {
            do {
                push(parseTypeArgument());
            } while (accept(TokenKind::Comma));
            expect(TokenKind::Greater, "to close the type arguments");
        });
    }
    const std::uint16_t flags = accept(TokenKind::Question) ? Nullable : 0;
    return finish(NodeKind::TypeName, m, m.firstToken, flags);
}

// A leading '?' is a wildcard by itself, whereas a '?' after a type is consumed by parseType as
// nullability. A type followed by '(' becomes a SignatureType: 'Integer(String, Long)' has the
// children Integer, String, Long.
NodeId Parser::parseTypeArgument() {
    if (at(TokenKind::Question)) {
        return leaf(NodeKind::WildcardType, advance());
    }
    const Mark m = mark();
    const NodeId type = parseType();
    if (!at(TokenKind::LeftParen)) {
        return type;
    }
    push(type);
    const std::uint32_t token = advance();
    parseDelimitedInto(TokenKind::RightParen, "to close the signature's parameter types",
                       [&] { push(parseType()); });
    return finish(NodeKind::SignatureType, m, token);
}

// Decides by lookahead whether a '<' in an expression opens type arguments or is a comparison. The
// index must be at the '<'. The matching '>' has to be followed by '(', '.' or '::', so
// 'f<Integer>(x)' qualifies and 'a < b > c' does not. By the same rule, 'a < b, c > (d)' reads as
// type arguments.
bool Parser::looksLikeTypeArguments(std::size_t index) const noexcept {
    int depth = 0;
    // Stopping before the last token keeps the read of tokens_[j + 1] in range, and the 256 bounds
    // the cost of each lookup.
    const std::size_t limit = std::min(tokens_.size() - 1, index + 256);
    for (std::size_t j = index; j < limit; ++j) {
        switch (tokens_[j].kind) {
            case TokenKind::Less: ++depth; break;
            case TokenKind::Greater:
                if (--depth == 0) {
                    const TokenKind next = tokens_[j + 1].kind;
                    return next == TokenKind::LeftParen || next == TokenKind::Dot ||
                           next == TokenKind::ColonColon;
                }
                break;
            case TokenKind::Identifier: case TokenKind::Dot: case TokenKind::Comma:
            case TokenKind::Question: case TokenKind::LeftParen: case TokenKind::RightParen:
                break;
            default: return false;
        }
    }
    return false;
}

// Pushes onto the caller's open node, so the caller needs its mark first. If the lookahead says
// no, nothing is consumed and '<' remains for parseBinary.
void Parser::parseTypeArgumentsInto() {
    if (at(TokenKind::Less) && looksLikeTypeArguments(pos_)) {
        advance();
        withNewlines(false, [&] {
            do {
                push(parseTypeArgument());
            } while (accept(TokenKind::Comma));
            expect(TokenKind::Greater, "to close the type arguments");
        });
    }
}

// The keyword serves as the node's token because there is no name. The body is required, unlike a
// function's.
NodeId Parser::parseConstructor(const Mark& m, std::uint16_t flags) {
    const std::uint32_t token = advance();
    push(parseParameters());
    push(parseBlock());
    return finish(NodeKind::ConstructorDecl, m, token, flags);
}

}  // namespace vesk::compiler::parsing
