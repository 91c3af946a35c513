#pragma once

#include <ostream>
#include <span>
#include <string>

// `veskc lower [--dump] PATH...`: checks and lowers the module set each path
// lies in; with --dump prints every definition of the texts at or below the
// paths, one after another: its role and authored key (or name), then its
// record text. Exit status 0, 1 with errors (check or lowering), 2 for a path
// in no module set.
namespace vesk::compiler::lower {

[[nodiscard]] int runLowerCommand(std::span<const std::string> arguments, std::ostream& out, std::ostream& err);

}  // namespace vesk::compiler::lower
