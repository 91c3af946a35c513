#pragma once

#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "compiler/assemble/assembler.hpp"
#include "compiler/check/module_set.hpp"
#include "compiler/driver/program_set.hpp"
#include "core/artifact/program_artifact.hpp"

namespace vesk::runtime::probe {

// The project's modules with one more module "probe" holding `text` (package
// probe), and any further module texts given as (relative path, text), as an
// artifact. A further text replaces the project's text of the same path.
inline core::CoreProgramArtifact compileProbe(const std::string& text,
                                              const std::vector<std::pair<std::string, std::string>>& extra = {}) {
    compiler::check::ModuleSet set = compiler::check::loadModuleSet(VESK_MODULES_DIR);
    compiler::check::addModuleText(set, "probe/module.vesk",
                                   "public fun manifest(): Module {\n    return module(name: \"probe\", version: 1, "
                                   "dependencies: [dependency(repository: \"vesk\", name: \"std\", version: 1)])\n}\n");
    compiler::check::addModuleText(set, "probe/probe.vesk", "package probe\n" + text);
    for (const auto& [path, moduleText] : extra) {
        std::erase_if(set.files, [&](const auto& file) { return file.relativePath == path; });
        compiler::check::addModuleText(set, path, moduleText);
    }
    compiler::check::placeModuleTexts(set);
    std::ostringstream errors;
    const auto lowered = compiler::compileProgram(set, errors);
    if (!lowered) {
        throw base::StateError(errors.str());
    }
    return compiler::assemble::assembleProgram(*lowered).artifact;
}

}  // namespace vesk::runtime::probe
