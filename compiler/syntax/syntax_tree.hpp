#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/source/source_file.hpp"
#include "compiler/syntax/token.hpp"

// The syntax tree of one module text: an index-based tree held in two flat
// arrays (nodes and their child slots), built in one pass by the parser and
// never changed afterwards. A node names its main token (a declaration's
// name, an operator, a literal) and its first and last token, so its span in
// bytes and in UTF-16 code units is exact and cheap to get.
namespace vesk::compiler {

// X(kind, "child slots"): the slots of each kind in order, separated by blanks.
// A slot ending in '?' may be absent (NodeId 0); a last slot starting with '*'
// takes all remaining children. `List` nodes group the elements of one slot.
#define VESK_NODE_KINDS(X)                                                               \
    X(Absent, "")                                                                        \
    X(Error, "")                                                                         \
    X(List, "*elements")                                                                 \
    X(File, "package? *items")                                                           \
    X(PackageClause, "name")                                                             \
    X(Import, "name alias?")                                                             \
    X(Name, "")                                                                          \
    X(QualifiedName, "*segments")                                                        \
    X(Annotation, "name *arguments")                                                     \
    X(FunctionDecl, "annotations typeParameters parameters returnType? body?")           \
    X(TypeParameter, "bound? default?")                                                  \
    X(Parameter, "annotations type? default?")                                           \
    X(ClassDecl, "annotations typeParameters parent? interfaces *members")               \
    X(StructDecl, "annotations typeParameters parent? interfaces *members")              \
    X(AnnotationDecl, "annotations typeParameters parent? interfaces *members")          \
    X(InterfaceDecl, "annotations typeParameters parents *members")                      \
    X(EnumDecl, "annotations typeParameters *variants")                                  \
    X(EnumVariant, "annotations fields")                                                \
    X(ExtensionDecl, "annotations typeParameters target interfaces *members")            \
    X(FieldDecl, "annotations type initializer?")                                        \
    X(ConstructorDecl, "annotations parameters body")                                    \
    X(PropertyDecl, "annotations type getter? setter?")                                  \
    X(Accessor, "parameter? body")                                                       \
    X(TypeName, "name *arguments")                                                       \
    X(SignatureType, "returnType *parameterTypes")                                       \
    X(WildcardType, "")                                                                  \
    X(Block, "*statements")                                                              \
    X(LocalDecl, "annotations type? initializer")                                        \
    X(Assignment, "target value")                                                        \
    X(ExpressionStatement, "expression")                                                 \
    X(IfStatement, "condition then else?")                                               \
    X(WhileStatement, "condition body")                                                  \
    X(ForStatement, "variable index? iterable body")                                     \
    X(BreakStatement, "")                                                                \
    X(ContinueStatement, "")                                                             \
    X(ReturnStatement, "value?")                                                         \
    X(ThrowStatement, "value")                                                           \
    X(YieldStatement, "value")                                                           \
    X(TryStatement, "body catches finally?")                                             \
    X(CatchClause, "type body")                                                          \
    X(IntegerLiteral, "")                                                                \
    X(LongLiteral, "")                                                                   \
    X(DoubleLiteral, "")                                                                 \
    X(StringLiteral, "")                                                                 \
    X(CodePointLiteral, "")                                                              \
    X(BooleanLiteral, "")                                                                \
    X(NullLiteral, "")                                                                   \
    X(Identifier, "*typeArguments")                                                      \
    X(This, "")                                                                          \
    X(Super, "")                                                                         \
    X(Member, "receiver *typeArguments")                                                 \
    X(Call, "callee *arguments")                                                         \
    X(Argument, "value")                                                                 \
    X(Index, "receiver index")                                                           \
    X(Reference, "receiver?")                                                            \
    X(NonNull, "operand")                                                                \
    X(Unary, "operand")                                                                  \
    X(Binary, "left right")                                                              \
    X(Lambda, "parameters body")                                                         \
    X(Switch, "value *cases")                                                            \
    X(ConditionalExpression, "condition then else")                                      \
    X(SwitchCase, "pattern body")                                                        \
    X(WildcardPattern, "")                                                               \
    X(LiteralPattern, "literal")                                                         \
    X(BindingPattern, "type?")                                                           \
    X(VariantPattern, "*arguments")                                                      \
    X(CollectionLiteral, "*elements")                                                    \
    X(ConditionalElement, "condition then else?")                                        \
    X(RepeatedElement, "variable index? iterable element")

enum class NodeKind : std::uint8_t {
#define VESK_NODE_ENUM(kind, slots) kind,
    VESK_NODE_KINDS(VESK_NODE_ENUM)
#undef VESK_NODE_ENUM
};

[[nodiscard]] std::string_view name(NodeKind kind) noexcept;

// Whether nodes of this kind take annotations: their first slot is the list of them.
[[nodiscard]] bool carriesAnnotations(NodeKind kind) noexcept;

// The child slots of a kind, as listed in VESK_NODE_KINDS.
[[nodiscard]] constexpr std::string_view slotsOf(NodeKind kind) noexcept {
    switch (kind) {
#define VESK_NODE_SLOTS(kind, slots) \
    case NodeKind::kind: return slots;
        VESK_NODE_KINDS(VESK_NODE_SLOTS)
#undef VESK_NODE_SLOTS
    }
    return "";
}

// The position of the named slot of a kind, checked when compiled:
// `tree.child(function, slot(NodeKind::FunctionDecl, "body"))`. A variadic
// slot names the position of its first element.
[[nodiscard]] consteval std::size_t slot(NodeKind kind, std::string_view slotName) {
    std::string_view slots = slotsOf(kind);
    std::size_t position = 0;
    while (!slots.empty()) {
        const std::size_t blank = slots.find(' ');
        std::string_view current = slots.substr(0, blank);
        slots = blank == std::string_view::npos ? std::string_view() : slots.substr(blank + 1);
        if (current.front() == '*') {
            current.remove_prefix(1);
        }
        if (current.back() == '?') {
            current.remove_suffix(1);
        }
        if (current == slotName) {
            return position;
        }
        ++position;
    }
    throw "no such slot";  // not a constant expression: a compile-time error
}

// Node 0 is the absent node: a slot holding 0 is empty.
using NodeId = std::uint32_t;
inline constexpr NodeId absentNode = 0;

// Flags a node may carry; which apply depends on its kind.
enum NodeFlag : std::uint16_t {
    Public = 1 << 0,          // declarations
    Private = 1 << 1,
    Override = 1 << 2,
    Mutable = 1 << 3,         // FieldDecl, LocalDecl: `var`
    Nullable = 1 << 4,        // TypeName, SignatureType: a trailing `?`
    NullSafe = 1 << 5,        // Member: `?.`
    Negated = 1 << 6,         // numeric literals written with a leading `-`
    ClassReference = 1 << 7,  // Reference: `T::class`
    Named = 1 << 8,           // Argument: `name: value`
    Empty = 1 << 9,           // covers no token (an empty list, a missing part)
    Internal = 1 << 10,       // declarations: visible in their module only
};

// Whether a left operand of the same binary operator continues a chain of it (see
// `SyntaxTree::chainedLeft`): the left-associative operators.
[[nodiscard]] bool formsChain(TokenKind op) noexcept;

// The links of an operator chain taken at once: the lowering holds the value of each segment of a
// longer chain in a local the next segment starts from, so a chain's core tree is no deeper than a
// segment, and the parser counts a long chain's height as that of one segment over its operands.
inline constexpr std::size_t chainSegment = 16;

struct Node {
    NodeKind kind = NodeKind::Absent;
    std::uint16_t flags = 0;
    std::uint32_t token = 0;       // the node's main token
    std::uint32_t firstToken = 0;  // first and last token of the node, inclusive
    std::uint32_t lastToken = 0;
    std::uint32_t childStart = 0;  // range in the child array
    std::uint32_t childCount = 0;

