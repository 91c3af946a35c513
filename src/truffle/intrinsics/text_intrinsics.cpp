/*
 * Carries out the string, code point and string builder operations of the runtime. A handler takes
 * its operands from an IntrinsicCall, checks positions and arguments where the operation has
 * limits, leaves most of the UTF-16 work to TextOperations, and wraps the result as a runtime
 * Value. The handlers are local to this file and are reached through the bindings table, which
 * registerTextIntrinsics adds to a registry. They keep no state between calls except two array
 * types built on first use, and builderAppend alone writes to its receiver. Slice positions count
 * code points or graphemes, while the views used inside count UTF-16 code units.
 */
#include "truffle/intrinsics/text_intrinsics.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/observed_mutation.hpp"
#include "truffle/intrinsics/text_operations.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using execution::RuntimeErrorCode;
using IntrinsicOperands::argument;
using IntrinsicOperands::fail;
using RuntimeValues::Value;
using RuntimeValues::ValueKind;
using TextOperations::NormalForm;

namespace RV = RuntimeValues;

// Hands back a reference, not a copy, so views that the handlers cut from it stay valid only while
// the receiver's string lives.
const std::u16string& receiverText(const IntrinsicCall& call) { return IntrinsicOperands::text(call.receiver); }
const std::u16string& textArgument(const IntrinsicCall& call, std::size_t index) {
    return IntrinsicOperands::text(argument(call, index));
}

// The receiver itself when `part` is all of it (strings are immutable), else a new string.
Value sameOrNew(const IntrinsicCall& call, std::u16string_view part) {
    // Comparing lengths is enough because every caller passes a substring of the receiver, and a
    // substring of full length is the whole text. A part from anywhere else could have the same
    // length and different content, and the wrong string would be returned.
    return part.size() == receiverText(call).size() ? call.receiver : IntrinsicOperands::string(std::u16string(part));
}

// Guards the handlers for code points: a receiver of another kind is reported before its value is
// read as a code point.
char32_t codePointReceiver(const IntrinsicCall& call) {
    if (call.receiver.kind() != ValueKind::CodePoint) {
        IntrinsicOperands::failUnavailable(ValueKind::CodePoint);
    }
    return static_cast<char32_t>(call.receiver.asCodePoint());
}

// std.core.Array of the element type: a value type, not nullable.
RV::RuntimeType arrayOf(RV::RuntimeType element) {
    return RV::RuntimeTypes::builtin("std.core.Array", {element.shared()}, core::CoreValueCategory::VALUE,
                                     core::CoreNullability::NON_NULL);
}

// Copies each piece into a string of its own, so the resulting array does not depend on the text
// that the views point into.
Value stringArray(const std::vector<std::u16string_view>& pieces) {
    // Built on the first call and reused by later ones; the language makes this initialization
    // safe when several threads arrive at once.
    static const RV::RuntimeType type = arrayOf(RV::RuntimeTypes::stringType());
    std::vector<Value> elements;
    elements.reserve(pieces.size());
    for (const std::u16string_view piece : pieces) {
        elements.push_back(IntrinsicOperands::string(std::u16string(piece)));
    }
    return RV::ArrayValue::make(type, std::move(elements));
}

// A text position: 0 <= index <= size (the size itself is a position).
std::size_t checkedTextIndex(const IntrinsicCall& call, const Value& operand, std::int32_t size, const char* unit) {
    const std::int32_t index = IntrinsicOperands::integer(operand);
    // The index may equal the size because an end position is exclusive: for a size of 3, the
    // slice 0..3 is the whole text and 3..3 is empty.
    if (index < 0 || index > size) {
        fail(call, RuntimeErrorCode::INDEX_OUT_OF_BOUNDS,
             std::string(unit) + " index " + std::to_string(index) + " is outside 0.." + std::to_string(size));
    }
    return static_cast<std::size_t>(index);
}

