#include <cstddef>
#include <cstdint>
#include <span>

#include "core/artifact/artifact_error.hpp"
#include "core/artifact/artifact_reader.hpp"

// One input for the artifact reader: it must read the bytes or refuse them
// with a CoreArtifactError. Any other exception escapes and ends the run as a
// finding, as does a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        static_cast<void>(vesk::core::readProgramArtifact(std::span(data, size)));
    } catch (const vesk::core::CoreArtifactError&) {
    }
    return 0;
}
