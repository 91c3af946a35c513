#include "compiler/syntax/parser.hpp"

#include <charconv>
#include <cmath>
#include <initializer_list>
#include <string>
#include <type_traits>

#include "compiler/syntax/lexer.hpp"

namespace vesk::compiler {
namespace {

// Where a declaration may stand; decides which member forms are allowed.
enum class DeclarationContext : std::uint8_t { TopLevel, Aggregate, Interface, Extension };

// Binary operators by precedence level, lowest first.
enum class Associativity : std::uint8_t { Left, Right, None };

struct BinaryOperator {
    int level = -1;
    Associativity associativity = Associativity::Left;
    int tokenCount = 1;  // `>` `=` written together form one operator
};

// The nesting depth beyond which the parser stops, so hostile input cannot
// exhaust the stack.
constexpr int maximumNesting = 256;

class Parser {
public:
    Parser(const SourceFile& file, DiagnosticList& diagnostics)
        : file_(file), diagnostics_(diagnostics), tokens_(tokenize(file, diagnostics)) {
        nodes_.reserve(tokens_.size() + 1);
        children_.reserve(tokens_.size());
        nodes_.push_back(Node{});  // node 0: absent
    }

    SyntaxTree run() {
        const NodeId root = parseFile();
        diagnostics_.sortByPosition();
        return SyntaxTree(file_, std::move(tokens_), std::move(nodes_), std::move(children_), root);
    }

private:
    // ---- tokens ---------------------------------------------------------

    [[nodiscard]] const Token& current() const noexcept { return tokens_[pos_]; }
    [[nodiscard]] TokenKind kind() const noexcept { return tokens_[pos_].kind; }
    [[nodiscard]] TokenKind kindAt(std::size_t ahead) const noexcept {
        const std::size_t index = pos_ + ahead;
        return index < tokens_.size() ? tokens_[index].kind : TokenKind::EndOfFile;
    }
    [[nodiscard]] bool at(TokenKind k) const noexcept { return kind() == k; }
    [[nodiscard]] bool atEnd() const noexcept { return at(TokenKind::EndOfFile); }
    [[nodiscard]] bool atWord(std::string_view word) const noexcept {
        return at(TokenKind::Identifier) && !current().escaped() && text(pos_) == word;
    }
    [[nodiscard]] std::string_view text(std::size_t index) const noexcept {
        const Token& t = tokens_[index];
        return file_.text().substr(t.byteStart, t.byteEnd - t.byteStart);
    }
    // True when a line break before the current token ends the construct
    // being parsed (line breaks inside parentheses and brackets do not).
    [[nodiscard]] bool lineBreakHere() const noexcept { return newlinesSignificant_ && current().newlineBefore(); }

    std::uint32_t advance() noexcept {
        const auto index = static_cast<std::uint32_t>(pos_);
        if (!atEnd()) {
            ++pos_;
        }
        return index;
    }

    bool accept(TokenKind k) noexcept {
        if (!at(k)) {
            return false;
        }
        advance();
        return true;
    }

    bool expect(TokenKind k, std::string_view context = {}) {
        if (accept(k)) {
            return true;
        }
        std::string message = "expected '" + std::string(describe(k)) + "'";
        if (!context.empty()) {
            message += " ";
            message += context;
        }
        errorHere(DiagnosticCode::ExpectedToken, message + ", found " + found());
        return false;
    }

    // ---- diagnostics ----------------------------------------------------

    // What stands where something was expected; a line break counts as the
    // end of the line unless `tokenItself` asks for the token after it.
    [[nodiscard]] std::string found(bool tokenItself = false) const {
        if (atEnd()) {
            return "end of file";
        }
        if (!tokenItself && current().newlineBefore() && pos_ > 0) {
            return "end of line";
        }
        std::string shown(text(pos_).substr(0, 24));
        return "'" + shown + "'";
    }

    // A missing token at the start of a line is reported where the previous
    // line ends, which is where it was forgotten.
    [[nodiscard]] SourcePosition errorPosition() const noexcept {
        const Token& t = current();
        if ((t.newlineBefore() || atEnd()) && pos_ > 0) {
            const Token& previous = tokens_[pos_ - 1];
            return {previous.byteEnd, previous.utf16End, previous.line,
                    previous.column + (previous.utf16End - previous.utf16Start)};
        }
        return {t.byteStart, t.utf16Start, t.line, t.column};
    }