// The checked [start, end) of a slice over `size` units of `unit`.
std::pair<std::size_t, std::size_t> sliceBounds(const IntrinsicCall& call, std::int32_t size, const char* unit) {
    // The start is checked before the end, so when both lie outside the text the error names the
    // start. Only two valid positions reach the order test below.
    const std::size_t start = checkedTextIndex(call, argument(call, 0), size, unit);
    const std::size_t end = checkedTextIndex(call, argument(call, 1), size, unit);
    if (start > end) {
        fail(call, RuntimeErrorCode::INDEX_OUT_OF_BOUNDS, std::string(unit) + " slice start exceeds end");
    }
    return {start, end};
}

// Text forms.

Value toString(const IntrinsicCall& call) {
    return call.receiver.kind() == ValueKind::String ? call.receiver
                                                     : IntrinsicOperands::string(RuntimeText::textOf(call.receiver));
}

// A new builder starts with empty text and takes its type from the call.
Value builderConstruct(const IntrinsicCall& call) {
    return RV::BuilderValue::make(IntrinsicOperands::callType(call), u"");
}

// Answers the builder through OperationResult::Receiver.
Value builderAppend(const IntrinsicCall& call) {
    RV::BuilderValue& builder = IntrinsicOperands::as<RV::BuilderValue>(call.receiver);
    const Value& value = argument(call, 0);
    // A string's units are appended directly; a value of another kind goes through the same textOf
    // conversion that toString uses, so both give the same text for it.
    if (value.kind() == ValueKind::String) {
        builder.writable().append(value.as<RV::StringValue>().text());
    } else {
        builder.writable().append(RuntimeText::textOf(value));
    }
    return {};
}

Value builderToString(const IntrinsicCall& call) {
    return IntrinsicOperands::string(IntrinsicOperands::as<RV::BuilderValue>(call.receiver).value());
}

// Strings.

Value codePointSize(const IntrinsicCall& call) {
    return Value::ofInteger(TextOperations::codePointSize(receiverText(call)));
}

// A data format's text keeps its UTF-8 form, whose size is known; other text is
// counted in UTF-8, an unpaired surrogate as the one byte of '?' (a send
// refuses such text before writing anything).
Value byteSize(const IntrinsicCall& call) {
    // The kept form is used only for its size. Without one the units are counted: "é" as U+00E9 is
    // one UTF-16 unit but 2 bytes.
    const auto& string = IntrinsicOperands::as<RV::StringValue>(call.receiver);
    const std::string* kept = string.keptUtf8();
    return Value::ofInteger(
        static_cast<std::int32_t>(kept != nullptr ? kept->size() : base::utf8Length(string.text(), 1)));
}

Value graphemeSize(const IntrinsicCall& call) {
    return Value::ofInteger(TextOperations::graphemeSize(receiverText(call)));
}

// The array has one element per code point, so its length equals codePointSize of the same text.
// An unpaired surrogate becomes an element with its own value.
Value codePoints(const IntrinsicCall& call) {
    static const RV::RuntimeType type = arrayOf(RV::RuntimeTypes::codePointType());
    const std::vector<char32_t> points = TextOperations::codePoints(receiverText(call));
    std::vector<Value> elements;
    elements.reserve(points.size());
    for (const char32_t point : points) {
        elements.push_back(RV::CodePointValue::of(static_cast<std::int32_t>(point)));
    }
    return RV::ArrayValue::make(type, std::move(elements));
}

Value graphemes(const IntrinsicCall& call) { return stringArray(TextOperations::graphemes(receiverText(call))); }

