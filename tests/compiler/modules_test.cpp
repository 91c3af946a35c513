#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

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
            report += render(d, file);
        }
        EXPECT_TRUE(diagnostics.empty()) << report;
        EXPECT_GT(tree.nodeCount(), 1u) << path;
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
            name += (name.empty() ? "" : "/") + std::string(tree.nameText(tree.node(segment).token));
        }
        EXPECT_EQ(name, relative.parent_path().generic_string()) << path;
    }
}

}  // namespace
}  // namespace vesk::compiler
