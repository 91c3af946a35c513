/*
 * Holds what the JSON and YAML formats share: the choice of tokenizer and generator, failure codes
 * and messages, and conversion between UTF-16 text and UTF-8 bytes. json() and yaml() each hand
 * out one constant instance, whose format picks the classes and whose name goes into codes and
 * messages. sourceBytes() checks the size around its call to appendUtf8(), runtimeText() converts
 * the other way, and finishedText() trims generated text. The failure helpers build an exception
 * and return it, leaving the throw to the caller.
 */
#include "truffle/formats/data_runtime.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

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
    // Built on the first call, which C++ makes thread-safe, and kept until the program ends, so
    // the returned reference stays valid.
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
    // For JSON, "LIMIT" gives "VESK-JSON-LIMIT".
    return codePrefix_ + "-" + std::string(kind);
}

FormatFailure JacksonDataRuntime::failure(std::string_view kind, std::string message, std::string path) const {
    return FormatFailure(code(kind), std::move(message), std::move(path));
}

FormatFailure JacksonDataRuntime::shapeFailure(std::string_view code, std::string message, std::string path) const {
    static constexpr std::string_view family = "VESK-SERIALIZATION-";
    std::string rewritten(code);
    // Moves a serialization code into this format's family: under YAML, "VESK-SERIALIZATION-X"
    // becomes "VESK-YAML-X". A code without that family is passed on unchanged.
    if (const auto at = rewritten.find(family); at != std::string::npos) {
        rewritten.replace(at, family.size(), codePrefix_ + "-");
    }
    return FormatFailure(std::move(rewritten), std::move(message), std::move(path));
}

FormatFailure JacksonDataRuntime::readFailure(const StreamFailure& failure) const {
    const auto& text = failure.message();
    // A broken stream limit gets its own code and keeps its text even when that is empty; other
    // read failures fall back to a general message.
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
    // A source of exactly the limit is accepted.
    if (bytes > StreamLimits::documentBytes) {
        throw failure("LIMIT", message(" input exceeds the byte limit"), "$");
    }
}

std::string JacksonDataRuntime::sourceBytes(std::u16string_view source) const {
    // Every unit takes at least one byte, so a source of more units than the
    // limit is refused before it is copied.
    requireSourceSize(source.size());
    std::string utf8;
    if (!appendUtf8(utf8, source)) {
        // An oversized source fails on its size, whatever it holds (an unpaired
        // surrogate counted as the three bytes of its replacement).
        requireSourceSize(base::utf8Length(source, 3));
        throw failure("SYNTAX", message(" input holds an unpaired surrogate"), "$");
    }
    // The first check counted units, which is only a lower bound: text whose units take three
    // bytes each can pass it and still be too large here.
    requireSourceSize(utf8.size());
    return utf8;
}

bool JacksonDataRuntime::appendUtf8(std::string& out, std::u16string_view text) {
    // Remembered so that a failure can cut out back to what it held before the call.
    const std::size_t start = out.size();
    // The ASCII lead, most of most text, narrows as it is into room of its
    // own size (found four units at a time); the rest gets room for the
    // longest form, trimmed to what was written.
    std::size_t i = 0;
    for (std::uint64_t word = 0; i + 4 <= text.size(); i += 4) {
        std::memcpy(&word, text.data() + i, sizeof word);
        // The mask is the same for each 16-bit unit and picks the bits of values from 0x80 up, so
        // byte order does not matter.
        if ((word & 0xFF80FF80FF80FF80U) != 0) {
            break;
        }
    }
    // Covers the units the block loop left: the ASCII ones ahead of the first other unit, or a
    // tail shorter than four.
    while (i < text.size() && text[i] < 0x80) {
        ++i;
    }
    // Three bytes per unit are enough, since a surrogate pair needs four for two units. "héllo"
    // has a lead of 1 and 4 units left, so it gets 13 bytes and uses 6.
    out.resize(start + i + (text.size() - i) * 3);
    std::transform(text.data(), text.data() + i, out.data() + start,
                   [](char16_t unit) { return static_cast<char>(unit); });
    // Taken after the resize, which may move the buffer; no further growth happens while this
    // pointer is in use.
    char* next = out.data() + start + i;
    for (; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit < 0x80) {
            *next++ = static_cast<char>(unit);
        } else if (unit < 0x800) {
            *next++ = static_cast<char>(0xC0 | (unit >> 6));
            *next++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit < 0xD800 || unit > 0xDFFF) {
            *next++ = static_cast<char>(0xE0 | (unit >> 12));
            *next++ = static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
            *next++ = static_cast<char>(0x80 | (unit & 0x3F));
        } else if (unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // The increment consumes the low surrogate as well. 0xD83D and 0xDE00 give 0x10000 +
            // 0xF400 + 0x200 = 0x1F600.
            const char32_t codePoint = 0x10000 + ((unit - 0xD800) << 10) + (char32_t{text[++i]} - 0xDC00);
            *next++ = static_cast<char>(0xF0 | (codePoint >> 18));
            *next++ = static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            *next++ = static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            *next++ = static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            // Reached by a high surrogate without a low one after it, or a low one on its own.
            out.resize(start);
            return false;
        }
    }
    out.resize(static_cast<std::size_t>(next - out.data()));
    return true;
}

std::u16string JacksonDataRuntime::runtimeText(std::string_view utf8) {
    // One unit per byte is always room enough: sequences of one to three bytes give one unit and
    // four bytes give two. The input must be well-formed UTF-8, as the lead byte alone decides how
    // many bytes are read.
    std::u16string text(utf8.size(), u'\0');
    char16_t* next = text.data();
    for (std::size_t i = 0; i < utf8.size();) {
        // Most of a document is ASCII: eight bytes at a time widen as they are.
        if (std::uint64_t word = 0; i + sizeof word <= utf8.size()) {
            std::memcpy(&word, utf8.data() + i, sizeof word);
            // Tests the top bit of all eight bytes at once. On a miss one character is converted
            // below, and the block is tried again from the next one.
            if ((word & 0x8080808080808080U) == 0) {
                for (std::size_t k = 0; k < sizeof word; ++k) {
                    next[k] = static_cast<unsigned char>(utf8[i + k]);
                }
                next += sizeof word;
                i += sizeof word;
                continue;
            }
        }
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            *next++ = byte;
            ++i;
            continue;
        }
        // For bytes C3 A9 the length is 2; the lead keeps 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
        char32_t codePoint = byte & (length == 4 ? 0x07 : length == 3 ? 0x0F : 0x1F);
        for (std::size_t k = 1; k < length; ++k) {
            codePoint = (codePoint << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        }
        if (codePoint >= 0x10000) {
            *next++ = static_cast<char16_t>(0xD800 + ((codePoint - 0x10000) >> 10));
            *next++ = static_cast<char16_t>(0xDC00 + ((codePoint - 0x10000) & 0x3FF));
        } else {
            *next++ = static_cast<char16_t>(codePoint);
        }
        i += length;
    }
    text.resize(static_cast<std::size_t>(next - text.data()));
    return text;
}

std::string JacksonDataRuntime::finishedText(std::string utf8) const {
    if (format_ == Format::YAML) {
        // Tested before the plain line feed, which would otherwise match and leave the carriage
        // return. One line break at most is removed, so "a\n\n" keeps its first.
        if (utf8.ends_with("\r\n")) {
            utf8.resize(utf8.size() - 2);
        } else if (utf8.ends_with('\n')) {
            utf8.pop_back();
        }
    }
    return utf8;
}

}  // namespace vesk::truffle
