/*
 * Moves a shape failure into the XML family by rewriting its code.
 */
#include "truffle/formats/xml_codes.hpp"

namespace vesk::truffle::XmlCodes {

FormatFailure shapeFailure(std::string_view code, std::string message, std::string path) {
    constexpr std::string_view from = "VESK-SERIALIZATION-";
    std::string recoded(code);
    for (std::size_t at = recoded.find(from); at != std::string::npos; at = recoded.find(from, at)) {
        recoded.replace(at, from.size(), "VESK-XML-");
        // Resuming after the inserted text keeps the scan from rereading what it has just written.
        at += std::string_view("VESK-XML-").size();
    }
    return {std::move(recoded), std::move(message), std::move(path)};
}

}  // namespace vesk::truffle::XmlCodes
