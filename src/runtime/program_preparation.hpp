#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/artifact/program_artifact.hpp"
#include "runtime/native_application_program.hpp"
#include "truffle/nodes/intrinsics.hpp"

// From a program artifact to the records the program host runs.
namespace vesk::runtime {

// Prepares the artifact's program with the given intrinsic operations (and
// the host call intrinsics when the registry has none of its own), its
// entry point `function` (a function without parameters) of `packageName`:
// "the program has no function <package>.<function>() to start" when there is none.
[[nodiscard]] std::shared_ptr<const PreparedTruffleProgram> prepareProgram(const core::CoreProgramArtifact& artifact,
                                                                           truffle::IntrinsicRegistry intrinsics,
                                                                           std::string_view packageName,
                                                                           std::string_view function = "main");

// The program record of a console program: no host classes, console mode.
[[nodiscard]] NativeApplicationProgram consoleProgram(std::shared_ptr<const PreparedTruffleProgram> prepared,
                                                      std::string packageName);

}  // namespace vesk::runtime
