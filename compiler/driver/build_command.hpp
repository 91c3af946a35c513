#pragma once

#include <iosfwd>
#include <span>
#include <string>

// `veskc build [--modules ROOT] --output FILE PATH...`: loads the module set the paths lie in (or joins
// the module folders given to the set at ROOT, by default the project's modules/),
// checks and lowers it, assembles the program and writes its artifact to FILE
// (through a temporary file beside it, so a failed build leaves no partial
// file). Exit status 0 on success, 1 on diagnostics or a failed write, 2 on
// usage errors.
namespace vesk::compiler {

[[nodiscard]] int runBuildCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler
