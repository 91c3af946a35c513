#include "truffle/nodes/runtime_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/host_numbers.hpp"
#include "base/text.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/values/code_point_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/runtime_values.hpp"
#include "truffle/values/string_value.hpp"

namespace vesk::truffle::RuntimeText {

using RuntimeValues::Value;
using RuntimeValues::ValueKind;

namespace {

std::u16string ascii(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// `head` and then `tail`, in one buffer of their joint size.
std::u16string joined(std::u16string_view head, std::u16string_view tail) {
    std::u16string text;
    text.reserve(head.size() + tail.size());
    text.append(head).append(tail);
    return text;
}

// `head` and then the decimal digits of an integer, written in place: the
// common "w" ++ i makes no text between.
template <typename Integer>
std::u16string withDecimal(std::u16string_view head, Integer value) {
    char digits[24];
    const char* const end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    std::u16string text(head.size() + static_cast<std::size_t>(end - digits), u'\0');
    std::copy(head.begin(), head.end(), text.begin());
    std::copy(static_cast<const char*>(digits), end, text.begin() + static_cast<std::ptrdiff_t>(head.size()));
    return text;
}

// `head` and then the text form of `value`.
std::u16string withTextOf(std::u16string_view head, const Value& value) {
    if (value.kind() == ValueKind::String) {
        return joined(head, value.as<RuntimeValues::StringValue>().text());
    }
    if (value.kind() == ValueKind::Integer) {
        return withDecimal(head, value.asInteger());
    }
    return joined(head, textOf(value));
}

// "Name.Key", or "Name.Key(a, b)" with the payload's texts. Payloads nest
// (an enum-built list is as deep as it is long), so the walk keeps its own
// stack instead of recursing.
std::u16string enumText(const RuntimeValues::EnumValue& root) {
    struct Open {
        const RuntimeValues::EnumValue* value;
        std::size_t next;
    };
    std::u16string text;
    std::vector<Open> open;
    const auto start = [&](const RuntimeValues::EnumValue& value) {
        text += value.enumName();
        text += u'.';
        text += value.variantKey();
        if (!value.payload().empty()) {
            text += u'(';
            open.push_back(Open{&value, 0});
        }
    };
    start(root);
    while (!open.empty()) {
        Open& top = open.back();
        if (top.next == top.value->payload().size()) {
            text += u')';
            open.pop_back();
            continue;
        }
        if (top.next > 0) {
            text += u", ";
        }
        const Value& element = top.value->payload()[top.next++];
        // `top` may dangle once start pushes.
        if (element.kind() == ValueKind::Enum) {
            start(element.as<RuntimeValues::EnumValue>());
        } else {
            text += textOf(element);
        }
    }
    return text;
}

}  // namespace

std::string floatText(float value) {
    if (!std::isfinite(value) || value == 0) {
        return base::doubleText(static_cast<double>(value));
    }
    // The shortest digits of the float read back as a double have the same
    // shortest digits (at most nine significant digits survive a double).
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value, std::chars_format::scientific);
    *result.ptr = '\0';
    // As for doubles, one significant digit leaves two to choose from: the two
    // digits nearest the value, when they read back at the float's width
    // (1.4E-45, not 1.0E-45, for the smallest subnormal).
    const char* digits = buffer[0] == '-' ? buffer + 1 : buffer;
    if (digits[1] != '.') {
        char two[32];
        const auto rounded = std::to_chars(two, two + sizeof two - 1, value, std::chars_format::scientific, 1);
        *rounded.ptr = '\0';
        if (std::strtof(two, nullptr) == value) {
            std::copy(two, rounded.ptr + 1, buffer);
        }
    }
    return base::doubleText(std::strtod(buffer, nullptr));
}

std::u16string textOf(const Value& value) {
    switch (value.kind()) {
        case ValueKind::Empty:
            return u"Void";
        case ValueKind::Null:
            return u"null";
        case ValueKind::Boolean:
            return value.asBoolean() ? u"true" : u"false";
        case ValueKind::Integer:
            return withDecimal(u"", value.asInteger());
        case ValueKind::Long:
            return withDecimal(u"", value.asLong());
        case ValueKind::Float:
            return ascii(floatText(value.asFloat()));
        case ValueKind::Double:
            return ascii(base::doubleText(value.asDouble()));
        case ValueKind::CodePoint:
            return RuntimeValues::CodePointValue::text(value);
        case ValueKind::String:
            return value.as<RuntimeValues::StringValue>().text();
        case ValueKind::Builder:
            return value.as<RuntimeValues::BuilderValue>().value();
        case ValueKind::Opaque:
            return value.as<RuntimeValues::OpaqueValue>().displayName();
        case ValueKind::OpaqueResource:
            return value.as<RuntimeValues::OpaqueResource>().displayName();
        case ValueKind::Closure:
            return base::utf8ToUtf16(closureText(value.as<RuntimeValues::ClosureValue>()));
        case ValueKind::Enum:
            return enumText(value.as<RuntimeValues::EnumValue>());
        case ValueKind::Class:
            return base::utf8ToUtf16(value.as<RuntimeValues::ClassValue>().text());
        case ValueKind::Field:
            return base::utf8ToUtf16(value.as<RuntimeValues::FieldValue>().toString());
        case ValueKind::FieldContext:
            return base::utf8ToUtf16(value.as<RuntimeValues::FieldContextValue>().toString());
        case ValueKind::Array:
        case ValueKind::List:
        case ValueKind::Map:
        case ValueKind::Set:
        case ValueKind::Stack:
        case ValueKind::Queue:
        case ValueKind::Deque:
        case ValueKind::Pair:
        case ValueKind::Range:
        case ValueKind::NativeIterator:
        case ValueKind::Object:
            return base::utf8ToUtf16(RuntimeValues::runtimeType(value)->toString());
    }
    return u"";
}

Value concatenate(const Value& left, const Value& right) {
    if (left.isEmpty()) {
        return RuntimeValues::string(withTextOf(u"null", right));
    }
    if (left.kind() != ValueKind::String) {
        internalFailure("string concatenation requires a string on the left");
    }
    return RuntimeValues::string(withTextOf(left.as<RuntimeValues::StringValue>().text(), right));
}

}  // namespace vesk::truffle::RuntimeText
