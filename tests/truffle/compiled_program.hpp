#pragma once

#include <cstdlib>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/assemble/assembler.hpp"
#include "compiler/driver/program_set.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle::testing {

// The module folder compiled with the project's modules and prepared with the
// standard intrinsics; a program that does not compile ends the process with
// its diagnostics.
inline std::shared_ptr<const PreparedProgram> prepareCompiled(const std::string& folder, const std::string& modules) {
    std::ostringstream errors;
    const std::vector<std::string> folders{folder};
    const auto set = compiler::programModuleSet(folders, modules, errors);
    const auto lowered = set ? compiler::compileProgram(*set, errors) : std::nullopt;
    if (!lowered) {
        std::cerr << errors.str();
        std::abort();
    }
    IntrinsicRegistry registry;
    registerStandardIntrinsics(registry);
    return PreparedProgram::prepare(compiler::assemble::assembleProgram(*lowered).artifact, registry);
}

}  // namespace vesk::truffle::testing
