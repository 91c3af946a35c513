#pragma once

// The parser's state and grammar functions, shared by its translation units
// (parser.cpp: tokens, diagnostics, nodes and recovery; parse_declarations.cpp,
// parse_statements.cpp, parse_expressions.cpp: the grammar). Not for use
// outside them; the entry point is parse() in parser.hpp.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/source/source_file.hpp"
#include "compiler/syntax/syntax_tree.hpp"
#include "compiler/syntax/token.hpp"

namespace vesk::compiler::parsing {

// Where a declaration may stand; decides which member forms are allowed.
enum class DeclarationContext : std::uint8_t { TopLevel, Aggregate, Interface, Extension };

// Declared parameters have a type and may have a default; lambda parameters
// may leave the type to the expected function type and have no default.
enum class ParameterForm : std::uint8_t { Declared, Lambda };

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
// The height of a syntax tree beyond which the parser stops: chains built by
// loops (`x.f().g()...`, `a[0][0]...`, `else if ...`) are as deep to every
// later walk as nesting is. A chain of one left-associative operator
// (`a + b + ...`) counts no more than one segment of it (`chainSegment`):
// every walk follows it in a loop, and the lowering takes it in segments.
constexpr std::uint32_t maximumTreeHeight = 512;

class Parser {
public:
    Parser(const SourceFile& file, DiagnosticList& diagnostics);

    // Parses the whole file; the parser is used up.
    SyntaxTree run();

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

    std::uint32_t advance() noexcept;
    bool accept(TokenKind k) noexcept;
    bool expect(TokenKind k, std::string_view context = {});

    // ---- diagnostics ----------------------------------------------------

    // What stands where something was expected; a line break counts as the
    // end of the line unless `tokenItself` asks for the token after it.
    [[nodiscard]] std::string found(bool tokenItself = false) const;
    // The last '{' of the file that no '}' closes (reported when the file ends inside a body).
    [[nodiscard]] std::optional<std::uint32_t> unclosedBrace() const;

    // A missing token at the start of a line is reported where the previous
    // line ends, which is where it was forgotten.
    [[nodiscard]] SourcePosition errorPosition() const noexcept;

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
    void errorAt(DiagnosticCode code, const SourcePosition& position, std::string message);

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

    NodeId finish(NodeKind k, const Mark& m, std::uint32_t token, std::uint16_t flags = 0);

