#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "truffle/formats/format_fixtures.hpp"

// One input for the JSON or YAML decoder (VESK_FUZZ_FORMAT), read along each
// of a few shapes (scalars, lists, maps, a recursive type, a record of every
// scalar kind). Each read must give a value or a coded refusal. What reads
// must write again (or be refused for holding an unpaired surrogate, which
// runtime text may hold and UTF-8 cannot) and read back as the same value.
// Anything else ends the run as a finding, as does a crash or a sanitizer
// report.
namespace {

using namespace vesk::truffle;
using namespace vesk::truffle::testing;

[[noreturn]] void finding(std::string_view what, std::string_view input) {
    std::cerr << VESK_FUZZ_FORMAT << " decoder: " << what << " for input of " << input.size() << " bytes\n";
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Shapes shapes;
    static const DataShape* const targets[] = {shapes.record.get(), shapes.node.get(),   shapes.counts.get(),
                                               shapes.strings.get(), shapes.integerArray.get(),
                                               shapes.item.get(),   shapes.doubleValue.get()};
    constexpr std::string_view format = VESK_FUZZ_FORMAT;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    for (const DataShape* shape : targets) {
        DataValue value;
        try {
            value = decodeText(format, *shape, input);
        } catch (const FormatFailure&) {
            continue;
        }
        std::string written;
        try {
            written = encodeText(format, *shape, value);
        } catch (const FormatFailure& failure) {
            if (failure.code().ends_with("-WRITE") && failure.message()->ends_with("unpaired surrogate")) {
                continue;
            }
            finding("a decoded value was refused on writing: " + failure.code() + " " + vesk::base::messageOf(failure),
                    input);
        }
        try {
            if (decodeText(format, *shape, written) != value) {
                finding("the written text read back as another value", input);
            }
        } catch (const FormatFailure& failure) {
            finding("the written text was refused on reading: " + failure.code() + " " + vesk::base::messageOf(failure),
                    input);
        }
    }
    return 0;
}
