#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "base/text.hpp"
#include "truffle/formats/xml_fixtures.hpp"

// One input for the XML decoder, read along each of a few plans (scalars,
// lists, maps with text and number keys, a recursive type, a record of every
// scalar kind, an aggregate with attribute fields). Valid UTF-8 is read as
// its text; anything else as UTF-16 units, which runtime text may hold. Each
// read must give a value or a coded refusal; what reads must write again and
// read back as the same value. Anything else ends the run as a finding, as
// does a crash or a sanitizer report.
namespace {

using namespace vesk::truffle;
using namespace vesk::truffle::testing;

[[noreturn]] void finding(std::string_view what, std::size_t size) {
    std::cerr << "XML decoder: " << what << " for input of " << size << " bytes\n";
    std::abort();
}

struct Plans {
    Shapes shapes;
    std::shared_ptr<const XmlPlan> all[8] = {
        xmlPlan(shapes.record, {"i", "e", "c"}),
        xmlPlan(shapes.node),
        xmlPlan(shapes.counts),
        xmlPlan(shapes.byNumber),
        xmlPlan(shapes.strings),
        xmlPlan(shapes.integerArray),
        xmlPlan(nullable(shapes.item), {"id", "note"}),
        xmlPlan(shapes.doubleValue),
    };
};

std::u16string sourceOf(std::string_view input) {
    if (vesk::base::isValidUtf8(input)) {
        return vesk::base::utf8ToUtf16(input);
    }
    std::u16string units;
    for (std::size_t i = 0; i + 1 < input.size(); i += 2) {
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(input[i]) |
                                              (static_cast<unsigned char>(input[i + 1]) << 8)));
    }
    return units;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Plans plans;
    const std::u16string source = sourceOf(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const auto& plan : plans.all) {
        DataValue value;
        try {
            value = decodeXmlText(*plan, source);
        } catch (const FormatFailure&) {
            continue;
        }
        std::u16string written;
        try {
            written = encodeXmlText(*plan, value);
        } catch (const FormatFailure& failure) {
            finding("a decoded value was refused on writing: " + failure.code() + " " + vesk::base::messageOf(failure),
                    size);
        }
        try {
            if (decodeXmlText(*plan, written) != value) {
                finding("the written text read back as another value", size);
            }
        } catch (const FormatFailure& failure) {
            finding("the written text was refused on reading: " + failure.code() + " " + vesk::base::messageOf(failure),
                    size);
        }
    }
    return 0;
}
