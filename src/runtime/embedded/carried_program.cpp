/*
 * Splits the embedded entry name at its last dot, prepares the embedded artifact with the standard
 * intrinsics, and wraps the result as a console program or, given a linkage, as one bound to it.
 */
#include "runtime/embedded/carried_program.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/embedded_program.hpp"
#include "runtime/program_preparation.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"

namespace vesk::runtime {

NativeApplicationProgram carriedProgram(std::shared_ptr<const HostBindingLinkage> linkage) {
    const std::string_view entry = core::embeddedProgramEntry();
    // For an entry "a.b.Main" the package is "a.b" and the name passed on is "Main".
    const std::string_view packageName = entry.substr(0, entry.rfind('.'));
    auto prepared = prepareProgram(core::readProgramArtifact(core::embeddedProgram()), truffle::standardIntrinsics(),
                                   packageName, entry.substr(entry.rfind('.') + 1));
    if (linkage == nullptr) {
        return consoleProgram(std::move(prepared), std::string(packageName));
    }
    return NativeApplicationProgram(std::move(prepared), std::move(linkage), std::string(packageName), false);
}

}  // namespace vesk::runtime