// Walks only as far as the end of the slice; the whole text is counted only to
// report a position outside it.
Value sliceCodePoints(const IntrinsicCall& call) {
    const std::u16string_view text = receiverText(call);
    const std::int32_t start = IntrinsicOperands::integer(argument(call, 0));
    const std::int32_t end = IntrinsicOperands::integer(argument(call, 1));
    // Negative positions must be caught before the casts to size_t below, which would turn them
    // into huge counts. With one of them negative, sliceBounds always finds an index to report.
    if (start < 0 || end < 0) {
        static_cast<void>(sliceBounds(call, TextOperations::codePointSize(text), "code point"));
    }
    // In "a😀b" the slice 1..2 walks one code point to offset 1, then one more to offset 3, and so
    // cuts two units, the whole surrogate pair.
    const auto from = TextOperations::advanceCodePoints(text, 0, static_cast<std::size_t>(start));
    // The second walk starts where the first stopped, so the units before the slice are not read
    // twice. The max keeps a start beyond the end from becoming a huge count; that case is refused
    // just below.
    const auto to = TextOperations::advanceCodePoints(text, from.offset,
                                                      static_cast<std::size_t>(std::max(end - start, 0)));
    // A walk that passed fewer code points than asked ran into the end of the text. The test start
    // > end has to come before the last one, because end - start may be cast only when it is not
    // negative.
    if (from.passed < static_cast<std::size_t>(start) || start > end ||
        to.passed < static_cast<std::size_t>(end - start)) {
        // Repeats the checks with the real size to get the exact message; any of the three
        // conditions above makes one of them fail.
        static_cast<void>(sliceBounds(call, TextOperations::codePointSize(text), "code point"));
    }
    return sameOrNew(call, text.substr(from.offset, to.offset - from.offset));
}

// Unlike sliceCodePoints, this segments the whole text first, so even a short slice costs a pass
// over all of it.
Value sliceGraphemes(const IntrinsicCall& call) {
    const std::u16string_view text = receiverText(call);
    const std::vector<std::u16string_view> clusters = TextOperations::graphemes(text);
    const auto [start, end] = sliceBounds(call, static_cast<std::int32_t>(clusters.size()), "grapheme");
    // An empty slice needs its own path: at 0..0 there is no clusters[end - 1], and at size..size
    // there is no clusters[start].
    if (start == end) {
        return IntrinsicOperands::string(u"");
    }
    // The clusters are views into text, so pointer differences give code unit offsets. For "e"
    // plus U+0301 followed by "x", the slice 0..1 runs from 0 to 0 + 2 and keeps the accent with
    // its letter.
    const std::size_t from = static_cast<std::size_t>(clusters[start].data() - text.data());
    const std::size_t to = static_cast<std::size_t>(clusters[end - 1].data() - text.data()) + clusters[end - 1].size();
    return sameOrNew(call, text.substr(from, to - from));
}

Value split(const IntrinsicCall& call) {
    const std::u16string& separator = textArgument(call, 0);
    // An empty separator has to be refused here: TextOperations::split would find it at the same
    // position again and again and never finish.
    if (separator.empty()) {
        fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "string separator must not be empty");
    }
    return stringArray(TextOperations::split(receiverText(call), separator));
}

// The flag is a template parameter so that both variants have the plain handler signature the
// bindings table needs.
template <bool FirstOnly>
Value replace(const IntrinsicCall& call) {
    const std::u16string& target = textArgument(call, 0);
    // As in split, an empty target would match without moving forward, so replacing all
    // occurrences would never end.
    if (target.empty()) {
        fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "string target must not be empty");
    }
    return IntrinsicOperands::string(
        TextOperations::replace(receiverText(call), target, textArgument(call, 1), FirstOnly));
}

// The blank test has a narrower set than trim: a text of only U+00A0 is not blank, yet trim leaves
// nothing of it.
Value isBlank(const IntrinsicCall& call) { return Value::ofBoolean(base::isBlank(receiverText(call))); }
Value isEmpty(const IntrinsicCall& call) { return Value::ofBoolean(receiverText(call).empty()); }

// Compares code units as they stand, without normalizing, so a precomposed "é" is not found in a
// text that spells it as "e" plus U+0301. An empty argument is found in every text.
Value contains(const IntrinsicCall& call) {
    return Value::ofBoolean(receiverText(call).find(textArgument(call, 0)) != std::u16string::npos);
}
// An empty argument gives true here and in endsWith; one longer than the receiver gives false.
Value startsWith(const IntrinsicCall& call) {
    return Value::ofBoolean(std::u16string_view(receiverText(call)).starts_with(textArgument(call, 0)));
}
Value endsWith(const IntrinsicCall& call) {
    return Value::ofBoolean(std::u16string_view(receiverText(call)).ends_with(textArgument(call, 0)));
}

