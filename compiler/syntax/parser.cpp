/*
 * Tokenizes the whole file up front, then supplies the steps the grammar functions share:
 * consuming tokens, reporting errors, storing nodes and recovering. Nodes lie in one array and
 * refer to their children as a range of a second array; a third, indexed by node id, holds heights
 * while parsing. The first error sets a panic flag that silences later ones until a synchronize
 * function clears it at a statement or declaration boundary. Exceeding a depth limit instead moves
 * the position to the last token, so that parsing winds down.
 */
#include "compiler/syntax/parser.hpp"

#include <algorithm>
#include <array>

#include "compiler/syntax/lexer.hpp"
#include "compiler/syntax/parser_internal.hpp"

// The parser's machinery: tokens, diagnostics, node building and recovery.
namespace vesk::compiler {
namespace parsing {

Parser::Parser(const SourceFile& file, DiagnosticList& diagnostics)
    : file_(file), diagnostics_(diagnostics), tokens_(tokenize(file, diagnostics)) {
    nodes_.reserve(tokens_.size() + 1);
    children_.reserve(tokens_.size());
    heights_.reserve(tokens_.size() + 1);
    nodes_.push_back(Node{});  // node 0: absent
    // heights_ is indexed by node id, so each node added needs exactly one entry here as well.
    // Height 0 lets an absent child add nothing to its parent.
    heights_.push_back(0);
}

SyntaxTree Parser::run() {
    const NodeId root = parseFile();
    // The lexer reported all its errors before parsing began, so the two groups have to be merged
    // into source order.
    diagnostics_.sortByPosition();
    return SyntaxTree(file_, std::move(tokens_), std::move(nodes_), std::move(children_), root);
}

// Returns the index of the token passed. At the end of the file the position stays put, which
// keeps tokens_[pos_] valid however often this is called.
std::uint32_t Parser::advance() noexcept {
    const auto index = static_cast<std::uint32_t>(pos_);
    if (!atEnd()) {
        ++pos_;
    }
    return index;
}

bool Parser::accept(TokenKind k) noexcept {
    if (!at(k)) {
        return false;
    }
    advance();
    return true;
}

// Never skips an unexpected token: on a mismatch it reports and leaves the position alone, so the
// caller may carry on as if the token had been there.
bool Parser::expect(TokenKind k, std::string_view context) {
    if (accept(k)) {
        return true;
    }
    if (k == TokenKind::RightBrace && atEnd()) {
        // The end came first: the mistake is at the '{' left open, not at the end of the file.
        if (const auto opener = unclosedBrace()) {
            const Token& open = tokens_[*opener];
            errorAt(DiagnosticCode::ExpectedToken, {open.byteStart, open.utf16Start, open.line, open.column},
                    "this '{' is never closed: expected '}' before the end of the file");
            return false;
        }
    }
    std::string message = "expected '" + std::string(describe(k)) + "'";
    if (!context.empty()) {
        message += " ";
        message += context;
    }
    errorHere(DiagnosticCode::ExpectedToken, message + ", found " + found());
    return false;
}

// Matches braces over the whole file with a stack, ignoring a '}' that has no opener. For `{ { }`
// the inner pair cancels and the first '{' is returned; for `{ {` it is the second.
std::optional<std::uint32_t> Parser::unclosedBrace() const {
    std::vector<std::uint32_t> open;
    for (std::uint32_t index = 0; index < tokens_.size(); ++index) {
        if (tokens_[index].kind == TokenKind::LeftBrace) {
            open.push_back(index);
        } else if (tokens_[index].kind == TokenKind::RightBrace && !open.empty()) {
            open.pop_back();
        }
    }
    return open.empty() ? std::nullopt : std::optional<std::uint32_t>(open.back());
}

std::string Parser::found(bool tokenItself) const {
    if (atEnd()) {
        return "end of file";
    }
    if (!tokenItself && current().newlineBefore() && pos_ > 0) {
        return "end of line";
    }
    std::string shown(text(pos_).substr(0, 24));
    return "'" + shown + "'";
}

SourcePosition Parser::errorPosition() const noexcept {
    const Token& t = current();
    if ((t.newlineBefore() || atEnd()) && pos_ > 0) {
        const Token& previous = tokens_[pos_ - 1];
        // The column just past the previous token: one that starts at column 5 and is 3 UTF-16
        // units long gives column 8.
        return {previous.byteEnd, previous.utf16End, previous.line,
                previous.column + (previous.utf16End - previous.utf16Start)};
    }
    return {t.byteStart, t.utf16Start, t.line, t.column};
}

void Parser::errorAt(DiagnosticCode code, const SourcePosition& position, std::string message) {
    const bool lexicalError = current().kind == TokenKind::Invalid;
    if (panic_ || tooDeep_ || lexicalError) {
        // Panic is set even when the message is dropped, so that expectItemEnd() still
        // resynchronises.
        panic_ = true;  // an invalid token was reported by the lexer already
        return;
    }
    panic_ = true;
    diagnostics_.report({code, &file_, position, std::move(message)});
}

// Moves the children pushed since the mark into one contiguous range of children_ and cuts the
// scratch stack back, leaving the parent's earlier children on top. With 5 entries and a mark at
// 3, the last 2 become children. A construct that consumed nothing is flagged Empty, because its
// token range still names one token.
NodeId Parser::finish(NodeKind k, const Mark& m, std::uint32_t token, std::uint16_t flags) {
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
    nodes_.push_back(n);
    // Must follow the push of the node, so that the new height lands at the same index.
    noteHeight(std::span<const NodeId>(children_).subspan(n.childStart, n.childCount));
    scratch_.resize(m.scratch);
    return static_cast<NodeId>(nodes_.size() - 1);
}

// With the defaults, children of heights 2 and 4 give 5, and a leaf gives 1.
void Parser::noteHeight(std::span<const NodeId> kids, std::uint32_t above, std::uint32_t least) {
    std::uint32_t height = 0;
    for (const NodeId kid : kids) {
        height = std::max(height, heights_[kid]);
    }
    heights_.push_back(std::max(height + above, least));
    if (heights_.back() > maximumTreeHeight) {
        noteTooDeep();
    }
}

NodeId Parser::makeBinary(std::uint32_t token, NodeId left, NodeId right) {
    const TokenKind op = tokens_[token].kind;
    const auto continues = [&](NodeId operand) {
        const Node& n = nodes_[operand];
        return n.kind == NodeKind::Binary && tokens_[n.token].kind == op && formsChain(op);
    };
    // The links below this one, counted up to a segment.
    std::size_t below = 0;
    // The first child is the left operand, so this walks down the chain. Stopping at a segment
    // bounds the work per operator, however long the chain is.
    for (NodeId link = left; below < chainSegment && continues(link); link = children_[nodes_[link].childStart]) {
        ++below;
    }
    // add() rather than make(), which would record a height of its own and put heights_ out of
    // step with nodes_.
    const NodeId id = add(NodeKind::Binary, token, firstTokenOf(left), {left, right}, 0);
    const std::array<NodeId, 2> both{left, right};
    if (below < chainSegment) {
        noteHeight(both);
    } else {
        // Past a segment the chain grows no higher: its later operands stand a segment deep.
        const std::array<NodeId, 1> operand{right};
        // With leaf operands, a left chain of chainSegment links has height chainSegment + 1; the
        // new node gets max(1 + chainSegment, chainSegment + 1), the same height again. A tall
        // right operand can still raise it.
        noteHeight(operand, static_cast<std::uint32_t>(chainSegment), heights_[left]);
    }
    return id;
}

void Parser::noteTooDeep() {
    if (!tooDeep_) {
        // Clears panic so that an earlier error does not swallow this report. The report comes
        // before the position moves, so it points to where the limit was hit.
        panic_ = false;
        errorHere(DiagnosticCode::NestingTooDeep, "the text is nested too deeply to parse");
        tooDeep_ = true;  // the rest of the file is not parsed, so nothing more is reported
    }
    pos_ = tokens_.size() - 1;  // give up on the rest of the file
}

// Neither reports nor consumes anything: the caller must have reported the error, and recovery
// must move past the token.
NodeId Parser::errorNode() {
    const auto token = static_cast<std::uint32_t>(pos_);
    Node n;
    n.kind = NodeKind::Error;
    n.token = token;
    n.firstToken = token;
    n.lastToken = token;
    n.flags = Empty;
    n.childStart = static_cast<std::uint32_t>(children_.size());
    nodes_.push_back(n);
    heights_.push_back(1);
    return static_cast<NodeId>(nodes_.size() - 1);
}

bool Parser::enter() {
    // The depth is raised even when the limit is exceeded, because DepthGuard lowers it in its
    // destructor in both cases.
    if (++depth_ <= maximumNesting) {
        return true;
    }
    noteTooDeep();
    return false;
}

void Parser::synchronizeStatement(std::size_t start) {
    int braces = 0;
    int brackets = 0;
    while (!atEnd()) {
        const bool moved = pos_ > start;
        // The break before the first token of the failed statement does not count, hence `moved`.
        // For `a b c` with the error at `b`, skipping stops at the first token of the next line.
        if (braces == 0 && brackets == 0 && moved && current().newlineBefore()) {
            break;
        }
        const TokenKind k = kind();
        // Open parentheses are ignored here on purpose: a missing ')' must not carry the skipping
        // past the end of the enclosing block.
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

// Annotations and modifiers count as starts too; stopping only at the keyword after them would cut
// them off from their declaration.
bool Parser::startsDeclaration(TokenKind k) noexcept {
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

void Parser::synchronizeDeclaration(std::size_t start) {
    int braces = 0;
    while (!atEnd()) {
        const TokenKind k = kind();
        if (braces == 0 && k == TokenKind::RightBrace) {
            break;
        }
        // A line break alone is not enough, as a declaration may span lines; a starting keyword
        // must follow it. `pos_ > start` keeps the failed declaration from being taken for the
        // next one.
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

void Parser::expectItemEnd(std::size_t start, bool declaration) {
    if (!panic_) {
        // Only ';' is consumed. A '}' is left for the function that opened the body, and a line
        // break is merely a property of the next token.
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

NodeId Parser::parseName(std::string_view what) {
    if (atName()) {
        return leaf(NodeKind::Name, advance());
    }
    errorHere(DiagnosticCode::ExpectedName, "expected " + std::string(what) + ", found " + found());
    return errorNode();
}

// On failure the index of the unexpected token is returned, so the result alone does not tell a
// caller whether a name was found.
std::uint32_t Parser::expectNameToken(std::string_view what) {
    if (atName()) {
        return advance();
    }
    errorHere(DiagnosticCode::ExpectedName, "expected " + std::string(what) + ", found " + found());
    return static_cast<std::uint32_t>(pos_);
}

NodeId Parser::parseQualifiedName(bool keywordFirst) {
    const Mark m = mark();
    if (atName() || (keywordFirst && isKeyword(kind()))) {
        push(leaf(NodeKind::Name, advance()));
    } else {
        push(parseName());
    }
    // The dot is consumed only if a word follows, so a trailing dot is left for the caller:
    // `a.b.(` yields `a.b` and stops at the second dot.
    while (at(TokenKind::Dot) && (kindAt(1) == TokenKind::Identifier || isKeyword(kindAt(1)))) {
        advance();
        push(leaf(NodeKind::Name, advance()));
    }
    return finish(NodeKind::QualifiedName, m, m.firstToken);
}

}  // namespace parsing

// The parser lives only for this call; its token, node and child arrays are moved into the
// returned tree.
SyntaxTree parse(const SourceFile& file, DiagnosticList& diagnostics) {
    return parsing::Parser(file, diagnostics).run();
}

}  // namespace vesk::compiler
