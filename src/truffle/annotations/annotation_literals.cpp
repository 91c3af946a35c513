/*
 * Turns the text of an annotation literal into a runtime value, choosing a reader by the builtin
 * type id. The readers return nothing when the text is not wholly a literal of their type, and
 * value() turns that into a single state error naming the type and the text. An id that matches
 * none of the cases makes the text a string value.
 */
#include "truffle/annotations/annotation_literals.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::AnnotationLiterals {
namespace {

// Takes off a minus sign, then a hex prefix, then reads the digits as an unsigned magnitude, so
// "-0x10" gives -16.
template <typename Integral>
std::optional<Integral> integral(std::string_view text) {
    const bool negative = text.starts_with('-');
    if (negative) {
        text.remove_prefix(1);
    }
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    if (hex) {
        text.remove_prefix(2);
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, hex ? 16 : 10);
    // The digits must reach the end of the text. An unsigned from_chars accepts no sign, so "--5"
    // fails here, as does "0x" with nothing after it.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    const auto largest = static_cast<std::uint64_t>(std::numeric_limits<Integral>::max());
    // The negative range is one larger: for 32 bits "-2147483648" passes and "2147483648" does
    // not. Hex digits are a magnitude, not a bit pattern, so "0xFFFFFFFF" is too large for 32
    // bits.
    if (magnitude > largest + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    // Negated in the unsigned type: the most negative value has no positive twin.
    return static_cast<Integral>(negative ? 0 - magnitude : magnitude);
}

template <typename Floating>
std::optional<Floating> floating(std::string_view text) {
    Floating parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // from_chars accepts "inf" and "nan", so the finite check is what rejects them.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(parsed)) {
        return std::nullopt;
    }
    return parsed;
}

std::optional<bool> boolean(std::string_view text) {
    if (text == "true" || text == "false") {
        return text == "true";
    }
    return std::nullopt;
}

std::optional<std::int32_t> codePoint(const std::string& text) {
    // Checked before the conversion, so invalid bytes are reported as a malformed literal.
    if (!base::isValidUtf8(text)) {
        return std::nullopt;
    }
    const std::optional<char32_t> scalar = base::soleCodePoint(base::utf8ToUtf16(text));
    return scalar ? std::optional<std::int32_t>(static_cast<std::int32_t>(*scalar)) : std::nullopt;
}

}  // namespace

RuntimeValues::Value value(std::string_view builtinId, const std::string& text) {
    const auto read = [&](const auto& parsed, auto make) -> RuntimeValues::Value {
        if (!parsed) {
            // Keeps what follows the last dot: "std.core.Long" is reported as "Long".
            const std::string_view type = builtinId.substr(builtinId.rfind('.') + 1);
            throw base::StateError("annotation literal is malformed: " + std::string(type) + " '" + text + "'");
        }
        return make(*parsed);
    };
    if (builtinId == "std.core.Integer") {
        return read(integral<std::int32_t>(text), RuntimeValues::Value::ofInteger);
    }
    if (builtinId == "std.core.Long") {
        return read(integral<std::int64_t>(text), RuntimeValues::Value::ofLong);
    }
    if (builtinId == "std.core.Float") {
        return read(floating<float>(text), RuntimeValues::Value::ofFloat);
    }
    if (builtinId == "std.core.Double") {
        return read(floating<double>(text), RuntimeValues::Value::ofDouble);
    }
    if (builtinId == "std.core.Boolean") {
        return read(boolean(text), RuntimeValues::Value::ofBoolean);
    }
    if (builtinId == "std.core.CodePoint") {
        return read(codePoint(text), [](std::int32_t scalar) { return RuntimeValues::CodePointValue::of(scalar); });
    }
    return RuntimeValues::string(base::utf8ToUtf16(text));
}

}  // namespace vesk::truffle::AnnotationLiterals