    void errorHere(DiagnosticCode code, std::string message) { errorAt(code, errorPosition(), std::move(message)); }

    // An error about the current token itself (it cannot start what the
    // grammar needs here), reported at that token even on a new line.
    void errorAtCurrent(DiagnosticCode code, std::string_view expected) {
        errorAtToken(code, pos_, std::string(expected) + ", found " + found(true));
    }

    void errorAtToken(DiagnosticCode code, std::size_t index, std::string message) {
        const Token& t = tokens_[index];
        errorAt(code, {t.byteStart, t.utf16Start, t.line, t.column}, std::move(message));
    }

    // After an error, later errors are suppressed until the parser has
    // resynchronised at a statement or declaration boundary.
    void errorAt(DiagnosticCode code, const SourcePosition& position, std::string message) {
        const bool lexicalError = current().kind == TokenKind::Invalid;
        if (panic_ || tooDeep_ || lexicalError) {
            panic_ = true;  // an invalid token was reported by the lexer already
            return;
        }
        panic_ = true;
        diagnostics_.report(code, position, std::move(message));
    }

    // ---- nodes ----------------------------------------------------------

    struct Mark {
        std::uint32_t firstToken;
        std::size_t scratch;
    };

    [[nodiscard]] Mark mark() const noexcept { return {static_cast<std::uint32_t>(pos_), scratch_.size()}; }

    void push(NodeId id) { scratch_.push_back(id); }

    [[nodiscard]] std::uint32_t lastConsumed(std::uint32_t first) const noexcept {
        return pos_ > first ? static_cast<std::uint32_t>(pos_ - 1) : first;
    }

    NodeId finish(NodeKind k, const Mark& m, std::uint32_t token, std::uint16_t flags = 0) {
        Node n;
        n.kind = k;
        n.flags = flags;
        n.token = token;
        n.firstToken = m.firstToken;
        n.lastToken = lastConsumed(m.firstToken);
        if (pos_ == m.firstToken) {
            n.flags |= Empty;
        }
        n.childStart = static_cast<std::uint32_t>(children_.size());
        n.childCount = static_cast<std::uint32_t>(scratch_.size() - m.scratch);
        children_.insert(children_.end(), scratch_.begin() + static_cast<std::ptrdiff_t>(m.scratch), scratch_.end());
        scratch_.resize(m.scratch);
        nodes_.push_back(n);
        return static_cast<NodeId>(nodes_.size() - 1);
    }

    // A node whose children are already built, spanning from `firstToken` to
    // the last consumed token.
    NodeId make(NodeKind k, std::uint32_t token, std::uint32_t firstToken, std::initializer_list<NodeId> kids,
                std::uint16_t flags = 0) {
        Node n;
        n.kind = k;
        n.flags = flags;
        n.token = token;
        n.firstToken = firstToken;
        n.lastToken = lastConsumed(firstToken);
        n.childStart = static_cast<std::uint32_t>(children_.size());
        n.childCount = static_cast<std::uint32_t>(kids.size());
        children_.insert(children_.end(), kids.begin(), kids.end());
        nodes_.push_back(n);
        return static_cast<NodeId>(nodes_.size() - 1);
    }

    NodeId leaf(NodeKind k, std::uint32_t token, std::uint16_t flags = 0) { return make(k, token, token, {}, flags); }

    NodeId errorNode() {
        const auto token = static_cast<std::uint32_t>(pos_);
        Node n;
        n.kind = NodeKind::Error;
        n.token = token;
        n.firstToken = token;
        n.lastToken = token;
        n.flags = Empty;
        n.childStart = static_cast<std::uint32_t>(children_.size());
        nodes_.push_back(n);
        return static_cast<NodeId>(nodes_.size() - 1);
    }

    [[nodiscard]] std::uint32_t firstTokenOf(NodeId id) const noexcept { return nodes_[id].firstToken; }

    // Parses with line breaks significant or not, restoring the setting.
    template <typename F>
    auto withNewlines(bool significant, F&& parseInside) {
        const bool saved = newlinesSignificant_;
        newlinesSignificant_ = significant;
        if constexpr (std::is_void_v<decltype(parseInside())>) {
            parseInside();
            newlinesSignificant_ = saved;
        } else {
            auto result = parseInside();
            newlinesSignificant_ = saved;
            return result;
        }
    }

