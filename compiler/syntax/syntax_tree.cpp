/*
 * Reads a finished syntax tree, whose tokens, nodes and child slots sit in flat arrays and refer
 * to one another by index. The accessors turn a node id into its children, span or operator chain,
 * and a token index into source text, a bare name or a decoded literal. Node 0 stands for an
 * absent child, so ids are compared with absentNode rather than tested by lookup. The dump brings
 * these together, walking from the root and labelling each child with the slot names listed for
 * its parent's kind.
 */
#include "compiler/syntax/syntax_tree.hpp"

#include <array>
#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"

namespace vesk::compiler {

// These are the kinds whose slot list starts with "annotations". The default branch hides
// omissions from the compiler, so a new kind with that slot must be added here by hand.
bool carriesAnnotations(NodeKind kind) noexcept {
    switch (kind) {
        case NodeKind::ClassDecl:
        case NodeKind::StructDecl:
        case NodeKind::AnnotationDecl:
        case NodeKind::InterfaceDecl:
        case NodeKind::EnumDecl:
        case NodeKind::EnumVariant:
        case NodeKind::ExtensionDecl:
        case NodeKind::FieldDecl:
        case NodeKind::ConstructorDecl:
        case NodeKind::PropertyDecl:
        case NodeKind::FunctionDecl:
        case NodeKind::Parameter:
        case NodeKind::LocalDecl: return true;
        default: return false;
    }
}

std::string_view name(NodeKind kind) noexcept {
    switch (kind) {
#define VESK_NODE_NAME(kind, slots) \
    case NodeKind::kind: return #kind;
        VESK_NODE_KINDS(VESK_NODE_NAME)
#undef VESK_NODE_NAME
    }
    return "Node";
}

// The tree owns the arrays but only points at the file, which must outlive it because token text
// is cut from the file's text.
SyntaxTree::SyntaxTree(const SourceFile& file, std::vector<Token> tokens, std::vector<Node> nodes,
                       std::vector<NodeId> children, NodeId root)
    : file_(&file), tokens_(std::move(tokens)), nodes_(std::move(nodes)), children_(std::move(children)), root_(root) {
    // Only emptiness and the root are checked. Child ranges and token indices must already be
    // valid, since the accessors index with them directly.
    if (tokens_.empty() || nodes_.empty() || root_ >= nodes_.size()) {
        throw base::ArgumentError("syntax tree must hold its tokens and root");
    }
}

// The view points into the tree's own array and keeps absent slots, so positions still match the
// kind's slot list.
std::span<const NodeId> SyntaxTree::children(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    return std::span<const NodeId>(children_).subspan(n.childStart, n.childCount);
}

NodeId SyntaxTree::child(NodeId id, std::size_t slot) const noexcept {
    const Node& n = nodes_[id];
    return slot < n.childCount ? children_[n.childStart + slot] : absentNode;
}

bool formsChain(TokenKind op) noexcept {
    switch (op) {
        case TokenKind::PipePipe:
        case TokenKind::AmpAmp:
        case TokenKind::PlusPlus:
        case TokenKind::Plus:
        case TokenKind::Minus:
        case TokenKind::Star:
        case TokenKind::Slash:
        case TokenKind::Percent: return true;
        default: return false;
    }
}

NodeId SyntaxTree::chainedLeft(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    if (n.kind != NodeKind::Binary) {
        return absentNode;
    }
    const NodeId left = child(id, slot(NodeKind::Binary, "left"));
    const TokenKind op = tokens_[n.token].kind;
    const Node& l = nodes_[left];
    // The operators must be equal, not just of like precedence: in `a - b + c` the left operand is
    // a Minus under a Plus, so the chain stops there.
    return l.kind == NodeKind::Binary && tokens_[l.token].kind == op && formsChain(op) ? left : absentNode;
}

std::vector<NodeId> SyntaxTree::operatorChain(NodeId id) const {
    std::vector<NodeId> chain{id};
    // For `a + b + c` this yields the node of `(a + b) + c`, then that of `a + b`, whose left
    // operand `a` ends the loop.
    for (NodeId left = chainedLeft(id); left != absentNode; left = chainedLeft(left)) {
        chain.push_back(left);
    }
    return chain;
}

std::string_view SyntaxTree::tokenText(std::uint32_t index) const noexcept {
    const Token& t = tokens_[index];
    return file_->text().substr(t.byteStart, t.byteEnd - t.byteStart);
}

std::string_view SyntaxTree::nameText(std::uint32_t index) const noexcept {
    const std::string_view text = tokenText(index);
    // An escaped name loses one byte at each end, its backticks.
    return tokens_[index].escaped() ? text.substr(1, text.size() - 2) : text;
}

TextSpan SyntaxTree::span(NodeId id) const noexcept {
    const Node& n = nodes_[id];
    const Token& first = tokens_[n.firstToken];
    // An empty node covers no token, so its span is zero wide at the start of firstToken and
    // lastToken is not read.
    if (n.has(Empty)) {
        return {first.byteStart, first.byteStart, first.utf16Start, first.utf16Start};
    }
    const Token& last = tokens_[n.lastToken];
    return {first.byteStart, last.byteEnd, first.utf16Start, last.utf16End};
}

std::string SyntaxTree::literalText(std::uint32_t index) const {
    const std::string_view text = tokenText(index);
    std::string out;
    if (text.size() < 2) {
        return out;
    }
    // The lexer has checked the escapes; malformed ones decode as U+FFFD.
    const std::string_view body = text.substr(1, text.size() - 2);
    for (std::size_t i = 0; i < body.size();) {
        // Ordinary characters are copied as whole UTF-8 sequences, with decodeUtf8 used only to
        // advance `i`. A lone backslash at the end is copied too.
        if (body[i] != '\\' || i + 1 >= body.size()) {
            const std::size_t start = i;
            (void)base::decodeUtf8(body, i);
            out.append(body.substr(start, i - start));
            continue;
        }
        const char c = body[i + 1];
        i += 2;
        switch (c) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '0': out += '\0'; break;
            case 'u': {
                char32_t value = 0;
                if (i < body.size() && body[i] == '{') {
                    ++i;
                }
                while (i < body.size() && body[i] != '}') {
                    const char h = body[i++];
                    // Setting bit 0x20 folds upper case to lower, so 'F' gives 15. For `1F`, value
                    // goes from 1 to 1 * 16 + 15 = 31.
                    value = value * 16 + static_cast<char32_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                }
                // Steps over the closing brace. If the body ended without one, `i` passes its size
                // and the outer loop stops.
                ++i;
                // Surrogates and values above 0x10FFFF are not Unicode scalar values and have no
                // valid UTF-8 form.
                const bool scalar = value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
                base::appendUtf8(out, scalar ? value : U'\uFFFD');
                break;
            }
            default: out += c; break;
        }
    }
    return out;
}