// The three trims return views into the receiver, which is what sameOrNew requires, so a text with
// nothing to trim comes back without a copy.
Value trim(const IntrinsicCall& call) { return sameOrNew(call, TextOperations::trim(receiverText(call))); }
Value trimStart(const IntrinsicCall& call) { return sameOrNew(call, TextOperations::trimStart(receiverText(call))); }
Value trimEnd(const IntrinsicCall& call) { return sameOrNew(call, TextOperations::trimEnd(receiverText(call))); }

Value toLowercase(const IntrinsicCall& call) {
    return IntrinsicOperands::string(TextOperations::toLowercase(receiverText(call)));
}
Value toUppercase(const IntrinsicCall& call) {
    return IntrinsicOperands::string(TextOperations::toUppercase(receiverText(call)));
}
Value equalsIgnoreCaseAscii(const IntrinsicCall& call) {
    return Value::ofBoolean(TextOperations::equalsIgnoreCaseAscii(receiverText(call), textArgument(call, 0)));
}
// Only the sign of the result has a meaning; its size is not a distance.
Value compareCodePoints(const IntrinsicCall& call) {
    return Value::ofInteger(TextOperations::compareCodePoints(receiverText(call), textArgument(call, 0)));
}

// One instance per form gives each table entry its own handler while the work stays in one place.
template <NormalForm Form>
Value normalize(const IntrinsicCall& call) {
    return IntrinsicOperands::string(TextOperations::normalize(receiverText(call), Form));
}
template <NormalForm Form>
Value isNormalized(const IntrinsicCall& call) {
    return Value::ofBoolean(TextOperations::isNormalized(receiverText(call), Form));
}

// Code points.

Value scalarValue(const IntrinsicCall& call) {
    return Value::ofInteger(static_cast<std::int32_t>(codePointReceiver(call)));
}

// Turns a plain predicate into a handler. The noexcept is part of the parameter's type, so a
// predicate without it does not compile here.
template <bool (*Test)(char32_t) noexcept>
Value codePointTest(const IntrinsicCall& call) {
    return Value::ofBoolean(Test(codePointReceiver(call)));
}

bool isAsciiDigit(char32_t codePoint) noexcept { return codePoint >= U'0' && codePoint <= U'9'; }

// 0 to 9 for '0' to '9'; any other code point is refused rather than given a
// value that could be mistaken for a digit's.
Value asciiDigitValue(const IntrinsicCall& call) {
    const char32_t codePoint = codePointReceiver(call);
    // The range is ASCII only: U+0663, an Arabic-Indic three, passes isDecimalDigit but is refused
    // here.
    if (!isAsciiDigit(codePoint)) {
        fail(call, RuntimeErrorCode::INVALID_ARGUMENT, "code point is not an ASCII digit");
    }
    // The ten digits are consecutive, so '7' (0x37) minus '0' (0x30) gives 7.
    return Value::ofInteger(static_cast<std::int32_t>(codePoint - U'0'));
}