    // Items separated by commas, a trailing comma allowed, up to the token
    // `close` (then consumed), with line breaks insignificant.
    template <typename F>
    void parseDelimitedInto(TokenKind close, std::string_view closeContext, F&& parseItem) {
        withNewlines(false, [&] {
            while (!at(close) && !atEnd()) {
                parseItem();
                if (!accept(TokenKind::Comma)) {
                    break;
                }
            }
            expect(close, closeContext);
        });
    }

    // Guards recursion; false (after one report) when nesting is too deep.
    bool enter() {
        if (++depth_ <= maximumNesting) {
            return true;
        }
        if (!tooDeep_) {
            panic_ = false;
            errorHere(DiagnosticCode::NestingTooDeep, "the text is nested too deeply to parse");
            tooDeep_ = true;  // the rest of the file is not parsed, so nothing more is reported
        }
        pos_ = tokens_.size() - 1;  // give up on the rest of the file
        return false;
    }
    void leave() noexcept { --depth_; }

    struct DepthGuard {
        Parser& parser;
        bool ok;
        explicit DepthGuard(Parser& p) : parser(p), ok(p.enter()) {}
        ~DepthGuard() { parser.leave(); }
        DepthGuard(const DepthGuard&) = delete;
        DepthGuard& operator=(const DepthGuard&) = delete;
    };

    // ---- recovery -------------------------------------------------------

    // Skips to the end of the current statement: a line break, ';' or the
    // closing brace of the enclosing block, outside any nested brackets.
    void synchronizeStatement(std::size_t start) {
        int braces = 0;
        int brackets = 0;
        while (!atEnd()) {
            const bool moved = pos_ > start;
            if (braces == 0 && brackets == 0 && moved && current().newlineBefore()) {
                break;
            }
            const TokenKind k = kind();
            if (braces == 0 && k == TokenKind::RightBrace) {
                break;
            }
            if (braces == 0 && brackets == 0 && k == TokenKind::Semicolon) {
                advance();
                break;
            }
            if (k == TokenKind::LeftBrace) {
                ++braces;
            } else if (k == TokenKind::RightBrace) {
                --braces;
            } else if (k == TokenKind::LeftParen || k == TokenKind::LeftBracket) {
                ++brackets;
            } else if ((k == TokenKind::RightParen || k == TokenKind::RightBracket) && brackets > 0) {
                --brackets;
            }
            advance();
        }
        panic_ = false;
    }

    [[nodiscard]] static bool startsDeclaration(TokenKind k) noexcept {
        switch (k) {
            case TokenKind::KwFun: case TokenKind::KwClass: case TokenKind::KwStruct:
            case TokenKind::KwInterface: case TokenKind::KwEnum: case TokenKind::KwAnnotation:
            case TokenKind::KwExtension: case TokenKind::KwLet: case TokenKind::KwVar:
            case TokenKind::KwConstructor: case TokenKind::KwProperty: case TokenKind::KwImport:
            case TokenKind::KwPackage: case TokenKind::At: case TokenKind::KwPublic:
            case TokenKind::KwPrivate: case TokenKind::KwOverride:
                return true;
            default:
                return false;
        }
    }

    // Skips to the next declaration of the current body (or the body's end).
    void synchronizeDeclaration(std::size_t start) {
        int braces = 0;
        while (!atEnd()) {
            const TokenKind k = kind();
            if (braces == 0 && k == TokenKind::RightBrace) {
                break;
            }
            if (braces == 0 && pos_ > start && current().newlineBefore() && startsDeclaration(k)) {
                break;
            }
            if (k == TokenKind::LeftBrace) {
                ++braces;
            } else if (k == TokenKind::RightBrace) {
                --braces;
            }
            advance();
        }
        panic_ = false;
    }

    // After a statement or declaration: a line break, ';', or the end of the
    // enclosing body must follow.
    void expectItemEnd(std::size_t start, bool declaration) {
        if (!panic_) {
            if (accept(TokenKind::Semicolon) || at(TokenKind::RightBrace) || atEnd() || current().newlineBefore()) {
                return;
            }
            errorHere(DiagnosticCode::ExpectedStatementEnd,
                      std::string("expected a line break or ';' after the ") +
                          (declaration ? "declaration" : "statement") + ", found " + found());
        }
        if (declaration) {
            synchronizeDeclaration(start);
        } else {
            synchronizeStatement(start);
        }
    }

