/*
 * Turns XML text into model values by recursive descent. The decoding function first checks the
 * raw text for size, surrogates and crowded start tags, then lets the shape reader pull events.
 * Each element is dispatched on its resolved shape to a text, sequence, map or aggregate routine,
 * which is entered on the start tag and leaves the reader on the matching end tag; callers rely on
 * that to go on with the next sibling. The routines share the current path, used in failures, and
 * a running element count for the whole document.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/format_path.hpp"
#include "truffle/formats/number_text.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/xml_codes.hpp"
#include "truffle/formats/xml_plan.hpp"
#include "truffle/formats/xml_stream.hpp"

// Decoding XML: one pass over the reader's events along the plan, building
// values through a value model (the interface of shape_reader.hpp, with map
// keys of any shape: containsKey(const Map&, const Value&) and
// putKey(Map&, Value&&, Value&&)). Every refusal is a FormatFailure coded
// "VESK-XML-" and a kind.
namespace vesk::truffle {

// Made for one document: the element count is not reset between calls. The plan must have been
// compiled from the shape tree being read, as aggregates are looked up in it by address.
template <typename Model>
class XmlShapeReader {
public:
    using Value = typename Model::Value;

    // All three are kept by reference and must outlive this object.
    XmlShapeReader(const XmlPlan& plan, XmlPullReader& reader, Model& model) noexcept
        : plan_(plan), reader_(reader), model_(model) {}

    // The whole document: prolog, root element, what may follow it.
    Value document() {
        moveToRoot();
        // The root has depth 0 and is read with an empty path, which is how a wrong root name is
        // told from a wrong child.
        Value value = readElement(plan_.rootName(), plan_.shape(), 0);
        requireDocumentEnd();
        return value;
    }

private:
    using Event = XmlEvent;

    // Takes the path and the reader's position at the moment of the call, so the segment to be
    // blamed must still be in scope.
    [[nodiscard]] FormatFailure here(std::string_view kind, std::string message) const {
        return {XmlCodes::code(kind), std::move(message), path_.text(), reader_.location()};
    }
    // For failures that give a path but no reader position.
    [[nodiscard]] FormatFailure atStart(std::string_view kind, std::string message) const {
        return {XmlCodes::code(kind), std::move(message), path_.text()};
    }

    // Only character events can count as blank: a CDATA section holding one space is content, not
    // something to skip.
    [[nodiscard]] bool skippable(Event event) const {
        return event == Event::COMMENT || event == Event::PROCESSING_INSTRUCTION ||
               (event == Event::CHARACTERS && reader_.whitespace());
    }

    // The next event within an element; the end of the document there is
    // `unterminated` (the reader usually refuses it first).
    Event nextWithin(std::string_view kind, std::string_view unterminated) {
        // Both ways of running out, no further event and an explicit end of document, lead to the
        // same refusal below.
        if (reader_.more()) {
            const Event event = reader_.next();
            if (event != Event::END_DOCUMENT) {
                return event;
            }
        }
        throw here(kind, std::string(unterminated));
    }

    void moveToRoot() {
        while (reader_.more()) {
            switch (reader_.next()) {
                case Event::START_ELEMENT: return;
                case Event::DTD: throw here("SYNTAX", "XML DTD is not supported");
                case Event::CHARACTERS:
                case Event::CDATA:
                case Event::ENTITY_REFERENCE:
                    // The three kinds share the test, but only plain characters can pass it; CDATA
                    // and entity references before the root are refused even when blank.
                    if (reader_.current() != Event::CHARACTERS || !reader_.whitespace()) {
                        throw here("SYNTAX", "text precedes the XML root");
                    }
                    break;
                case Event::START_DOCUMENT:
                case Event::END_DOCUMENT:
                case Event::END_ELEMENT:
                case Event::COMMENT:
                case Event::PROCESSING_INSTRUCTION: break;
            }
        }
        throw here("SYNTAX", "XML root element is missing");
    }

    void requireDocumentEnd() {
        // Runs until the reader has nothing left, so malformed text after the root is still met. A
        // second element, a DTD or non-blank text there is refused.
        while (reader_.more()) {
            const Event event = reader_.next();
            if (event != Event::END_DOCUMENT && !skippable(event)) {
                throw here("SYNTAX", "trailing XML content");
            }
        }
    }

    void requireLimits(std::size_t depth) {
        // The bound itself is allowed: with the root at 0, depth 128 passes and 129 is refused.
        if (depth > StreamLimits::depth) {
            throw atStart("LIMIT", "XML nesting is too deep");
        }
        countElement();
    }

    void countElement() {
        // Counts over the whole document, not per parent: element 1,000,000 passes and the next is
        // refused.
        if (++elementCount_ > StreamLimits::elements) {
            throw atStart("LIMIT", "XML contains too many elements");
        }
    }

    void requireCollection(std::size_t size) const {
        if (size > StreamLimits::elements) {
            throw atStart("LIMIT", "XML collection contains too many elements");
        }
    }

    // A local name against a serialized one (UTF-8), without converting
    // names that are ASCII.
    [[nodiscard]] static bool sameName(std::u16string_view local, std::string_view name) {
        // When every byte is below 0x80, bytes and UTF-16 units correspond one to one, so sizes
        // and contents compare directly. A name such as "é" has two bytes but one unit and has to
        // be converted.
        bool ascii = true;
        for (const char c : name) {
            ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        }
        if (!ascii) {
            return local == base::utf8ToUtf16(name);
        }
        return local.size() == name.size() &&
               std::equal(name.begin(), name.end(), local.begin(),
                          [](char c, char16_t unit) { return unit == static_cast<char16_t>(c); });
    }

    [[nodiscard]] bool nil() const {
        // Matched by namespace and not by prefix. The value is compared exactly, so " true " with
        // blanks does not make the element nil.
        const auto value = reader_.attribute(xmlSchemaInstance, u"nil");
        return value && (*value == u"true" || *value == u"1");
    }

    // Reads the element whose start tag is current; ends on its end tag.
    Value readElement(std::string_view name, const DataShape& declared, std::size_t depth) {
        // Comes before anything else so that the recursion stops at the depth limit, whatever the
        // shape.
        requireLimits(depth);
        // An element in any namespace is refused, even with the right local name. Aggregates,
        // sequences and maps match their children by local name alone and leave the namespace to
        // this test.
        if (!reader_.namespaceUri().empty() || !sameName(reader_.localName(), name)) {
            throw here(path_.root() ? "ROOT" : "TYPE", "expected XML element '" + std::string(name) + "'");
        }
        const DataShape* shape = &resolve(declared);
        // Must precede the unwrapping below, which would lose the fact that null is allowed.
        if (nil()) {
            if (shape->kind() != DataShape::Kind::Nullable) {
                throw here("NULL", "null is not allowed");
            }
            // Moves on to the end tag, keeping the rule that every element read ends there.
            consumeEmpty();
            return model_.null();
        }
        if (shape->kind() == DataShape::Kind::Nullable) {
            // Takes off one layer only; a nullable directly inside another ends in the state error
            // below.
            shape = &resolve(*shape->as<NullableShape>().value());
        }
        switch (shape->kind()) {
            // The text is gathered up to the end tag before parsing starts, so a parse failure
            // reports the position reached by then, not that of the text's first character.
            case DataShape::Kind::Scalar: return parseScalar(shape->as<ScalarShape>(), readText());
            case DataShape::Kind::Enum: return parseEnum(shape->as<EnumShape>(), readText());
            case DataShape::Kind::Sequence: return readSequence(shape->as<SequenceShape>(), depth);
            case DataShape::Kind::Map: return readMap(shape->as<MapShape>(), depth);
            case DataShape::Kind::Aggregate: return readAggregate(shape->as<AggregateShape>(), depth);
            case DataShape::Kind::Nullable: throw base::StateError("nullable shape was not unwrapped");
            case DataShape::Kind::Deferred: break;
        }
        throw base::StateError("serialization shape is unresolved");
    }

    void consumeEmpty() {
        while (true) {
            const Event event = nextWithin("SYNTAX", "unterminated nil XML element");
            if (event == Event::END_ELEMENT) {
                return;
            }
            // Blanks, comments and processing instructions still count as empty; a CDATA section
            // does not.
            if (!skippable(event)) {
                throw here("NULL", "nil XML element must be empty");
            }
        }
    }

    std::u16string readText() {
        // Text may arrive in several events, which are joined: "12", a comment and "3" give "123".
        std::u16string text;
        while (true) {
            switch (nextWithin("SYNTAX", "unterminated XML element")) {
                case Event::END_ELEMENT: return text;
                case Event::CHARACTERS:
                case Event::CDATA:
                case Event::ENTITY_REFERENCE:
                    text.append(reader_.text());
                    // Tested after each piece, so the buffer exceeds the limit by at most one
                    // event's text before the refusal.
                    if (text.size() > StreamLimits::stringLength) {
                        throw here("LIMIT", "XML text exceeds the length limit");
                    }
                    break;
                case Event::COMMENT:
                case Event::PROCESSING_INSTRUCTION: break;
                case Event::START_ELEMENT:
                case Event::START_DOCUMENT:
                case Event::END_DOCUMENT:
                case Event::DTD: throw here("TYPE", "expected XML text content");
            }
        }
    }

    // Trimming drops every leading and trailing unit at or below U+0020.
    [[nodiscard]] static std::string trimmedUtf8(std::u16string_view text) {
        std::size_t from = 0;
        std::size_t to = text.size();
        // Both loops stop where the bounds meet, so blank text gives an empty string. A no-break
        // space (U+00A0) lies above the cut and stays.
        while (from < to && text[from] <= u' ') {
            ++from;
        }
        while (to > from && text[to - 1] <= u' ') {
            --to;
        }
        return base::utf16ToUtf8Lossy(text.substr(from, to - from));
    }

    // The parser returns an empty result for text it refuses, whether malformed or out of range,
    // so one message has to serve for both.
    template <typename T, typename Parse>
    T number(Parse parse, std::u16string_view text, const char* message) const {
        const auto value = parse(trimmedUtf8(text));
        if (!value) {
            throw here("NUMBER", message);
        }
        return *value;
    }

    // Element text was bounded while gathered; an attribute's is bounded here.
    Value parseScalar(const ScalarShape& shape, std::u16string&& text) {
        if (text.size() > StreamLimits::stringLength) {
            throw atStart("LIMIT", "XML text exceeds the length limit");
        }
        switch (shape.scalarKind()) {
            // Strings are kept as written, blanks included; numbers, Booleans and enum names are
            // trimmed first.
            case ScalarKind::STRING: return model_.string(std::move(text));
            case ScalarKind::BOOLEAN: {
                const std::string trimmed = trimmedUtf8(text);
                // Only these two lower-case words are accepted. "1" is refused here, although the
                // nil attribute allows it.
                if (trimmed != "true" && trimmed != "false") {
                    throw here("TYPE", "expected Boolean");
                }
                return model_.boolean(trimmed == "true");
            }
            case ScalarKind::INTEGER:
                return model_.integer(number<std::int32_t>(NumberText::parseInteger, text, "Integer is out of range"));
            case ScalarKind::LONG:
                return model_.longValue(number<std::int64_t>(NumberText::parseLong, text, "Long is out of range"));
            case ScalarKind::FLOAT:
                return model_.floatValue(
                    number<float>(NumberText::parseFloatLiteral, text, "Float is invalid or out of range"));
            case ScalarKind::DOUBLE:
                return model_.doubleValue(
                    number<double>(NumberText::parseDoubleLiteral, text, "Double is invalid or out of range"));
            case ScalarKind::CODE_POINT: {
                // Tested untrimmed, so that a single space is a valid code point; "a" with a space
                // before it is two and is refused.
                if (const auto codePoint = base::soleCodePoint(text)) {
                    return model_.codePoint(*codePoint);
                }
                throw here("CODE-POINT", "expected one Unicode code point");
            }
        }
        throw base::StateError("scalar kind is unknown");
    }

    Value parseEnum(const EnumShape& shape, std::u16string_view text) const {
        const std::string key = trimmedUtf8(text);
        const std::ptrdiff_t variant = shape.variantOf(key);
        // A negative index means that no variant has this name; past this test the cast to an
        // unsigned index keeps the value.
        if (variant < 0) {
            throw here("ENUM", "unknown enum variant '" + key + "'");
        }
        return model_.enumeration(shape, static_cast<std::size_t>(variant));
    }

    // An attribute cannot be nil: a nullable one is null only when left out, and an empty one goes
    // through the ordinary parser, which makes it an empty string where the shape is a string.
    Value parseAttribute(const DataShape& declared, std::u16string_view value) {
        const DataShape* shape = &resolve(declared);
        if (shape->kind() == DataShape::Kind::Nullable) {
            shape = &resolve(*shape->as<NullableShape>().value());
        }
        if (shape->kind() == DataShape::Kind::Scalar) {
            return parseScalar(shape->as<ScalarShape>(), std::u16string(value));
        }
        if (shape->kind() == DataShape::Kind::Enum) {
            return parseEnum(shape->as<EnumShape>(), value);
        }
        // Compiling the plan admits only scalars and enums, nullable or not, as attributes, so a
        // plan built that way does not lead here.
        throw base::StateError("invalid XML attribute shape");
    }

    // Attributes are fields only in no namespace: one of the same local name
    // in another namespace is not the field (and no field twice).
    void readAttributes(const XmlPlan::AggregatePlan& plan, std::vector<Value>& values, std::vector<bool>& seen) {
        for (std::size_t i = 0; i < reader_.attributeCount(); ++i) {
            const XmlPullReader::Attribute attribute = reader_.attribute(i);
            // Only nil itself is passed over, which matters when it is present but not true. Other
            // attributes of that namespace, such as schemaLocation, are refused as unknown.
            if (attribute.namespaceUri == xmlSchemaInstance && attribute.localName == u"nil") {
                continue;
            }
            const auto found = attribute.namespaceUri.empty()
                                   ? plan.attributeNames.find(std::u16string(attribute.localName))
                                   : plan.attributeNames.end();
            if (found == plan.attributeNames.end()) {
                const std::string segment = "@" + base::utf16ToUtf8Lossy(attribute.localName);
                // Entered just for the failure, so that its path ends in the offending attribute.
                const PathSegment at(path_, std::string_view(segment));
                throw here("UNKNOWN-FIELD", "unknown XML attribute");
            }
            const XmlPlan::AggregatePlan::Attribute& field = *found->second;
            // The ordinal is the field's index in both vectors and must be below the aggregate's
            // field count.
            const auto ordinal = static_cast<std::size_t>(field.field->ordinal);
            const PathSegment at(path_, std::string_view(field.segment));
            if (seen[ordinal]) {
                throw here("DUPLICATE-FIELD", "duplicate XML field '" + field.field->name + "'");
            }
            values[ordinal] = parseAttribute(*field.field->shape, attribute.value);
            seen[ordinal] = true;
        }
    }

    Value readAggregate(const AggregateShape& shape, std::size_t depth) {
        // Plan and values go by different orders: the plan finds a field by name, while its
        // ordinal picks the slot, so children may come in any order.
        const XmlPlan::AggregatePlan& plan = plan_.aggregate(shape);
        const auto& fields = shape.fields();
        // Slots start as null, which is what an absent nullable field and an ignored one keep.
        std::vector<Value> values(fields.size(), model_.null());
        // Kept apart from the values because a null slot cannot tell a field given as nil from one
        // never met.
        std::vector<bool> seen(fields.size(), false);
        // Attributes belong to the current start tag, so they are read before the loop below moves
        // the reader on.
        readAttributes(plan, values, seen);
        while (true) {
            const Event event = nextWithin("SYNTAX", "unterminated XML element");
            if (event == Event::END_ELEMENT) {
                break;
            }
            if (skippable(event)) {
                continue;
            }
            // What gets this far is real text, CDATA or an entity reference between child
            // elements.
            if (event != Event::START_ELEMENT) {
                throw here("SYNTAX", "mixed XML content is not supported");
            }
            const auto found = plan.elementNames.find(std::u16string(reader_.localName()));
            if (found == plan.elementNames.end()) {
                const std::string name = base::utf16ToUtf8Lossy(reader_.localName());
                const PathSegment at(path_, std::string_view(name));
                throw here("UNKNOWN-FIELD", "unknown XML field '" + name + "'");
            }
            const FieldShape& field = *found->second;
            const auto ordinal = static_cast<std::size_t>(field.ordinal);
            const PathSegment at(path_, std::string_view(field.name));
            // Checked before the child is read, so a repeated field is refused without decoding
            // its content and the first value is not overwritten.
            if (seen[ordinal]) {
                throw here("DUPLICATE-FIELD", "duplicate XML field '" + field.name + "'");
            }
            // Returns on the child's end tag, so the next event belongs to this aggregate again.
            values[ordinal] = readElement(field.name, *field.shape, depth + 1);
            seen[ordinal] = true;
        }
        for (const FieldShape& field : fields) {
            // Nil children were marked as seen, so this concerns absent ones only. The first
            // required field missing, in field order, is the one reported.
            if (field.ignored || seen[static_cast<std::size_t>(field.ordinal)] ||
                resolve(*field.shape).kind() == DataShape::Kind::Nullable) {
                continue;
            }
            const PathSegment at(path_, std::string_view(field.name));
            throw here("MISSING-FIELD", "required XML field is missing");
        }
        return model_.construct(shape, std::move(values));
    }

    // Whitespace, comments and processing instructions between children.
    Event nextChild(std::string_view unterminated) {
        // Loops instead of recursing, so a long run of comments costs no stack.
        while (true) {
            const Event event = nextWithin("SYNTAX", unterminated);
            if (!skippable(event)) {
                return event;
            }
        }
    }

    Value readSequence(const SequenceShape& shape, std::size_t depth) {
        std::vector<Value> elements;
        while (nextChild("unterminated XML element") != Event::END_ELEMENT) {
            // The loop has ruled out the end tag, so this refuses stray text as well as elements
            // of another name.
            if (reader_.current() != Event::START_ELEMENT || reader_.localName() != u"item") {
                throw here("UNKNOWN-FIELD", "expected XML item element");
            }
            requireCollection(elements.size() + 1);
            // The size before the push is the index of this item: the first is 0. The segment goes
            // out of scope with each turn of the loop.
            const PathSegment at(path_, elements.size());
            elements.push_back(readElement("item", *shape.element(), depth + 1));
        }
        return model_.sequence(shape, std::move(elements));
    }

    // Each entry element holds one key and one value, in either order. Both go through the
    // ordinary element routine, so a key may have any shape.
    Value readMap(const MapShape& shape, std::size_t depth) {
        auto map = model_.map(shape);
        std::size_t count = 0;
        while (nextChild("unterminated XML element") != Event::END_ELEMENT) {
            if (reader_.current() != Event::START_ELEMENT || reader_.localName() != u"entry") {
                throw here("UNKNOWN-FIELD", "expected XML entry element");
            }
            {
                const PathSegment at(path_, count);
                // The entry tag is handled here and not by the element routine, so it has to be
                // counted separately. A root map of two scalar pairs counts 1 + 2 + 4 = 7
                // elements.
                countElement();
            }
            requireCollection(count + 1);
            // Optional, so that a key or value given as nil counts as present while one left out
            // does not.
            std::optional<Value> key;
            std::optional<Value> value;
            while (true) {
                const Event event = nextChild("unterminated XML element");
                if (event == Event::END_ELEMENT) {
                    break;
                }
                if (event != Event::START_ELEMENT) {
                    throw here("SYNTAX", "invalid XML map entry");
                }
                const std::u16string_view name = reader_.localName();
                // A second key fails both tests: it is no longer taken as the key, and its name is
                // not "value". The choice is made before reading on, since the name is a view of
                // the reader's current element.
                const bool isKey = name == u"key" && !key;
                if (!isKey && (name != u"value" || value)) {
                    throw here("DUPLICATE-FIELD", "invalid XML map entry field");
                }
                // The index goes on first and the part second, so a failure inside names the entry
                // and then its key or value.
                const PathSegment entry(path_, count);
                const PathSegment part(path_, std::string_view(isKey ? "key" : "value"));
                (isKey ? key : value) = readElement(isKey ? "key" : "value", isKey ? *shape.key() : *shape.value(),
                                                    depth + 2);
            }
            // Also catches an empty entry. Both segments are gone by now, so the path is that of
            // the map.
            if (!key || !value) {
                throw here("MISSING-FIELD", "XML map entry is incomplete");
            }
            // Asked before the key is moved into the map; a repeated key is refused, not
            // overwritten.
            if (model_.containsKey(map, *key)) {
                throw here("DUPLICATE-KEY", "duplicate XML map key");
            }
            model_.putKey(map, std::move(*key), std::move(*value));
            ++count;
        }
        // Maps are filled in the model's own builder type and become a value only here.
        return model_.finish(shape, std::move(map));
    }

    const XmlPlan& plan_;
    XmlPullReader& reader_;
    Model& model_;
    // Grows and shrinks with the scoped segments, so it follows the nesting of the calls.
    FormatPath path_;
    std::size_t elementCount_ = 0;
};

// Decodes one XML document of runtime text along the plan.
template <typename Model>
typename Model::Value decodeXml(const XmlPlan& plan, std::u16string_view source, Model& model) {
    // The bound is in UTF-8 bytes although the source is UTF-16: exactly 8,388,608 bytes pass. It
    // comes first, before any work that scans for structure.
    if (base::utf8Length(source, 3) > StreamLimits::documentBytes) {
        throw FormatFailure(XmlCodes::code("LIMIT"), "XML input exceeds the byte limit", "$");
    }
    // Runtime text may hold what no XML document can; the reader lets it pass.
    if (!base::isValidUtf16(source)) {
        throw FormatFailure(XmlCodes::code("SYNTAX"), "XML input holds an unpaired surrogate", "$");
    }
    // Done on the raw text before the reader exists, so that this case gets the LIMIT code and the
    // tag's own position.
    if (const std::optional<FormatLocation> tag = crowdedStartTag(source)) {
        throw FormatFailure(XmlCodes::code("LIMIT"), "XML element has too many attributes", "$", *tag);
    }
    XmlPullReader reader(source);
    try {
        return XmlShapeReader<Model>(plan, reader, model).document();
    } catch (const StreamFailure& failure) {
        // Refusals by the pull reader know a position but not the shape path, so they are reported
        // at the root with their location kept.
        throw FormatFailure(XmlCodes::code("SYNTAX"), base::messageOf(failure), "$", failure.location());
    }
}

}  // namespace vesk::truffle
