/*
 * Runs the parser over the .vesk files found below VESK_MODULES_DIR and checks properties that
 * must hold for all of them, so a new module text is covered without being listed here. Each test
 * gets its paths from moduleFiles(), then reads and parses every file it examines afresh, with its
 * own DiagnosticList, so no state passes between files or tests. The first test also sets a
 * minimum file count, because loops over an empty list would pass without checking anything.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/syntax/parser.hpp"

// Every module text under modules/ parses without a diagnostic.
namespace vesk::compiler {
namespace {

std::vector<std::string> moduleFiles() {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(VESK_MODULES_DIR)) {
        if (entry.is_regular_file() && entry.path().extension() == ".vesk") {
            files.push_back(entry.path().string());
        }
    }
    // Directory iteration order is unspecified; sorting keeps the order of reported failures the
    // same between runs and machines.
    std::sort(files.begin(), files.end());
    return files;
}

TEST(ModulesTest, EveryModuleTextParses) {
    const std::vector<std::string> files = moduleFiles();
    ASSERT_GE(files.size(), 6u) << "module texts not found under " << VESK_MODULES_DIR;
    for (const std::string& path : files) {
        const SourceFile file = readSourceFile(path);
        DiagnosticList diagnostics;
        const SyntaxTree tree = parse(file, diagnostics);
        std::string report;
        for (const Diagnostic& d : diagnostics.all()) {
            report += render(d);
        }
        EXPECT_TRUE(diagnostics.empty()) << report;
        // An absence of diagnostics is not enough: a tree with at most one node also fails.
        EXPECT_GT(tree.nodeCount(), 1u) << path;
    }
}

// The UTF-16 offsets and columns of every token agree with a count made
// independently from the bytes (the texts hold Chinese messages).
TEST(ModulesTest, TokenPositionsCountUtf16CodeUnits) {
    for (const std::string& path : moduleFiles()) {
        const SourceFile file = readSourceFile(path);
        DiagnosticList diagnostics;
        const SyntaxTree tree = parse(file, diagnostics);
        for (const Token& token : tree.tokens()) {
            // The expected values come from the raw bytes before the token. For example, four
            // ASCII characters and two three-byte Chinese characters put the next token at byte 10
            // but UTF-16 offset 6.
            const std::string_view before = file.text().substr(0, token.byteStart);
            ASSERT_EQ(token.utf16Start, base::utf16Length(before)) << path;
            ASSERT_EQ(token.utf16End - token.utf16Start,
                      base::utf16Length(file.text().substr(token.byteStart, token.byteEnd - token.byteStart)))
                << path;
            ASSERT_EQ(token.line, file.lineOf(token.byteStart)) << path;
            // Searching for either break character handles CRLF too, since the last match is then
            // the line feed. With no match the token is on the first line and the whole prefix
            // counts. Columns start at 1, hence the added one below.
            const std::size_t lineStart = before.find_last_of("\r\n");
            const std::string_view inLine = lineStart == std::string_view::npos ? before : before.substr(lineStart + 1);
            ASSERT_EQ(token.column, base::utf16Length(inLine) + 1) << path;
        }
    }
}

TEST(ModulesTest, PackagesMatchTheirFolders) {
    const std::filesystem::path root(VESK_MODULES_DIR);
    for (const std::string& path : moduleFiles()) {
        const SourceFile file = readSourceFile(path);
        DiagnosticList diagnostics;
        const SyntaxTree tree = parse(file, diagnostics);
        const std::filesystem::path relative = std::filesystem::relative(path, root);
        const NodeId package = tree.child(tree.root(), slot(NodeKind::File, "package"));
        if (relative.filename() == "module.vesk") {
            EXPECT_EQ(package, absentNode) << path << ": a manifest has no package clause";
            continue;
        }
        ASSERT_NE(package, absentNode) << path;
        std::string name;
        for (const NodeId segment : tree.children(tree.child(package, slot(NodeKind::PackageClause, "name")))) {
            // Segments are joined with slashes, so std and runtime give "std/runtime";
            // generic_string() below also uses forward slashes on every platform.
            name += (name.empty() ? "" : "/") + std::string(tree.nameText(tree.node(segment).token));
        }
        EXPECT_EQ(name, relative.parent_path().generic_string()) << path;
    }
}

// The std.runtime texts describe every parameter of a documented function, so
// that the reference the documentation is built from is complete.
TEST(ModulesTest, DocumentedRuntimeFunctionsDescribeTheirParameters) {
    const std::filesystem::path runtime = std::filesystem::path(VESK_MODULES_DIR) / "std" / "runtime";
    std::size_t parameters = 0;
    for (const std::string& path : moduleFiles()) {
        // Only files directly in the folder match; those in its subfolders are skipped.
        if (std::filesystem::path(path).parent_path() != runtime) {
            continue;
        }
        const SourceFile file = readSourceFile(path);
        DiagnosticList diagnostics;
        const SyntaxTree tree = parse(file, diagnostics);
        // Scanning node ids finds function declarations at any nesting depth without a recursive
        // walk.
        for (NodeId id = 1; id < tree.nodeCount(); ++id) {
            // A function counts as documented when it has at least one annotation, whatever its
            // kind.
            if (tree.node(id).kind != NodeKind::FunctionDecl ||
                tree.children(tree.child(id, slot(NodeKind::FunctionDecl, "annotations"))).empty()) {
                continue;
            }
            for (const NodeId parameter : tree.children(tree.child(id, slot(NodeKind::FunctionDecl, "parameters")))) {
                ++parameters;
                EXPECT_FALSE(tree.children(tree.child(parameter, slot(NodeKind::Parameter, "annotations"))).empty())
                    << path << ": parameter " << tree.nameText(tree.node(parameter).token);
            }
        }
    }
    // Guards against a vacuous pass if the folder or the annotations stop being found.
    EXPECT_GE(parameters, 10u);
}

}  // namespace
}  // namespace vesk::compiler