    // ---- names ----------------------------------------------------------

    [[nodiscard]] bool atName() const noexcept { return at(TokenKind::Identifier); }

    NodeId parseName(std::string_view what = "a name") {
        if (atName()) {
            return leaf(NodeKind::Name, advance());
        }
        errorHere(DiagnosticCode::ExpectedName, "expected " + std::string(what) + ", found " + found());
        return errorNode();
    }

    // A declared name: returns the token index (an identifier) or reports.
    std::uint32_t expectNameToken(std::string_view what) {
        if (atName()) {
            return advance();
        }
        errorHere(DiagnosticCode::ExpectedName, "expected " + std::string(what) + ", found " + found());
        return static_cast<std::uint32_t>(pos_);
    }

    // A member name after '.', '?.' or '::' may be any word, keywords included.
    [[nodiscard]] bool atMemberName() const noexcept { return atName() || isKeyword(kind()); }

    // `a.b.c`. Package names and the segments after a dot may be keywords
    // (`std.annotation`); a type's first segment may not.
    NodeId parseQualifiedName(bool keywordFirst) {
        const Mark m = mark();
        if (atName() || (keywordFirst && isKeyword(kind()))) {
            push(leaf(NodeKind::Name, advance()));
        } else {
            push(parseName());
        }
        while (at(TokenKind::Dot) && (kindAt(1) == TokenKind::Identifier || isKeyword(kindAt(1)))) {
            advance();
            push(leaf(NodeKind::Name, advance()));
        }
        return finish(NodeKind::QualifiedName, m, m.firstToken);
    }

    // ---- file and declarations -------------------------------------------

    NodeId parseFile() {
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
                advance();
                panic_ = false;
                continue;
            } else {
                push(parseDeclaration(DeclarationContext::TopLevel));
            }
            expectItemEnd(start, true);
            if (pos_ == start) {
                advance();
            }
        }
        return finish(NodeKind::File, m, m.firstToken);
    }

    NodeId parseImport() {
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

    NodeId parseAnnotations() {
        const Mark m = mark();
        while (at(TokenKind::At)) {
            const Mark a = mark();
            const std::uint32_t token = advance();
            push(parseQualifiedName(false));
            if (at(TokenKind::LeftParen) && !current().newlineBefore()) {
                parseArgumentsInto();
            }
            push(finish(NodeKind::Annotation, a, token));
        }
        return finish(NodeKind::List, m, m.firstToken);
    }

    std::uint16_t parseModifiers() {
        std::uint16_t flags = 0;
        for (;;) {
            std::uint16_t flag = 0;
            switch (kind()) {
                case TokenKind::KwPublic: flag = Public; break;
                case TokenKind::KwPrivate: flag = Private; break;
                case TokenKind::KwOverride: flag = Override; break;
                default: return flags;
            }
            const bool conflict = (flags & flag) != 0 || ((flags | flag) & (Public | Private)) == (Public | Private);
            if (conflict) {
                errorAtToken(DiagnosticCode::InvalidModifier, pos_,
                             "modifier '" + std::string(text(pos_)) + "' repeats or contradicts an earlier one");
            }
            flags |= flag;
            advance();
        }
    }

    NodeId parseDeclaration(DeclarationContext context) {
        const DepthGuard guard(*this);
        if (!guard.ok) {
            return errorNode();
        }
        const Mark m = mark();
        push(parseAnnotations());
        const std::uint16_t flags = parseModifiers();
        const bool member = context != DeclarationContext::TopLevel;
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
                if (context == DeclarationContext::Aggregate) return parseField(m, flags);
                break;
            case TokenKind::KwConstructor:
                if (context == DeclarationContext::Aggregate) return parseConstructor(m, flags);
                break;
            case TokenKind::KwProperty:
                if (context != DeclarationContext::TopLevel) return parseProperty(m, flags);
                break;
            default: break;
        }
        scratch_.resize(m.scratch);
        if (member) {
            errorAtCurrent(DiagnosticCode::ExpectedMember, "expected a member declaration");
        } else {
            errorAtCurrent(DiagnosticCode::ExpectedDeclaration, "expected a declaration");
        }
        return errorNode();
    }