namespace {

constexpr std::array<std::pair<NodeFlag, std::string_view>, 10> flagNames{{
    {Public, "public"},
    {Private, "private"},
    {Override, "override"},
    {Mutable, "var"},
    {Nullable, "nullable"},
    {NullSafe, "null-safe"},
    {Negated, "negated"},
    {ClassReference, "class"},
    {Named, "named"},
    {Empty, "empty"},
}};

// The name of slot `index` of a kind: its own name, or the variadic slot's.
std::string_view slotName(NodeKind kind, std::size_t index) {
    // For FunctionDecl, index 3 reaches "returnType?" and gives "returnType"; for ClassDecl, index
    // 4 and above give "members".
    std::string_view slots = slotsOf(kind);
    std::size_t position = 0;
    std::string_view current;
    while (!slots.empty()) {
        const std::size_t blank = slots.find(' ');
        current = slots.substr(0, blank);
        slots = blank == std::string_view::npos ? std::string_view() : slots.substr(blank + 1);
        if (current.front() == '*') {
            return current.substr(1);
        }
        if (position == index) {
            return current.back() == '?' ? current.substr(0, current.size() - 1) : current;
        }
        ++position;
    }
    return "child";
}

}  // namespace

std::string SyntaxTree::dump() const {
    std::string out;
    struct Entry {
        NodeId id;
        std::string_view slot;
        std::size_t depth;
    };
    // An explicit stack keeps long left-nested operator chains from deepening the call stack.
    std::vector<Entry> stack{{root_, "root", 0}};
    while (!stack.empty()) {
        const Entry entry = stack.back();
        stack.pop_back();
        const Node& n = nodes_[entry.id];
        const Token& t = tokens_[n.token];
        out.append(entry.depth * 2, ' ');
        out += entry.slot;
        out += ": ";
        out += name(n.kind);
        for (const auto& [flag, text] : flagNames) {
            if (n.has(flag)) {
                out += ' ';
                out += text;
            }
        }
        // The end-of-file token has no text worth quoting.
        if (t.kind != TokenKind::EndOfFile) {
            out += " '";
            out += tokenText(n.token);
            out += "'";
        }
        const TextSpan s = span(entry.id);
        // Line and column belong to the main token, the brackets to the whole node: for `a + b`
        // the position is that of `+`, while the span starts at `a`.
        out += " @" + std::to_string(t.line) + ":" + std::to_string(t.column) + " [" + std::to_string(s.utf16Start) +
               "," + std::to_string(s.utf16End) + ")\n";
        const auto kids = children(entry.id);
        // Children are pushed last to first so that they pop, and print, in source order.
        for (std::size_t i = kids.size(); i-- > 0;) {
            const Node& kid = nodes_[kids[i]];
            // Empty lists are left out to keep the output short; `i` still counts them, so later
            // siblings keep their right slot names.
            const bool emptyList = kid.kind == NodeKind::List && kid.childCount == 0;
            if (kids[i] != absentNode && !emptyList) {
                stack.push_back({kids[i], slotName(n.kind, i), entry.depth + 1});
            }
        }
    }
    return out;
}

}  // namespace vesk::compiler
