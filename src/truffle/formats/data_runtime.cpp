#include "truffle/formats/data_runtime.hpp"

#include "base/text.hpp"
#include "truffle/formats/json_generator.hpp"
#include "truffle/formats/json_tokenizer.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/yaml_generator.hpp"
#include "truffle/formats/yaml_tokenizer.hpp"

namespace vesk::truffle {

JacksonDataRuntime::JacksonDataRuntime(Format format, std::string formatName)
    : format_(format), formatName_(std::move(formatName)), codePrefix_("VESK-" + formatName_) {}

const JacksonDataRuntime& JacksonDataRuntime::json() {
    static const JacksonDataRuntime instance(Format::JSON, "JSON");
    return instance;
}

const JacksonDataRuntime& JacksonDataRuntime::yaml() {
    static const JacksonDataRuntime instance(Format::YAML, "YAML");
    return instance;
}

std::unique_ptr<Tokenizer> JacksonDataRuntime::tokenizer(std::string_view input) const {
    switch (format_) {
        case Format::JSON: return std::make_unique<JsonTokenizer>(input);
        case Format::YAML: return std::make_unique<YamlTokenizer>(input);
    }
    return nullptr;
}

std::unique_ptr<Generator> JacksonDataRuntime::generator() const {
    switch (format_) {
        case Format::JSON: return std::make_unique<JsonGenerator>();
        case Format::YAML: return std::make_unique<YamlGenerator>();
    }
    return nullptr;
}

std::string JacksonDataRuntime::code(std::string_view kind) const {
    return codePrefix_ + "-" + std::string(kind);
}

FormatFailure JacksonDataRuntime::failure(std::string_view kind, std::string message, std::string path) const {
    return FormatFailure(code(kind), std::move(message), std::move(path));
}

FormatFailure JacksonDataRuntime::shapeFailure(std::string_view code, std::string message, std::string path) const {
    static constexpr std::string_view family = "VESK-SERIALIZATION-";
    std::string rewritten(code);
    if (const auto at = rewritten.find(family); at != std::string::npos) {
        rewritten.replace(at, family.size(), codePrefix_ + "-");
    }
    return FormatFailure(std::move(rewritten), std::move(message), std::move(path));
}

FormatFailure JacksonDataRuntime::readFailure(const StreamFailure& failure) const {
    const auto& text = failure.message();
    if (failure.constraint()) {
        return FormatFailure(code("LIMIT"), text.value_or(""), "$", failure.location());
    }
    return FormatFailure(code("SYNTAX"), text && !text->empty() ? *text : "invalid " + formatName_, "$",
                         failure.location());
}

FormatFailure JacksonDataRuntime::writeFailure(const StreamFailure& failure) const {
    const auto& text = failure.message();
    return FormatFailure(code("WRITE"), text && !text->empty() ? *text : "cannot write " + formatName_, "$",
                         failure.location());
}

void JacksonDataRuntime::requireSourceSize(std::size_t bytes) const {
    if (bytes > StreamLimits::documentBytes) {
        throw failure("LIMIT", message(" input exceeds the byte limit"), "$");
    }
}

std::string JacksonDataRuntime::sourceBytes(std::u16string_view source) const {
    // The UTF-8 length first, so that an oversized source is never copied.
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < source.size(); ++i) {
        const char16_t unit = source[i];
        const bool pair = unit >= 0xD800 && unit <= 0xDBFF && i + 1 < source.size() && source[i + 1] >= 0xDC00 &&
                          source[i + 1] <= 0xDFFF;
        bytes += unit < 0x80 ? 1 : unit < 0x800 ? 2 : pair ? 4 : 3;
        i += pair ? 1 : 0;
    }
    requireSourceSize(bytes);
    if (!base::isValidUtf16(source)) {
        throw failure("SYNTAX", message(" input holds an unpaired surrogate"), "$");
    }
    return base::utf16ToUtf8(source);
}

std::string JacksonDataRuntime::finishedText(std::string utf8) const {
    if (format_ == Format::YAML) {
        if (utf8.ends_with("\r\n")) {
            utf8.resize(utf8.size() - 2);
        } else if (utf8.ends_with('\n')) {
            utf8.pop_back();
        }
    }
    return utf8;
}

}  // namespace vesk::truffle
