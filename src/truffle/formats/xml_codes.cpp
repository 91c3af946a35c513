#include "truffle/formats/xml_codes.hpp"

namespace vesk::truffle::XmlCodes {

FormatFailure shapeFailure(std::string_view code, std::string message, std::string path) {
    constexpr std::string_view from = "VESK-SERIALIZATION-";
    std::string recoded(code);
    for (std::size_t at = recoded.find(from); at != std::string::npos; at = recoded.find(from, at)) {
        recoded.replace(at, from.size(), "VESK-XML-");
        at += std::string_view("VESK-XML-").size();
    }
    return {std::move(recoded), std::move(message), std::move(path)};
}

std::size_t utf8Size(std::u16string_view text) noexcept {
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        if (unit < 0x80) {
            bytes += 1;
        } else if (unit < 0x800) {
            bytes += 2;
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            bytes += 4;
            ++i;
        } else {
            bytes += 3;
        }
    }
    return bytes;
}

}  // namespace vesk::truffle::XmlCodes
