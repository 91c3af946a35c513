#pragma once

#include <memory>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/source/source_file.hpp"
#include "compiler/syntax/syntax_tree.hpp"
#include "coordinates/module_coordinate.hpp"

// The module texts of one modules root, loaded and parsed: the root holds the
// manifest API (`module.vesk` without a package) and one folder per module
// (named after the module, `.` as `/`) with its manifest `module.vesk`. Every
// other text belongs to the module of the nearest enclosing manifest.
namespace vesk::compiler::check {

// One `dependency(...)` or `exportedDependency(...)` of a manifest.
struct ModuleRequirement {
    std::string name{};
    std::optional<std::int32_t> version{};
    bool exported = false;
    NodeId node = absentNode;  // the call in the manifest
};

struct LoadedModule {
    std::string folder{};                  // relative to the root, "/" separated; "" for the manifest API
    coordinates::ModuleCoordinate coordinate{};  // from the manifest's `module(name:, version:)`
    bool binding = false;                // the manifest passes `binding:` (a host binding module)
    std::vector<ModuleRequirement> dependencies{};
    std::vector<std::string> exports{};    // exported packages (each with the packages below it)
    std::size_t manifestFile = 0;        // index into ModuleSet::files
};

struct LoadedFile {
    std::unique_ptr<SourceFile> source{};
    std::unique_ptr<SyntaxTree> tree{};
    std::string relativePath{};  // relative to the root: the ModuleSourceCoordinate path
    std::size_t module = 0;    // index into ModuleSet::modules
    std::string packageName{};   // "" for manifests and the manifest API
    bool manifest = false;     // a module's module.vesk
};

struct ModuleSet {
    std::string root{};
    std::vector<LoadedModule> modules{};  // modules[0] is the manifest API
    std::vector<LoadedFile> files{};      // in path order
    std::vector<Diagnostic> diagnostics{};
};

// The modules root a path lies in: the outermost folder at or above it that
// holds a module.vesk; empty when there is none.
[[nodiscard]] std::string findModulesRoot(std::string_view path);

// Whether `file` lies at or below one of `paths` (absolute and normalized), as
// the commands select the texts they report on.
[[nodiscard]] bool pathWithin(const std::filesystem::path& file, const std::vector<std::filesystem::path>& paths);

// Reads and parses every .vesk text below `root` and reads each manifest's
// coordinate. Syntax errors, unreadable files, bad manifests and packages that
// do not match their folder become diagnostics of the set.
[[nodiscard]] ModuleSet loadModuleSet(const std::string& root);

// Adds and parses every .vesk text below `folder`, in path order, each placed
// at `prefix` and its path below the folder ("name/" joins a module folder
// under its name); a text that cannot be read becomes a diagnostic of the set.
void addModuleFolder(ModuleSet& set, const std::string& folder, std::string_view prefix);

// Adds and parses one text; `relativePath` places it in a module like a file
// would be, `displayPath` (the relative path when empty) names it in
// diagnostics. Tests and generated sets add texts this way.
void addModuleText(ModuleSet& set, std::string relativePath, std::string text, std::string displayPath = "");

// Assigns every text its module and package (manifests first) and reports
// bad manifests and packages that do not match their folder. loadModuleSet
// does this; a set built with addModuleText calls it once when complete.
void placeModuleTexts(ModuleSet& set);

}  // namespace vesk::compiler::check