    NodeId parseTypeParameters() {
        const Mark m = mark();
        if (accept(TokenKind::Less)) {
            withNewlines(false, [&] {
                do {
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

    // `(a: T, b: U = d)`; in lambdas the types may be left out.
    NodeId parseParameters(bool typesRequired) {
        const Mark m = mark();
        expect(TokenKind::LeftParen, "to open the parameters");
        parseDelimitedInto(TokenKind::RightParen, "to close the parameters",
                           [&] { push(parseParameter(typesRequired)); });
        return finish(NodeKind::List, m, m.firstToken);
    }

    NodeId parseParameter(bool typeRequired) {
        const Mark m = mark();
        push(parseAnnotations());
        const std::uint32_t token = expectNameToken("a parameter name");
        if (typeRequired || at(TokenKind::Colon)) {
            expect(TokenKind::Colon, "before the parameter's type");
            push(parseType());
        } else {
            push(absentNode);
        }
        push(accept(TokenKind::Equal) ? parseExpression() : absentNode);
        return finish(NodeKind::Parameter, m, token);
    }

    NodeId parseFunction(const Mark& m, std::uint16_t flags) {
        advance();  // fun
        const std::uint32_t token = expectNameToken("a function name");
        push(parseTypeParameters());
        push(parseParameters(true));
        push(accept(TokenKind::Colon) ? parseType() : absentNode);
        push(at(TokenKind::LeftBrace) ? parseBlock() : absentNode);
        return finish(NodeKind::FunctionDecl, m, token, flags);
    }

    NodeId parseTypeList() {
        const Mark m = mark();
        do {
            push(parseType());
        } while (accept(TokenKind::Comma));
        return finish(NodeKind::List, m, m.firstToken);
    }

    NodeId emptyList() {
        const Mark m = mark();
        return finish(NodeKind::List, m, m.firstToken);
    }

    void parseMembersInto(DeclarationContext context) {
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

    NodeId parseAggregate(const Mark& m, std::uint16_t flags, NodeKind k) {
        advance();
        const std::uint32_t token = expectNameToken("a type name");
        push(parseTypeParameters());
        push(accept(TokenKind::KwExtends) ? parseType() : absentNode);
        push(accept(TokenKind::KwImplements) ? parseTypeList() : emptyList());
        parseMembersInto(DeclarationContext::Aggregate);
        return finish(k, m, token, flags);
    }

    NodeId parseInterface(const Mark& m, std::uint16_t flags) {
        advance();
        const std::uint32_t token = expectNameToken("an interface name");
        push(parseTypeParameters());
        push(accept(TokenKind::KwExtends) ? parseTypeList() : emptyList());
        parseMembersInto(DeclarationContext::Interface);
        return finish(NodeKind::InterfaceDecl, m, token, flags);
    }

    NodeId parseExtension(const Mark& m, std::uint16_t flags) {
        advance();
        push(parseTypeParameters());
        const std::uint32_t token = static_cast<std::uint32_t>(pos_);
        push(parseType());
        push(accept(TokenKind::KwImplements) ? parseTypeList() : emptyList());
        parseMembersInto(DeclarationContext::Extension);
        return finish(NodeKind::ExtensionDecl, m, token, flags);
    }

    NodeId parseEnum(const Mark& m, std::uint16_t flags) {
        advance();
        const std::uint32_t token = expectNameToken("an enum name");
        push(parseTypeParameters());
        expect(TokenKind::LeftBrace, "to open the variants");
        parseDelimitedInto(TokenKind::RightBrace, "after the variants (separate variants with ',')", [&] {
            const Mark v = mark();
            push(parseAnnotations());
            const std::uint32_t variant = expectNameToken("a variant name");
            push(at(TokenKind::LeftParen) ? parseParameters(true) : emptyList());
            push(finish(NodeKind::EnumVariant, v, variant));
        });
        return finish(NodeKind::EnumDecl, m, token, flags);
    }

    NodeId parseField(const Mark& m, std::uint16_t flags) {
        if (advanceKind() == TokenKind::KwVar) {
            flags |= Mutable;
        }
        const std::uint32_t token = expectNameToken("a field name");
        expect(TokenKind::Colon, "before the field's type");
        push(parseType());
        push(accept(TokenKind::Equal) ? parseExpression() : absentNode);
        return finish(NodeKind::FieldDecl, m, token, flags);
    }

    TokenKind advanceKind() noexcept { return tokens_[advance()].kind; }

    NodeId parseConstructor(const Mark& m, std::uint16_t flags) {
        const std::uint32_t token = advance();
        push(parseParameters(true));
        push(parseBlock());
        return finish(NodeKind::ConstructorDecl, m, token, flags);
    }

    NodeId parseProperty(const Mark& m, std::uint16_t flags) {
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
                if (atWord("get") && getter == absentNode && setter == absentNode) {
                    const std::uint32_t word = advance();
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

    // ---- types ----------------------------------------------------------

    NodeId parseType() {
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

    // A type argument, or a signature `R(P1, P2)` as `Function` takes it.
    NodeId parseTypeArgument() {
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

    // Whether the `<` at `index` opens explicit type arguments of a call or
    // member access (`providers<T>()`, `Array<Integer>.filled`): a balanced
    // run of type tokens whose `>` is followed by '(', '.' or '::'. Otherwise
    // it is the less-than operator. Comparisons do not chain, so `a < b > (c)`
    // has no other meaning.
    [[nodiscard]] bool looksLikeTypeArguments(std::size_t index) const noexcept {
        int depth = 0;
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

    void parseTypeArgumentsInto() {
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

    // ---- statements -----------------------------------------------------

    NodeId parseBlock() {
        const Mark m = mark();
        const std::uint32_t token = static_cast<std::uint32_t>(pos_);
        if (!expect(TokenKind::LeftBrace, "to open a block")) {
            return finish(NodeKind::Block, m, token);
        }
        parseStatementsInto();
        expect(TokenKind::RightBrace, "to close the block");
        return finish(NodeKind::Block, m, token);
    }

    void parseStatementsInto() {
        withNewlines(true, [&] {
            while (!at(TokenKind::RightBrace) && !atEnd()) {
                const std::size_t start = pos_;
                push(parseStatement());
                expectItemEnd(start, false);
                if (pos_ == start) {
                    advance();
                }
            }
        });
    }

    NodeId parseStatement() {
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
            case TokenKind::KwReturn: {
                const Mark m = mark();
                const std::uint32_t token = advance();
                const bool value = !atEnd() && !at(TokenKind::RightBrace) && !at(TokenKind::Semicolon) &&
                                   !current().newlineBefore();
                push(value ? parseExpression() : absentNode);
                return finish(NodeKind::ReturnStatement, m, token);
            }
            case TokenKind::KwThrow:
            case TokenKind::KwYield: {
                const Mark m = mark();
                const NodeKind k = at(TokenKind::KwThrow) ? NodeKind::ThrowStatement : NodeKind::YieldStatement;
                const std::uint32_t token = advance();
                push(parseExpression());
                return finish(k, m, token);
            }
            case TokenKind::KwTry: return parseTry();
            case TokenKind::KwElse:
                errorAtCurrent(DiagnosticCode::ExpectedExpression, "expected a statement ('else' needs a preceding 'if')");
                return errorNode();
            default: break;
        }
        const Mark m = mark();
        statementStart_ = pos_;
        const NodeId expression = parseExpression();
        if (at(TokenKind::Equal)) {
            const NodeKind target = nodes_[expression].kind;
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

    NodeId parseLocal() {
        const Mark m = mark();
        push(parseAnnotations());
        std::uint16_t flags = 0;
        if (at(TokenKind::KwVar)) {
            flags = Mutable;
            advance();
        } else if (!expect(TokenKind::KwLet, "after the annotations of a local")) {
            scratch_.resize(m.scratch);
            return errorNode();
        }
        const std::uint32_t token = expectNameToken("a variable name");
        push(accept(TokenKind::Colon) ? parseType() : absentNode);
        expect(TokenKind::Equal, "and an initial value (every variable starts with a value)");
        push(parseExpression());
        return finish(NodeKind::LocalDecl, m, token, flags);
    }

    NodeId parseIf() {
        const Mark m = mark();
        const std::uint32_t token = advance();
        push(parseExpression());
        push(parseBlock());
        if (at(TokenKind::KwElse)) {
            advance();
            push(at(TokenKind::KwIf) ? parseIf() : parseBlock());
        } else {
            push(absentNode);
        }
        return finish(NodeKind::IfStatement, m, token);
    }

    // `for value in values` or `for value, index in values`.
    void parseLoopHeadInto() {
        push(parseName("a loop variable"));
        push(accept(TokenKind::Comma) ? parseName("an index variable") : absentNode);
        expect(TokenKind::KwIn, "after the loop variable");
        push(parseExpression());
    }

    NodeId parseFor() {
        const Mark m = mark();
        const std::uint32_t token = advance();
        parseLoopHeadInto();
        push(parseBlock());
        return finish(NodeKind::ForStatement, m, token);
    }

    NodeId parseTry() {
        const Mark m = mark();
        const std::uint32_t token = advance();
        push(parseBlock());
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
            if (nodes_[catchList].childCount == 0) {
                errorHere(DiagnosticCode::ExpectedToken, "expected 'catch' or 'finally' after the try block, found " + found());
            }
        }
        return finish(NodeKind::TryStatement, m, token);
    }

    // ---- expressions ----------------------------------------------------

    [[nodiscard]] BinaryOperator binaryOperator() const noexcept {
        switch (kind()) {
            case TokenKind::PipePipe: return {0, Associativity::Left};
            case TokenKind::AmpAmp: return {1, Associativity::Left};
            case TokenKind::EqualEqual:
            case TokenKind::BangEqual: return {2, Associativity::None};
            case TokenKind::Less:
            case TokenKind::LessEqual: return {3, Associativity::None};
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

    NodeId parseExpression() {
        const DepthGuard guard(*this);
        if (!guard.ok) {
            return errorNode();
        }
        return parseBinary(0);
    }


    NodeId parseBinary(int minimumLevel) {
        NodeId left = parseUnary();
        int previousNonAssociative = -1;
        for (;;) {
            const BinaryOperator op = binaryOperator();
            if (op.level < minimumLevel || lineBreakHere()) {
                return left;
            }
            if (op.associativity == Associativity::None && previousNonAssociative == op.level) {
                errorHere(DiagnosticCode::ChainedComparison,
                          "comparisons do not chain; combine them with '&&' or parentheses");
            }
            const std::uint32_t token = advance();
            if (op.tokenCount == 2) {
                Token& fused = tokens_[token];
                fused.kind = TokenKind::GreaterEqual;
                fused.byteEnd = current().byteEnd;
                fused.utf16End = current().utf16End;
                advance();
            }
            const int next = op.associativity == Associativity::Right ? op.level : op.level + 1;
            const DepthGuard guard(*this);
            const NodeId right = guard.ok ? parseBinary(next) : errorNode();
            left = make(NodeKind::Binary, token, firstTokenOf(left), {left, right});
            previousNonAssociative = op.associativity == Associativity::None ? op.level : -1;
        }
    }

    [[nodiscard]] static bool isNumber(TokenKind k) noexcept {
        return k == TokenKind::IntegerLiteral || k == TokenKind::LongLiteral || k == TokenKind::DoubleLiteral;
    }

    NodeId parseUnary() {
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

    NodeId parsePostfix(NodeId expression) {
        for (;;) {
            const std::uint32_t first = firstTokenOf(expression);
            switch (kind()) {
                case TokenKind::Dot:
                case TokenKind::QuestionDot: {
                    const std::uint16_t flags = at(TokenKind::QuestionDot) ? NullSafe : 0;
                    advance();
                    const Mark m{first, scratch_.size()};
                    push(expression);
                    std::uint32_t token = static_cast<std::uint32_t>(pos_);
                    if (atMemberName()) {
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

    // After '::': `receiver::name`, `Type::class` or, without a receiver, `::name`.
    NodeId parseReference(std::uint32_t first, NodeId receiver) {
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

    // `(a, name: b)`: positional arguments first, then named ones.
    void parseArgumentsInto() {
        advance();  // (
        bool named = false;
        parseDelimitedInto(TokenKind::RightParen, "to close the arguments", [&] {
            const Mark m = mark();
            if (atName() && kindAt(1) == TokenKind::Colon) {
                const std::uint32_t token = advance();
                advance();
                push(parseExpression());
                push(finish(NodeKind::Argument, m, token, Named));
                named = true;
                return;
            }
            if (named) {
                errorHere(DiagnosticCode::PositionalAfterNamed, "a positional argument cannot follow a named one");
            }
            push(parseExpression());
            push(finish(NodeKind::Argument, m, m.firstToken));
        });
    }

    NodeId parsePrimary() {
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
                const NodeId inner = withNewlines(false, [&] { return parseExpression(); });
                expect(TokenKind::RightParen, "to close the parenthesis");
                return inner;
            }
            case TokenKind::LeftBracket: return parseCollection();
            case TokenKind::LeftBrace: return parseLambda();
            case TokenKind::KwSwitch: return parseSwitch();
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

    // A numeric literal; `minus` is the token of a leading '-' when negated
    // (so that the smallest Integer and Long can be written).
    NodeId parseNumber(std::uint32_t first, bool negated) {
        const std::uint32_t token = advance();
        const TokenKind k = tokens_[token].kind;
        std::string digits;
        for (const char c : text(token)) {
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
            const bool hex = digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X');
            std::uint64_t value = 0;
            const char* begin = digits.data() + (hex ? 2 : 0);
            const auto [end, error] = std::from_chars(begin, digits.data() + digits.size(), value, hex ? 16 : 10);
            const std::uint64_t maximum = k == TokenKind::LongLiteral ? (std::uint64_t{1} << 63) : (std::uint64_t{1} << 31);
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

    NodeId parseLambda() {
        const Mark m = mark();
        const std::uint32_t token = advance();  // {
        const Mark parameters = mark();
        const bool hasParameters =
            atName() && (kindAt(1) == TokenKind::Comma || kindAt(1) == TokenKind::Arrow || kindAt(1) == TokenKind::Colon);
        if (hasParameters) {
            withNewlines(false, [&] {
                do {
                    push(parseParameter(false));
                } while (accept(TokenKind::Comma));
            });
            expect(TokenKind::Arrow, "after the lambda's parameters");
        }
        push(finish(NodeKind::List, parameters, parameters.firstToken));
        const Mark body{token, scratch_.size()};
        parseStatementsInto();
        expect(TokenKind::RightBrace, "to close the lambda");
        push(finish(NodeKind::Block, body, token));
        return finish(NodeKind::Lambda, m, token);
    }

    NodeId parseSwitch() {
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
        if (scratch_.size() - m.scratch == 1 && !panic_) {
            errorHere(DiagnosticCode::SwitchWithoutCase, "a switch needs at least one 'case', found " + found());
        }
        expect(TokenKind::RightBrace, "after the cases (each case is 'case pattern { ... }')");
        return finish(NodeKind::Switch, m, token);
    }

    NodeId parsePattern() {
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
                if (at(TokenKind::Minus) && !isNumber(kindAt(1))) {
                    break;
                }
                const NodeId literal = parseUnary();
                return make(NodeKind::LiteralPattern, first, first, {literal});
            }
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

    NodeId parseCollection() {
        const Mark m = mark();
        const std::uint32_t token = advance();
        parseDelimitedInto(TokenKind::RightBracket, "to close the collection", [&] { push(parseElement()); });
        return finish(NodeKind::CollectionLiteral, m, token);
    }

    // An element inside braces: `{ element }`.
    NodeId parseBracedElement() {
        expect(TokenKind::LeftBrace, "to open the element");
        const NodeId element = parseElement();
        expect(TokenKind::RightBrace, "to close the element");
        return element;
    }

    NodeId parseElement() {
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

    const SourceFile& file_;
    DiagnosticList& diagnostics_;
    std::vector<Token> tokens_;
    std::vector<Node> nodes_;
    std::vector<NodeId> children_;
    std::vector<NodeId> scratch_;
    std::size_t pos_ = 0;
    std::size_t statementStart_ = 0;  // first token of the expression statement being parsed
    int depth_ = 0;
    bool newlinesSignificant_ = true;
    bool panic_ = false;
    bool tooDeep_ = false;
};

}  // namespace

SyntaxTree parse(const SourceFile& file, DiagnosticList& diagnostics) {
    return Parser(file, diagnostics).run();
}

}  // namespace vesk::compiler
