/*
 * Converts relay frames between the Frame struct and their JSON text. One compile-time table pairs
 * each member name with functions to write, read and test its field, and the field's type picks
 * the Codec they use. encodeFrame walks that table in order, decodeFrame looks up each incoming
 * name in it, and setMembers asks it which fields hold a value. Input that breaks a rule ends in a
 * FrameError. Payload bytes travel as arrays of integers, which bytesOf and textOf convert from
 * and to strings.
 */
#include "relay/relay_frame.hpp"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <bitset>

namespace vesk::relay::testing {

namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;
using Json = rapidjson::Value;

// Being [[noreturn]], it lets the readers below check a type first and then use the typed getter
// without an else branch.
[[noreturn]] void fail(std::string_view member, std::string_view problem) {
    throw FrameError("member \"" + std::string(member) + "\" " + std::string(problem));
}

void writeString(Writer& writer, const std::string& text) {
    writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

std::string readString(const Json& json, std::string_view member) {
    if (!json.IsString()) {
        fail(member, "is not a string");
    }
    // The explicit length keeps text after an embedded NUL, which a plain C string would cut off.
    return {json.GetString(), json.GetStringLength()};
}

std::int32_t readInteger(const Json& json, std::string_view member) {
    // IsInt holds only for integers that fit the signed 32-bit range, so 2147483648 and 1.0 are
    // both refused.
    if (!json.IsInt()) {
        fail(member, "is not a 32-bit integer");
    }
    return json.GetInt();
}

bool readBoolean(const Json& json, std::string_view member) {
    if (!json.IsBool()) {
        fail(member, "is not a Boolean");
    }
    return json.GetBool();
}

// One member's JSON form, both ways. Optional members write absent as null
// and read null as absent.
template <typename T>
struct Codec;

template <>
struct Codec<std::string> {
    static void write(Writer& writer, const std::string& value) { writeString(writer, value); }
    static std::string read(const Json& json, std::string_view member) { return readString(json, member); }
};

template <>
struct Codec<std::int32_t> {
    static void write(Writer& writer, std::int32_t value) { writer.Int(value); }
    static std::int32_t read(const Json& json, std::string_view member) { return readInteger(json, member); }
};

template <>
struct Codec<bool> {
    static void write(Writer& writer, bool value) { writer.Bool(value); }
    static bool read(const Json& json, std::string_view member) { return readBoolean(json, member); }
};

template <>
struct Codec<Headers> {
    static void write(Writer& writer, const Headers& headers) {
        writer.StartArray();
        for (const Header& header : headers) {
            writer.StartObject();
            writer.Key("name");
            writeString(writer, header.name);
            writer.Key("value");
            writeString(writer, header.value);
            writer.EndObject();
        }
        writer.EndArray();
    }
    static Headers read(const Json& json, std::string_view member) {
        if (!json.IsArray()) {
            fail(member, "is not an array");
        }
        Headers headers;
        for (const Json& element : json.GetArray()) {
            // The count of two together with both names rules out extra and repeated keys: two
            // "name" keys pass the count but fail for want of "value".
            if (!element.IsObject() || element.MemberCount() != 2 || !element.HasMember("name") ||
                !element.HasMember("value")) {
                fail(member, "holds an element other than {\"name\", \"value\"}");
            }
            // A wrong type inside an element is reported under the outer member's name, not as
            // "name" or "value".
            headers.push_back({readString(element["name"], member), readString(element["value"], member)});
        }
        return headers;
    }
};

template <>
struct Codec<std::vector<std::int32_t>> {
    static void write(Writer& writer, const std::vector<std::int32_t>& data) {
        writer.StartArray();
        for (const std::int32_t element : data) {
            writer.Int(element);
        }
        writer.EndArray();
    }
    static std::vector<std::int32_t> read(const Json& json, std::string_view member) {
        if (!json.IsArray()) {
            fail(member, "is not an array");
        }
        std::vector<std::int32_t> data;
        data.reserve(json.Size());
        for (const Json& element : json.GetArray()) {
            // Only the integer type is checked here. An element of 300 decodes, and textOf refuses
            // it later.
            data.push_back(readInteger(element, member));
        }
        return data;
    }
};

// Wraps the codec of T, so null is accepted only where the field is optional; a plain field's
// codec gets the null itself and fails on its type.
template <typename T>
struct Codec<std::optional<T>> {
    static void write(Writer& writer, const std::optional<T>& value) {
        if (value) {
            Codec<T>::write(writer, *value);
        } else {
            writer.Null();
        }
    }
    static std::optional<T> read(const Json& json, std::string_view member) {
        if (json.IsNull()) {
            return std::nullopt;
        }
        return Codec<T>::read(json, member);
    }
};

// One table row. Plain function pointers hide the field's type, so fields of different types can
// share one array.
struct Member {
    std::string_view name;
    void (*write)(Writer&, const Frame&);
    void (*read)(const Json&, Frame&, std::string_view name);
    bool (*set)(const Frame&);
};

template <typename T>
constexpr bool isSet(const T&) {
    return true;
}

// Overload resolution prefers this more specialized form for optional fields; other fields take
// the one above and count as set.
template <typename T>
constexpr bool isSet(const std::optional<T>& value) {
    return value.has_value();
}

// The field is a template argument rather than a parameter, so the lambdas capture nothing and can
// convert to function pointers.
template <auto field>
constexpr Member member(std::string_view name) {
    using T = std::remove_cvref_t<decltype(std::declval<Frame&>().*field)>;
    return {name, [](Writer& writer, const Frame& frame) { Codec<T>::write(writer, frame.*field); },
            [](const Json& json, Frame& frame, std::string_view named) { frame.*field = Codec<T>::read(json, named); },
            [](const Frame& frame) { return isSet(frame.*field); }};
}

// The order here is the order on the wire, and each field must stand beside its own name, which
// the compiler can't check. The length comes from frameMembers: a name added there without a row
// here would leave a Member with null functions.
constexpr std::array<Member, std::size(frameMembers)> members{
    member<&Frame::type>(frameMembers[0]),     member<&Frame::session>(frameMembers[1]),
    member<&Frame::id>(frameMembers[2]),       member<&Frame::version>(frameMembers[3]),
    member<&Frame::method>(frameMembers[4]),   member<&Frame::path>(frameMembers[5]),
    member<&Frame::port>(frameMembers[6]),     member<&Frame::headers>(frameMembers[7]),
    member<&Frame::data>(frameMembers[8]),     member<&Frame::end>(frameMembers[9]),
    member<&Frame::binary>(frameMembers[10]),  member<&Frame::status>(frameMembers[11]),
    member<&Frame::error>(frameMembers[12]),
};

// decodeFrame demands these in either reading, and setMembers leaves them out.
constexpr std::size_t requiredMembers = 3;  // type, session and id lead the list

}  // namespace

std::string encodeFrame(const Frame& frame) {
    rapidjson::StringBuffer buffer;
    Writer writer(buffer);
    writer.StartObject();
    // Unset optional members are written as null, not skipped, so the text has every member in
    // table order, as Reading::asWritten demands.
    for (const Member& entry : members) {
        writer.Key(entry.name.data(), static_cast<rapidjson::SizeType>(entry.name.size()));
        entry.write(writer, frame);
    }
    writer.EndObject();
    return {buffer.GetString(), buffer.GetSize()};
}

Frame decodeFrame(std::string_view text, Reading reading) {
    rapidjson::Document document;
    document.Parse(text.data(), text.size());
    if (document.HasParseError()) {
        throw FrameError(std::string("not JSON: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                         " at offset " + std::to_string(document.GetErrorOffset()));
    }
    if (!document.IsObject()) {
        throw FrameError("not a JSON object");
    }
    Frame frame;
    std::bitset<members.size()> seen;
    std::size_t position = 0;
    // The parsed object keeps repeated names as separate entries, so duplicates are still visible
    // in this loop.
    for (const auto& json : document.GetObject()) {
        const std::string_view name(json.name.GetString(), json.name.GetStringLength());
        std::size_t index = 0;
        while (index < members.size() && members[index].name != name) {
            ++index;
        }
        if (index == members.size()) {
            fail(name, "is not a frame member");
        }
        if (seen.test(index)) {
            fail(name, "is given twice");
        }
        // position counts the distinct members accepted so far. Unknown and repeated names have
        // already thrown, so it is still a valid index here. With "type" followed by "id", index
        // is 2 and position 1, and the message expects "session".
        if (reading == Reading::asWritten && index != position) {
            fail(name, "is out of order (expected \"" + std::string(members[position].name) + "\")");
        }
        seen.set(index);
        ++position;
        members[index].read(json.value, frame, name);
    }
    for (std::size_t index = 0; index < members.size(); ++index) {
        // A null member counts as seen. Outside asWritten, an absent member beyond the first three
        // keeps the value Frame gave it.
        if (!seen.test(index) && (index < requiredMembers || reading == Reading::asWritten)) {
            fail(members[index].name, "is missing");
        }
    }
    return frame;
}

// Names come out in table order, and the views point at the table's static text, so they outlive
// the frame.
std::vector<std::string_view> setMembers(const Frame& frame) {
    std::vector<std::string_view> names;
    for (std::size_t index = requiredMembers; index < members.size(); ++index) {
        if (members[index].set(frame)) {
            names.push_back(members[index].name);
        }
    }
    return names;
}

std::vector<std::int32_t> bytesOf(std::string_view bytes) {
    std::vector<std::int32_t> data;
    data.reserve(bytes.size());
    for (const char byte : bytes) {
        // Where char is signed, byte 0xC3 would become -61 without this cast; with it the element
        // is 195, which textOf accepts.
        data.push_back(static_cast<unsigned char>(byte));
    }
    return data;
}

// The inverse of bytesOf. One element outside 0 to 255 rejects the whole array, since narrowing
// would silently turn 256 into 0.
std::string textOf(const std::vector<std::int32_t>& data) {
    std::string bytes;
    bytes.reserve(data.size());
    for (const std::int32_t element : data) {
        if (element < 0 || element > 255) {
            throw FrameError("data element " + std::to_string(element) + " is not a byte");
        }
        bytes.push_back(static_cast<char>(element));
    }
    return bytes;
}

}  // namespace vesk::relay::testing
