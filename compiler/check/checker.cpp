/*
 * Runs the checking passes over a loaded module set and gathers their results and diagnostics in
 * one program. The entry point copies the loading diagnostics in first, because run() derives its
 * per-file error state from them before the first pass. The passes then share the checker's
 * tables, so their order matters: names are collected before imports and headers are resolved, and
 * bodies come after members are indexed. Problems a pass reports go through one function that
 * drops repeats of syntax errors and caps the output per file.
 */
#include "compiler/check/checker_internal.hpp"

namespace vesk::compiler::check {
namespace detail {

// Keeps references to both arguments, so they must outlive the checker.
Checker::Checker(const ModuleSet& set, CheckedProgram& program)
    : set_(set), program_(program), contracts_(abi::BuiltinContracts::instance()) {}

void Checker::run() {
    program_.files.resize(set_.files.size());
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        // One slot per syntax node lets a NodeId index the types directly; unchecked nodes stay
        // null.
        program_.files[file].types.resize(set_.files[file].tree->nodeCount());
        // Sized once: rehashing a large table walks every entry in no order, which is what made big files
        // cost more than their size.
        program_.files[file].resolutions.reserve(set_.files[file].tree->nodeCount() / 4);
    }
    imports_.resize(set_.files.size());
    syntaxErrors_.resize(set_.files.size());
    abandoned_.assign(set_.files.size(), false);
    std::unordered_map<const SourceFile*, std::size_t> fileOf;
    for (std::size_t file = 0; file < set_.files.size(); ++file) {
        // Diagnostics name their file by source pointer, so this maps it back to the file's index.
        // Those matching no file of the set are skipped below.
        fileOf.emplace(set_.files[file].source.get(), file);
    }
    for (const Diagnostic& diagnostic : program_.diagnostics) {
        if (const auto found = fileOf.find(diagnostic.file); found != fileOf.end()) {
            syntaxErrors_[found->second].insert(diagnostic.position.byteOffset);
            abandoned_[found->second] =
                abandoned_[found->second] || diagnostic.code == DiagnosticCode::NestingTooDeep ||
                diagnostic.code == DiagnosticCode::TooManyErrors;
        }
    }
    reported_.assign(set_.files.size(), 0);
    for (const Diagnostic& diagnostic : program_.diagnostics) {
        if (const auto found = fileOf.find(diagnostic.file); found != fileOf.end()) {
            ++reported_[found->second];
        }
    }
    failedImports_.resize(set_.files.size());
    fileLocal_.resize(set_.files.size());
    collect();
    resolveDependencies();
    resolveImports();
    resolveHeaders();
    addBuiltinConformances();
    buildRelations();
    resolveMembers();
    indexMembers();
    // Each pending bound carries its own context, so the shared one can be cleared before they are
    // checked.
    boundContext_ = {};
    checkPendingBounds();
    checkDeclarationRules();
    checkBodies();
    checkConstants();
    checkAnnotations();
    checkInitialization();
}

void Checker::report(std::size_t file, NodeId node, DiagnosticCode code, std::string message,
                     std::vector<DiagnosticNote> notes) {
    const SyntaxTree& syntax = tree(file);
    const Token& token = syntax.token(syntax.node(node).token);
    // Compares the main token's start with the recorded offsets. Returning here leaves the count
    // untouched, so dropped repeats use up none of the limit.
    if (syntaxErrors_[file].contains(token.byteStart) || reported_[file] > DiagnosticList::limit) {
        return;
    }
    const TextSpan span = syntax.span(node);
    const SourcePosition position{token.byteStart, token.utf16Start, token.line, token.column};
    // The report that finds the count at the limit is replaced by the closing notice and raises
    // the count to limit + 1, which makes the test above silence later ones.
    if (reported_[file]++ == DiagnosticList::limit) {
        program_.diagnostics.push_back(DiagnosticList::tooManyErrors(set_.files[file].source.get(), position));
        return;
    }
    program_.diagnostics.push_back({code, set_.files[file].source.get(), position,
                                    std::move(message), span.utf16Start, span.utf16End,
                                    ByteSpan{span.byteStart, span.byteEnd}, std::move(notes)});
}

DiagnosticNote Checker::noteAt(std::size_t file, NodeId node, std::string message) const {
    const SyntaxTree& syntax = tree(file);
    const Token& token = syntax.token(syntax.node(node).token);
    const TextSpan span = syntax.span(node);
    return {set_.files[file].source.get(), {token.byteStart, token.utf16Start, token.line, token.column},
            {span.byteStart, span.byteEnd}, std::move(message)};
}

// Segments a, b and c give "a.b.c"; a node without children gives an empty string.
std::string Checker::dotted(std::size_t file, NodeId qualifiedName) const {
    std::string text;
    for (const NodeId segment : tree(file).children(qualifiedName)) {
        if (!text.empty()) {
            text += '.';
        }
        text += nameOf(file, segment);
    }
    return text;
}

bool Checker::mayUseIntrinsics(std::size_t file) const {
    const LoadedModule& module = set_.modules[set_.files[file].module];
    return module.binding || module.coordinate.name() == "std";
}

}  // namespace detail

CheckedProgram checkModuleSet(const ModuleSet& set) {
    CheckedProgram program;
    program.diagnostics = set.diagnostics;
    detail::Checker(set, program).run();
    return program;
}

}  // namespace vesk::compiler::check
