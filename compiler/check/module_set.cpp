/*
 * Turns a folder of .vesk texts into a ModuleSet: it finds the root, reads and parses the texts,
 * and then assigns each one a module and a package. Adding and placing are separate steps, because
 * a text can be assigned only once the manifests are known. Manifests are read from their syntax
 * tree, not executed, so literal values are what counts. Problems are collected in the set's
 * diagnostics and loading goes on. Files and modules refer to each other by index, so the file
 * list must keep its order once placed.
 */
#include "compiler/check/module_set.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/failure.hpp"
#include "compiler/syntax/parser.hpp"

namespace vesk::compiler::check {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view manifestName = "module.vesk";

// Takes the position of the node's own token, which for a compound node need not be its first
// character.
SourcePosition positionOf(const SyntaxTree& tree, NodeId node) {
    const Token& token = tree.token(tree.node(node).token);
    return {token.byteStart, token.utf16Start, token.line, token.column};
}

void report(ModuleSet& set, const LoadedFile& file, NodeId node, DiagnosticCode code, std::string message) {
    // The diagnostic borrows the source pointer. The source sits behind a unique_ptr, so it stays
    // valid when the file list grows, but the set's files must outlive the diagnostics. An absent
    // node gives the default position.
    set.diagnostics.push_back({code, file.source.get(),
                               node == absentNode ? SourcePosition{} : positionOf(*file.tree, node),
                               std::move(message)});
}

// Joins the segments with dots, so a clause with the segments `ui` and `desktop` gives
// "ui.desktop", the form that is compared with the folder.
std::string dotted(const SyntaxTree& tree, NodeId qualifiedName) {
    std::string text;
    for (const NodeId segment : tree.children(qualifiedName)) {
        if (!text.empty()) {
            text += '.';
        }
        text += tree.nameText(tree.node(segment).token);
    }
    return text;
}

// The folder part of a relative path: "ui/desktop/kit.vesk" -> "ui/desktop".
std::string folderOf(std::string_view relativePath) {
    // A path without a slash lies in the root and gives the empty string, which the placing step
    // uses to recognise the manifest API.
    const std::size_t slash = relativePath.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(relativePath.substr(0, slash));
}

std::string fileNameOf(std::string_view relativePath) {
    const std::size_t slash = relativePath.rfind('/');
    return std::string(slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1));
}

// The `module(name: "...", version: N)` call a manifest returns, as a coordinate.
struct Manifest {
    coordinates::ModuleCoordinate coordinate;
    bool binding = false;
    std::vector<ModuleRequirement> dependencies;
    std::vector<std::string> exports;
};