// The array's length is deduced, so a new operation needs only its handler and one entry here.
// BUILDER_APPEND is the one entry that sets the argument use and the result kind: builderAppend
// returns an empty Value, and OperationResult::Receiver makes the builder the answer. The others
// rely on the defaults of IntrinsicBinding.
constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::TO_STRING, &toString},
    IntrinsicBinding{IntrinsicId::STRING_BUILDER_CONSTRUCT, &builderConstruct},
    IntrinsicBinding{IntrinsicId::BUILDER_APPEND, &observedMutation<&builderAppend>, ArgumentUse::Kept,
                     OperationResult::Receiver},
    IntrinsicBinding{IntrinsicId::BUILDER_TO_STRING, &builderToString},
    IntrinsicBinding{IntrinsicId::STRING_BYTE_SIZE, &byteSize},
    IntrinsicBinding{IntrinsicId::STRING_CODE_POINT_SIZE, &codePointSize},
    IntrinsicBinding{IntrinsicId::STRING_GRAPHEME_SIZE, &graphemeSize},
    IntrinsicBinding{IntrinsicId::STRING_CODE_POINTS, &codePoints},
    IntrinsicBinding{IntrinsicId::STRING_GRAPHEMES, &graphemes},
    IntrinsicBinding{IntrinsicId::STRING_SLICE_CODE_POINTS, &sliceCodePoints},
    IntrinsicBinding{IntrinsicId::STRING_SPLIT, &split},
    IntrinsicBinding{IntrinsicId::STRING_IS_BLANK, &isBlank},
    IntrinsicBinding{IntrinsicId::STRING_IS_EMPTY, &isEmpty},
    IntrinsicBinding{IntrinsicId::STRING_CONTAINS, &contains},
    IntrinsicBinding{IntrinsicId::STRING_STARTS_WITH, &startsWith},
    IntrinsicBinding{IntrinsicId::STRING_ENDS_WITH, &endsWith},
    IntrinsicBinding{IntrinsicId::STRING_SLICE_GRAPHEMES, &sliceGraphemes},
    IntrinsicBinding{IntrinsicId::STRING_REPLACE, &replace<false>},
    IntrinsicBinding{IntrinsicId::STRING_REPLACE_FIRST, &replace<true>},
    IntrinsicBinding{IntrinsicId::STRING_TRIM, &trim},
    IntrinsicBinding{IntrinsicId::STRING_TRIM_START, &trimStart},
    IntrinsicBinding{IntrinsicId::STRING_TRIM_END, &trimEnd},
    IntrinsicBinding{IntrinsicId::STRING_TO_LOWERCASE, &toLowercase},
    IntrinsicBinding{IntrinsicId::STRING_TO_UPPERCASE, &toUppercase},
    IntrinsicBinding{IntrinsicId::STRING_EQUALS_IGNORE_CASE_ASCII, &equalsIgnoreCaseAscii},
    IntrinsicBinding{IntrinsicId::STRING_COMPARE_CODE_POINTS, &compareCodePoints},
    IntrinsicBinding{IntrinsicId::STRING_NORMALIZE_NFC, &normalize<NormalForm::NFC>},
    IntrinsicBinding{IntrinsicId::STRING_NORMALIZE_NFD, &normalize<NormalForm::NFD>},
    IntrinsicBinding{IntrinsicId::STRING_NORMALIZE_NFKC, &normalize<NormalForm::NFKC>},
    IntrinsicBinding{IntrinsicId::STRING_NORMALIZE_NFKD, &normalize<NormalForm::NFKD>},
    IntrinsicBinding{IntrinsicId::STRING_IS_NORMALIZED_NFC, &isNormalized<NormalForm::NFC>},
    IntrinsicBinding{IntrinsicId::STRING_IS_NORMALIZED_NFD, &isNormalized<NormalForm::NFD>},
    IntrinsicBinding{IntrinsicId::STRING_IS_NORMALIZED_NFKC, &isNormalized<NormalForm::NFKC>},
    IntrinsicBinding{IntrinsicId::STRING_IS_NORMALIZED_NFKD, &isNormalized<NormalForm::NFKD>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_SCALAR_VALUE, &scalarValue},
    IntrinsicBinding{IntrinsicId::CODE_POINT_IS_DECIMAL_DIGIT, &codePointTest<&TextOperations::isDecimalDigit>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_IS_LETTER, &codePointTest<&TextOperations::isLetter>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_IS_WHITESPACE, &codePointTest<&TextOperations::isWhitespace>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_IS_UPPERCASE, &codePointTest<&TextOperations::isUppercase>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_IS_LOWERCASE, &codePointTest<&TextOperations::isLowercase>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_IS_ASCII_DIGIT, &codePointTest<&isAsciiDigit>},
    IntrinsicBinding{IntrinsicId::CODE_POINT_ASCII_DIGIT_VALUE, &asciiDigitValue},
};

}  // namespace

// The one function here that is visible outside the file.
void registerTextIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