    [[nodiscard]] bool has(NodeFlag flag) const noexcept { return (flags & flag) != 0; }
};

// A span of a node: bytes and UTF-16 code units, end exclusive.
struct TextSpan {
    std::uint32_t byteStart = 0;
    std::uint32_t byteEnd = 0;
    std::uint32_t utf16Start = 0;
    std::uint32_t utf16End = 0;
};

class SyntaxTree {
public:
    SyntaxTree(const SourceFile& file, std::vector<Token> tokens, std::vector<Node> nodes,
               std::vector<NodeId> children, NodeId root);

    [[nodiscard]] const SourceFile& file() const noexcept { return *file_; }
    [[nodiscard]] NodeId root() const noexcept { return root_; }
    [[nodiscard]] const Node& node(NodeId id) const noexcept { return nodes_[id]; }
    [[nodiscard]] std::span<const NodeId> children(NodeId id) const noexcept;
    // Child `slot` of a node (absentNode when the node has fewer children).
    [[nodiscard]] NodeId child(NodeId id, std::size_t slot) const noexcept;
    [[nodiscard]] std::size_t nodeCount() const noexcept { return nodes_.size(); }

    [[nodiscard]] const std::vector<Token>& tokens() const noexcept { return tokens_; }
    [[nodiscard]] const Token& token(std::uint32_t index) const noexcept { return tokens_[index]; }
    // The source text of a token, as written (backticks and quotes included).
    [[nodiscard]] std::string_view tokenText(std::uint32_t index) const noexcept;
    // The name a token spells: an identifier without its backticks.
    [[nodiscard]] std::string_view nameText(std::uint32_t index) const noexcept;
    [[nodiscard]] TextSpan span(NodeId id) const noexcept;

    // A chain of one left-associative operator (`a + b + c`, `p && q && r`) nests to the left as deep
    // as it is long; the parser does not count that nesting against the tree height, so every walk
    // follows such a chain in a loop. The left operand of `id` when it continues the chain (a Binary
    // of the same operator), else absentNode.
    [[nodiscard]] NodeId chainedLeft(NodeId id) const noexcept;
    // The links of the chain ending at Binary `id`, outermost first (just `id` when its left operand
    // is no link). The innermost link's left operand is the chain's first operand.
    [[nodiscard]] std::vector<NodeId> operatorChain(NodeId id) const;
    // Visits `from` and every node below it, parents before children and in source order, in a loop:
    // `visit(id)` returns false to skip what is below `id`. Absent slots are not visited.
    template <typename Visit>
    void walk(NodeId from, Visit&& visit) const {
        std::vector<NodeId> pending{from};
        while (!pending.empty()) {
            const NodeId id = pending.back();
            pending.pop_back();
            if (id == absentNode || !visit(id)) {
                continue;
            }
            const auto kids = children(id);
            pending.insert(pending.end(), kids.rbegin(), kids.rend());
        }
    }

    // The value of a string or code point literal token, escapes resolved.
    [[nodiscard]] std::string literalText(std::uint32_t index) const;

    // An indented text of the tree, one node a line with its slot name, kind,
    // main token, line:column and UTF-16 span; used by tests and `--dump`.
    [[nodiscard]] std::string dump() const;

private:
    const SourceFile* file_;
    std::vector<Token> tokens_;
    std::vector<Node> nodes_;
    std::vector<NodeId> children_;
    NodeId root_;
};

}  // namespace vesk::compiler