// Gives no value for anything but an integer literal.
std::optional<std::int32_t> integerLiteral(const SyntaxTree& tree, NodeId node) {
    if (tree.node(node).kind != NodeKind::IntegerLiteral) {
        return std::nullopt;
    }
    // std::stoi throws when the number does not fit an int, so an oversized version counts as no
    // version instead of ending the load.
    try {
        return std::stoi(std::string(tree.tokenText(tree.node(node).token)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The `dependency(name: "...", version: N)` and `exportedDependency(...)` calls of a list literal.
std::vector<ModuleRequirement> requirementsOf(const SyntaxTree& tree, NodeId list) {
    std::vector<ModuleRequirement> requirements;
    // A value that is not a list literal yields no requirements and no diagnostic.
    if (tree.node(list).kind != NodeKind::CollectionLiteral) {
        return requirements;
    }
    for (const NodeId element : tree.children(list)) {
        if (tree.node(element).kind != NodeKind::Call) {
            continue;
        }
        const NodeId callee = tree.child(element, 0);
        const std::string_view function = tree.nameText(tree.node(callee).token);
        if (tree.node(callee).kind != NodeKind::Identifier ||
            (function != "dependency" && function != "exportedDependency")) {
            continue;
        }
        ModuleRequirement requirement{.exported = function == "exportedDependency", .node = element};
        // Child 0 of a call is the callee, so the arguments start at 1.
        for (const NodeId argument : tree.children(element).subspan(1)) {
            const NodeId value = tree.child(argument, 0);
            const std::string_view label = tree.nameText(tree.node(argument).token);
            // Positional arguments are ignored, because only a label tells what a value means.
            if (!tree.node(argument).has(Named)) {
                continue;
            }
            if (label == "name" && tree.node(value).kind == NodeKind::StringLiteral) {
                requirement.name = tree.literalText(tree.node(value).token);
            } else if (label == "version") {
                requirement.version = integerLiteral(tree, value);
            }
        }
        // A requirement without a literal name is dropped. One without a usable version is kept
        // with the version empty, so that case can still be told apart later.
        if (!requirement.name.empty()) {
            requirements.push_back(std::move(requirement));
        }
    }
    return requirements;
}

// Looks for a top-level function `manifest` and reads the call it returns. Only statements
// directly in its body are examined, so a return nested in a block is not found. The result is
// empty when no return gives both a name and a positive version.
std::optional<Manifest> manifestCoordinate(const SyntaxTree& tree) {
    for (const NodeId item : tree.children(tree.root())) {
        if (tree.node(item).kind != NodeKind::FunctionDecl || tree.nameText(tree.node(item).token) != "manifest") {
            continue;
        }
        const NodeId body = tree.child(item, slot(NodeKind::FunctionDecl, "body"));
        for (const NodeId statement : tree.children(body)) {
            if (tree.node(statement).kind != NodeKind::ReturnStatement) {
                continue;
            }
            const NodeId call = tree.child(statement, slot(NodeKind::ReturnStatement, "value"));
            if (tree.node(call).kind != NodeKind::Call) {
                continue;
            }
            std::optional<std::string> name;
            std::optional<std::int32_t> version;
            bool binding = false;
            std::vector<ModuleRequirement> dependencies;
            std::vector<std::string> exports;
            const auto arguments = tree.children(call).subspan(1);
            for (const NodeId argument : arguments) {
                const NodeId value = tree.child(argument, 0);
                const std::string_view label = tree.nameText(tree.node(argument).token);
                if (!tree.node(argument).has(Named)) {
                    continue;
                }
                // Labels may come in any order, and a repeated label overwrites the earlier value.
                if (label == "dependencies") {
                    dependencies = requirementsOf(tree, value);
                } else if (label == "exports" && tree.node(value).kind == NodeKind::CollectionLiteral) {
                    for (const NodeId element : tree.children(value)) {
                        if (tree.node(element).kind == NodeKind::StringLiteral) {
                            exports.push_back(tree.literalText(tree.node(element).token));
                        }
                    }
                } else if (label == "binding") {
                    // Any value except a null literal marks a binding module; what the value is
                    // does not matter here.
                    binding = tree.node(value).kind != NodeKind::NullLiteral;
                } else if (label == "name" && tree.node(value).kind == NodeKind::StringLiteral) {
                    name = tree.literalText(tree.node(value).token);
                } else if (label == "version") {
                    version = integerLiteral(tree, value);
                }
            }
            // Version 0 fails here like a missing one. The search then moves on to the next
            // return, and the dependencies and exports read from this call are discarded.
            if (name && version && *version > 0) {
                return Manifest{coordinates::ModuleCoordinate(*name, *version), binding, std::move(dependencies),
                                std::move(exports)};
            }
        }
    }
    return std::nullopt;
}

// Needs `source` to be set and fills `tree`, which placing later reads without a check. Syntax
// errors go to the set, and the tree is kept even then.
void parseInto(ModuleSet& set, LoadedFile& file) {
    DiagnosticList syntax;
    file.tree = std::make_unique<SyntaxTree>(parse(*file.source, syntax));
    set.diagnostics.insert(set.diagnostics.end(), syntax.all().begin(), syntax.all().end());
}

// Places a parsed text: manifests open modules, other texts join the module
// of the nearest manifest folder and must name their folder's package.
void place(ModuleSet& set, LoadedFile& file) {
    const SyntaxTree& tree = *file.tree;
    const std::string folder = folderOf(file.relativePath);
    const NodeId packageClause = tree.child(tree.root(), slot(NodeKind::File, "package"));
    if (fileNameOf(file.relativePath) == manifestName) {
        file.manifest = !folder.empty();
        // The manifest in the root is the manifest API. It belongs to module 0, adds no module, is
        // not flagged as a manifest, and needs no coordinate or package.
        if (folder.empty()) {
            file.module = 0;
            return;
        }
        // A manifest in "ui/desktop" must name its module "ui.desktop".
        std::string expected = folder;
        std::replace(expected.begin(), expected.end(), '/', '.');
        const auto coordinate = manifestCoordinate(tree);
        if (!coordinate) {
            report(set, file, tree.root(), DiagnosticCode::ModuleManifest,
                   "a module manifest returns module(name: \"...\", version: N) with a positive version");
        } else if (coordinate->coordinate.name() != expected) {
            report(set, file, tree.root(), DiagnosticCode::ModuleManifest,
                   "module '" + coordinate->coordinate.name() + "' must live in the folder '" + folder + "'");
        }
        // The module is added even when its manifest is bad, so that the texts below still join it
        // and not an outer module. Without a coordinate it is named after its folder with version
        // 1; with a wrong name it keeps the name the manifest gave.
        set.modules.push_back({folder, coordinate ? coordinate->coordinate : coordinates::ModuleCoordinate(expected, 1),
                               coordinate && coordinate->binding,
                               coordinate ? coordinate->dependencies : std::vector<ModuleRequirement>(),
                               coordinate ? coordinate->exports : std::vector<std::string>(),
                               static_cast<std::size_t>(&file - set.files.data())});
        file.module = set.modules.size() - 1;
        return;
    }
    // The module: the longest module folder that is a prefix of this folder.
    std::size_t best = 0;
    std::size_t bestLength = 0;
    for (std::size_t index = 1; index < set.modules.size(); ++index) {
        const std::string& candidate = set.modules[index].folder;
        // The added slash keeps module "ui" from claiming the folder "uikit". For the folder
        // "ui/desktop/widgets" and the modules "ui" and "ui/desktop", both match and the longer
        // one, of length 10, wins. If none matches, the text stays in module 0.
        if ((folder == candidate || folder.starts_with(candidate + "/")) && candidate.size() >= bestLength) {
            best = index;
            bestLength = candidate.size();
        }
    }
    file.module = best;
    std::string expected = folder;
    std::replace(expected.begin(), expected.end(), '/', '.');
    if (packageClause == absentNode) {
        report(set, file, tree.root(), DiagnosticCode::PackageMismatch,
               "a module text starts with 'package " + expected + "'");
        // A text without a package clause is reported but still gets the package its folder calls
        // for. With a wrong clause, below, the written name is kept.
        file.packageName = expected;
        return;
    }
    file.packageName = dotted(tree, tree.child(packageClause, 0));
    if (file.packageName != expected) {
        report(set, file, packageClause, DiagnosticCode::PackageMismatch,
               "package '" + file.packageName + "' must live in the folder '" + folder + "'");
    }
}

}  // namespace

// Climbs from the path to the filesystem root and overwrites `found` at each hit, so the last hit,
// the outermost folder, wins. With manifests in /p and /p/ui, the path /p/ui/a.vesk gives "/p".
std::string findModulesRoot(std::string_view path) {
    std::error_code error;
    fs::path current = fs::absolute(fs::path(path), error).lexically_normal();
    // A path that is not an existing directory is taken as a file, and the search starts in its
    // parent.
    if (!fs::is_directory(current, error)) {
        current = current.parent_path();
    }
    std::string found;
    while (!current.empty()) {
        if (fs::is_regular_file(current / manifestName, error)) {
            found = current.string();
        }
        // The parent of a root path is the root itself, so without this test the loop would not
        // end.
        if (current == current.root_path()) {
            break;
        }
        current = current.parent_path();
    }
    return found;
}

ModuleSet loadModuleSet(const std::string& root) {
    ModuleSet set;
    set.root = root;
    // The empty prefix makes paths relative to the root, as the folder and package checks expect.
    addModuleFolder(set, root, "");
    placeModuleTexts(set);
    return set;
}

// `prefix` is put in front of each path as it stands, so it has to bring its own slash: "ui/" and
// "kit.vesk" give "ui/kit.vesk".
void addModuleFolder(ModuleSet& set, const std::string& folder, std::string_view prefix) {
    std::vector<std::string> paths;
    std::error_code error;
    // With the error code, a folder that cannot be opened gives an empty iteration, so no texts
    // are added and nothing is reported.
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
        if (entry.is_regular_file() && entry.path().extension() == ".vesk") {
            // The generic form uses "/" on every platform, which the folder functions split at.
            paths.push_back(fs::relative(entry.path(), folder, error).generic_string());
        }
    }
    // Directory iteration has no defined order; sorting keeps file indexes and diagnostics the
    // same from run to run.
    std::sort(paths.begin(), paths.end());
    for (const std::string& relative : paths) {
        const std::string full = (fs::path(folder) / relative).string();
        try {
            SourceFile source = readSourceFile(full);
            // An unreadable text costs one diagnostic without a source, and the remaining paths
            // are still loaded.
            addModuleText(set, std::string(prefix) + relative, std::string(source.text()), full);
        } catch (const base::Failure& failure) {
            set.diagnostics.push_back({DiagnosticCode::ModuleManifest, nullptr, {},
                                       full + ": " + base::messageOf(failure)});
        }
    }
}

void addModuleText(ModuleSet& set, std::string relativePath, std::string text, std::string displayPath) {
    LoadedFile file;
    // `relativePath` may be copied here as the display name, so it must not be moved from until
    // the next statement.
    file.source = std::make_unique<SourceFile>(displayPath.empty() ? relativePath : std::move(displayPath),
                                               std::move(text));
    file.relativePath = std::move(relativePath);
    set.files.push_back(std::move(file));
    parseInto(set, set.files.back());
}

void placeModuleTexts(ModuleSet& set) {
    // Modules are rebuilt from scratch, with the manifest API at index 0, but diagnostics are
    // kept. A second call would therefore add the same reports again.
    set.modules.clear();
    set.modules.push_back({"", coordinates::ModuleCoordinate()});
    // Manifests first, so every other text finds its module.
    for (const bool manifests : {true, false}) {
        for (LoadedFile& file : set.files) {
            if ((fileNameOf(file.relativePath) == manifestName) == manifests) {
                place(set, file);
            }
        }
    }
}

bool pathWithin(const std::filesystem::path& file, const std::vector<std::filesystem::path>& paths) {
    // Only the file is made absolute and normalized here; the given paths must already be.
    const std::filesystem::path target = std::filesystem::absolute(file).lexically_normal();
    for (const std::filesystem::path& path : paths) {
        // The comparison goes by path components, not characters, so /a/ui covers /a/ui/kit.vesk
        // and itself but not /a/uikit. A given path must not end in a separator, since that adds
        // an empty last component that would not match.
        const auto mismatch = std::mismatch(path.begin(), path.end(), target.begin(), target.end());
        if (mismatch.first == path.end()) {
            return true;
        }
    }
    return false;
}

}  // namespace vesk::compiler::check
