#pragma once

#include <memory>
#include <string>

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/syntax/parser.hpp"

// Parses a snippet and keeps the file, the diagnostics and the tree together.
namespace vesk::compiler::testing {

struct Parsed {
    std::unique_ptr<SourceFile> file;
    DiagnosticList diagnostics;
    std::unique_ptr<SyntaxTree> tree;
};

inline Parsed parseText(std::string text, std::string path = "snippet.vesk") {
    Parsed parsed;
    parsed.file = std::make_unique<SourceFile>(std::move(path), std::move(text));
    parsed.tree = std::make_unique<SyntaxTree>(parse(*parsed.file, parsed.diagnostics));
    return parsed;
}

// A compact form of a subtree: "(Kind 'token' child child ...)", absent
// slots and empty lists left out; for assertions on shape.
inline std::string shape(const SyntaxTree& tree, NodeId id) {
    const Node& n = tree.node(id);
    std::string out = "(" + std::string(name(n.kind));
    if (n.kind != NodeKind::List && n.kind != NodeKind::Block && n.kind != NodeKind::File &&
        n.kind != NodeKind::Error) {
        out += " " + std::string(tree.tokenText(n.token));
    }
    for (const NodeId kid : tree.children(id)) {
        const bool emptyList = kid != absentNode && tree.node(kid).kind == NodeKind::List &&
                               tree.node(kid).childCount == 0;
        if (kid != absentNode && !emptyList) {
            out += " " + shape(tree, kid);
        }
    }
    return out + ")";
}

// The body block of the first declaration of a file, a function.
inline NodeId firstFunctionBody(const SyntaxTree& tree) {
    const NodeId function = tree.child(tree.root(), slot(NodeKind::File, "items"));
    return tree.child(function, slot(NodeKind::FunctionDecl, "body"));
}

// The shape of the first statement of the body of the snippet's first
// function, the snippet being wrapped as `fun f() { ... }`.
inline std::string statementShape(const std::string& body, std::string* errors = nullptr) {
    const Parsed parsed = parseText("fun f() {\n" + body + "\n}\n");
    if (errors != nullptr) {
        for (const Diagnostic& d : parsed.diagnostics.all()) {
            *errors += render(d);
        }
    }
    const SyntaxTree& tree = *parsed.tree;
    const NodeId block = firstFunctionBody(tree);
    return block == absentNode ? "" : shape(tree, tree.child(block, 0));
}

}  // namespace vesk::compiler::testing
