#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "truffle/formats/format_failure.hpp"

// The failure coding of the XML format: "VESK-XML-" and a kind.
namespace vesk::truffle::XmlCodes {

[[nodiscard]] inline std::string code(std::string_view kind) { return "VESK-XML-" + std::string(kind); }

// A shape or plan failure under the XML family: "VESK-SERIALIZATION-" in the
// code becomes "VESK-XML-"; message and path kept; the start location.
[[nodiscard]] FormatFailure shapeFailure(std::string_view code, std::string message, std::string path);

}  // namespace vesk::truffle::XmlCodes