    // A node whose children are already built, spanning from `firstToken` to
    // the last consumed token.
    NodeId make(NodeKind k, std::uint32_t token, std::uint32_t firstToken, std::initializer_list<NodeId> kids,
                std::uint16_t flags = 0) {
        const NodeId id = add(k, token, firstToken, kids, flags);
        noteHeight(std::span<const NodeId>(kids.begin(), kids.size()));
        return id;
    }
    // A binary operator node; a left operand of the same operator continues its chain and adds no
    // height (see `SyntaxTree::chainedLeft`).
    NodeId makeBinary(std::uint32_t token, NodeId left, NodeId right);
    // Adds a node without noting its height.
    NodeId add(NodeKind k, std::uint32_t token, std::uint32_t firstToken, std::initializer_list<NodeId> kids,
               std::uint16_t flags) {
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

    // Records the height of the node just added, `above` levels over its
    // highest child and at least `least`; past the limit, reports once and
    // gives up on the rest of the file.
    void noteHeight(std::span<const NodeId> kids, std::uint32_t above = 1, std::uint32_t least = 0);
    // Reports NESTING-TOO-DEEP once and gives up on the rest of the file.
    void noteTooDeep();

    NodeId leaf(NodeKind k, std::uint32_t token, std::uint16_t flags = 0) { return make(k, token, token, {}, flags); }

    NodeId errorNode();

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
    bool enter();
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
    void synchronizeStatement(std::size_t start);
    [[nodiscard]] static bool startsDeclaration(TokenKind k) noexcept;

    // Skips to the next declaration of the current body (or the body's end).
    void synchronizeDeclaration(std::size_t start);

    // After a statement or declaration: a line break, ';', or the end of the
    // enclosing body must follow.
    void expectItemEnd(std::size_t start, bool declaration);

    // ---- names ----------------------------------------------------------

    [[nodiscard]] bool atName() const noexcept { return at(TokenKind::Identifier); }

    NodeId parseName(std::string_view what = "a name");

    // A declared name: returns the token index (an identifier) or reports.
    std::uint32_t expectNameToken(std::string_view what);

    // A member name after '.', '?.' or '::' may be any word, keywords included.
    [[nodiscard]] bool atMemberName() const noexcept { return atName() || isKeyword(kind()); }

    // `a.b.c`. Package names and the segments after a dot may be keywords
    // (`std.annotation`); a type's first segment may not.
    NodeId parseQualifiedName(bool keywordFirst);

    // ---- file and declarations -------------------------------------------

    NodeId parseFile();
    NodeId parseImport();
    NodeId parseAnnotations();
    std::uint16_t parseModifiers();
    NodeId parseDeclaration(DeclarationContext context);
    NodeId parseTypeParameters();

    // `(a: T, b: U = d)`.
    NodeId parseParameters();
    NodeId parseParameter(ParameterForm form);
    NodeId parseFunction(const Mark& m, std::uint16_t flags);
    NodeId parseTypeList();

    NodeId emptyList() {
        const Mark m = mark();
        return finish(NodeKind::List, m, m.firstToken);
    }

    void parseMembersInto(DeclarationContext context);
    NodeId parseAggregate(const Mark& m, std::uint16_t flags, NodeKind k);
    NodeId parseInterface(const Mark& m, std::uint16_t flags);
    NodeId parseExtension(const Mark& m, std::uint16_t flags);
    NodeId parseEnum(const Mark& m, std::uint16_t flags);
    NodeId parseField(const Mark& m, std::uint16_t flags);

    TokenKind advanceKind() noexcept { return tokens_[advance()].kind; }

    NodeId parseConstructor(const Mark& m, std::uint16_t flags);

    NodeId parseProperty(const Mark& m, std::uint16_t flags);

    // ---- types ----------------------------------------------------------

    NodeId parseType();

    // A type argument, or a signature `R(P1, P2)` as `Function` takes it.
    NodeId parseTypeArgument();

    // Whether the `<` at `index` opens explicit type arguments of a call or
    // member access (`providers<T>()`, `Array<Integer>.filled`): a balanced
    // run of type tokens whose `>` is followed by '(', '.' or '::'. Otherwise
    // it is the less-than operator. Comparisons do not chain, so `a < b > (c)`
    // has no other meaning.
    [[nodiscard]] bool looksLikeTypeArguments(std::size_t index) const noexcept;
    void parseTypeArgumentsInto();

    // ---- statements -----------------------------------------------------

    NodeId parseBlock();
    // `if c { a } else { b }` in expression position; `else` is required.
    NodeId parseConditional();
    void parseStatementsInto();
    NodeId parseStatement();
    NodeId parseLocal();
    NodeId parseIf();

    // `for value in values` or `for value, index in values`.
    void parseLoopHeadInto();
    NodeId parseFor();
    NodeId parseTry();

    // ---- expressions ----------------------------------------------------

    [[nodiscard]] BinaryOperator binaryOperator() const noexcept;
    NodeId parseExpression();
    NodeId parseBinary(int minimumLevel);

    [[nodiscard]] static bool isNumber(TokenKind k) noexcept {
        return k == TokenKind::IntegerLiteral || k == TokenKind::LongLiteral || k == TokenKind::DoubleLiteral;
    }

    NodeId parseUnary();
    NodeId parsePostfix(NodeId expression);

    // After '::': `receiver::name`, `Type::class` or, without a receiver, `::name`.
    NodeId parseReference(std::uint32_t first, NodeId receiver);

    // `(a, name: b)`: positional arguments first, then named ones.
    void parseArgumentsInto();
    NodeId parsePrimary();

    // A numeric literal; when `negated`, `first` is the token of the leading
    // '-' (so that the smallest Integer and Long can be written).
    NodeId parseNumber(std::uint32_t first, bool negated);
    NodeId parseLambda();
    NodeId parseSwitch();
    NodeId parsePattern();

    NodeId parseCollection();

    // An element inside braces: `{ element }`.
    NodeId parseBracedElement();

    NodeId parseElement();

    // ---- state ----------------------------------------------------------

    const SourceFile& file_;
    DiagnosticList& diagnostics_;
    std::vector<Token> tokens_;
    std::vector<Node> nodes_;
    std::vector<std::uint32_t> heights_;  // per node while parsing
    std::vector<NodeId> children_;
    std::vector<NodeId> scratch_;
    std::size_t pos_ = 0;
    std::size_t statementStart_ = 0;  // first token of the expression statement being parsed
    int depth_ = 0;
    bool newlinesSignificant_ = true;
    bool panic_ = false;
    bool tooDeep_ = false;
};

}  // namespace vesk::compiler::parsing
