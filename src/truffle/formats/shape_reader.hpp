/*
 * Walks a shape and a token stream side by side and has the model make the values. decode()
 * converts runtime text to bytes for decodeUtf8(), which loads the first token, runs a ShapeReader
 * and then insists that the input has ended. Within the reader, read() picks a method by shape
 * kind, and the container methods call read() again one level deeper. A value is entered with its
 * first token current and left with its last token current, so the caller does the advancing. The
 * path for error messages and the marks of fields already read are shared by all levels.
 */
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/formats/format_path.hpp"
#include "truffle/formats/number_text.hpp"
#include "truffle/formats/stream_limits.hpp"

// Decoding: one pass over the tokens, driven by the shape, building values
// through a value model. A model offers (Value copyable, Map its map builder):
//   Value null(); boolean(bool); integer(int32_t); longValue(int64_t);
//   floatValue(float); doubleValue(double); string(std::u16string&&);
//   codePoint(char32_t); enumeration(const EnumShape&, size_t variant);
//   sequence(const SequenceShape&, std::vector<Value>&&);
//   construct(const AggregateShape&, std::vector<Value>&&) (fields by ordinal);
//   Map map(const MapShape&); bool contains(const Map&, u16string_view);
//   put(Map&, std::u16string&&, Value&&); Value finish(const MapShape&, Map&&).
namespace vesk::truffle {

// Meant for one document. It keeps references to the runtime, tokenizer and model, which must
// outlive it, and after a failure its marks are not restored, so it must not be used again.
template <typename Model>
class ShapeReader {
public:
    using Value = typename Model::Value;

    ShapeReader(const JacksonDataRuntime& runtime, Tokenizer& tokens, Model& model) noexcept
        : runtime_(runtime), tokens_(tokens), model_(model) {}

    // Reads the value whose first token is current.
    Value read(const DataShape& declared, std::size_t depth) {
        // A recursive type holds a deferred shape where it refers to itself, so the shape is
        // resolved before its kind is looked at.
        const DataShape& shape = resolve(declared);
        requireDepth(depth);
        rejectNativeMetadata();
        switch (shape.kind()) {
            case DataShape::Kind::Nullable:
                // Null is accepted only here. Under any other shape a null token reaches the token
                // check of that shape and fails as a TYPE error.
                if (is(TokenKind::VALUE_NULL)) {
                    return model_.null();
                }
                // The depth stays the same because the nullable wrapper has no token of its own;
                // only containers add a level.
                return read(*shape.as<NullableShape>().value(), depth);
            case DataShape::Kind::Scalar: return readScalar(shape.as<ScalarShape>());
            case DataShape::Kind::Sequence: return readSequence(shape.as<SequenceShape>(), depth);
            case DataShape::Kind::Map: return readMap(shape.as<MapShape>(), depth);
            case DataShape::Kind::Enum: return readEnum(shape.as<EnumShape>());
            case DataShape::Kind::Aggregate: return readAggregate(shape.as<AggregateShape>(), depth);
            case DataShape::Kind::Deferred: break;
        }
        throw base::StateError("serialization shape is unresolved");
    }

private:
    // Tests for a token first, so at the end of input the answer is false for every kind.
    [[nodiscard]] bool is(TokenKind kind) const noexcept { return tokens_.present() && tokens_.token().kind == kind; }

    [[nodiscard]] std::string currentName() const {
        return tokens_.present() ? std::string(name(tokens_.token().kind)) : "end of input";
    }

    // Takes the path as it stands at the call, so the segment for the faulty element or field must
    // be open when this runs.
    [[nodiscard]] FormatFailure fail(std::string_view kind, std::string message) const {
        return runtime_.failure(kind, std::move(message), path_.text());
    }

    void requireDepth(std::size_t depth) const {
        if (depth > StreamLimits::depth) {
            throw fail("LIMIT", runtime_.message(" nesting exceeds the depth limit"));
        }
    }

    // Callers pass the count including the entry about to be read, so the first one over the limit
    // is refused before it is decoded. A collection of exactly the limit passes.
    void requireElements(std::size_t count) const {
        if (count > StreamLimits::elements) {
            throw fail("LIMIT", runtime_.message(" collection exceeds the element limit"));
        }
    }

    void requireString(const std::u16string& text) const {
        // Counts UTF-16 units, so a character outside the basic plane counts as two.
        if (text.size() > StreamLimits::stringLength) {
            throw fail("LIMIT", runtime_.message(" string exceeds the length limit"));
        }
    }

    void requireToken(TokenKind kind) const {
        if (!is(kind)) {
            throw fail("TYPE", "expected " + std::string(name(kind)) + " but found " + currentName());
        }
    }

    // Looks at the shape and not at the input, so a map type with another key type is refused even
    // for an empty object.
    void requireStringMapKey(const MapShape& shape) const {
        const DataShape& key = resolve(*shape.key());
        if (key.kind() != DataShape::Kind::Scalar || key.as<ScalarShape>().scalarKind() != ScalarKind::STRING) {
            throw fail("MAP-KEY", runtime_.message(" mapping key must be String"));
        }
    }

    void rejectNativeMetadata() const {
        const Token& token = tokens_.token();
        if (tokens_.present() && (token.alias || token.anchor || token.tag)) {
            throw fail("UNSUPPORTED-FEATURE", "YAML anchors and tags are not supported");
        }
    }

    // Advances within a container; the tokenizers refuse an end of input
    // there, so absence is reported as the missing end token.
    void advanceWithin(TokenKind end) {
        if (!tokens_.next()) {
            requireToken(end);
        }
    }

    // The current string token's text, length-checked.
    std::u16string& string() {
        // The result refers to the token's own buffer. A caller may move the text out, and must be
        // done with it before advancing.
        requireToken(TokenKind::VALUE_STRING);
        std::u16string& text = tokens_.token().text;
        requireString(text);
        return text;
    }

    template <typename T, typename Parse>
    T number(Parse parse, std::string_view typeName) const {
        // Both number tokens are let through for every number type, and the parser decides. An
        // integer token 3 is fine for a Float, while 1.5 for an Integer fails in parseInteger, as
        // does 2147483648, which is one above the largest value.
        if (!is(TokenKind::VALUE_NUMBER_INT) && !is(TokenKind::VALUE_NUMBER_FLOAT)) {
            throw fail("TYPE", "expected number");
        }
        const auto value = parse(tokens_.token().number);
        if (!value) {
            throw fail("NUMBER", std::string(typeName) + " is out of range");
        }
        return *value;
    }

    Value readScalar(const ScalarShape& shape) {
        switch (shape.scalarKind()) {
            // Moves the text out of the token to spare a copy; nothing reads this token's text
            // afterwards.
            case ScalarKind::STRING: return model_.string(std::move(string()));
            case ScalarKind::BOOLEAN:
                if (!is(TokenKind::VALUE_TRUE) && !is(TokenKind::VALUE_FALSE)) {
                    throw fail("TYPE", "expected boolean");
                }
                return model_.boolean(is(TokenKind::VALUE_TRUE));
            case ScalarKind::INTEGER:
                return model_.integer(number<std::int32_t>(NumberText::parseInteger, "Integer"));
            case ScalarKind::LONG: return model_.longValue(number<std::int64_t>(NumberText::parseLong, "Long"));
            case ScalarKind::FLOAT: return model_.floatValue(number<float>(NumberText::parseFloat, "Float"));
            case ScalarKind::DOUBLE: return model_.doubleValue(number<double>(NumberText::parseDouble, "Double"));
            case ScalarKind::CODE_POINT: {
                const std::u16string& text = string();
                // The text is not judged by its length, since one code point may take two UTF-16
                // units. Empty text and text of several code points are refused.
                if (const auto codePoint = base::soleCodePoint(text)) {
                    return model_.codePoint(*codePoint);
                }
                throw fail("CODE-POINT", "expected one Unicode code point");
            }
        }
        throw base::StateError("scalar kind is unknown");
    }

    Value readSequence(const SequenceShape& shape, std::size_t depth) {
        requireToken(TokenKind::START_ARRAY);
        std::vector<Value> elements;
        while (true) {
            // For [1,2] the loop advances to 1, to 2 and then to the end token, where it stops.
            // The end token stays current, and the enclosing container advances past it.
            advanceWithin(TokenKind::END_ARRAY);
            if (is(TokenKind::END_ARRAY)) {
                break;
            }
            requireElements(elements.size() + 1);
            // The size before the push is the index of the element being read, so a failure inside
            // the third element is reported at index 2.
            const PathSegment segment(path_, elements.size());
            elements.push_back(read(*shape.element(), depth + 1));
        }
        return model_.sequence(shape, std::move(elements));
    }

    Value readMap(const MapShape& shape, std::size_t depth) {
        requireStringMapKey(shape);
        requireToken(TokenKind::START_OBJECT);
        auto map = model_.map(shape);
        std::size_t count = 0;
        while (true) {
            advanceWithin(TokenKind::END_OBJECT);
            if (is(TokenKind::END_OBJECT)) {
                break;
            }
            requireElements(count + 1);
            requireToken(TokenKind::FIELD_NAME);
            rejectNativeMetadata();
            // The key is copied because advancing to the value replaces the current token. From
            // here on the path holds the only copy the loop uses.
            const PathSegment segment(path_, std::u16string(tokens_.token().text));
            // Checked before the value is read, so for {"a":1,"a":2} the failure comes at the
            // second "a" and no value is overwritten.
            if (model_.contains(map, path_.key())) {
                throw fail("DUPLICATE-KEY", "duplicate mapping key");
            }
            advanceWithin(TokenKind::END_OBJECT);
            Value value = read(*shape.value(), depth + 1);
            // Nested reads have closed their own segments by now, so the path ends in this map's
            // key again. It can be moved out because this is the last use of the segment; the
            // value is read first so that failures inside it still show the key.
            model_.put(map, std::move(path_.key()), std::move(value));
            ++count;
        }
        return model_.finish(shape, std::move(map));
    }

    Value readEnum(const EnumShape& shape) {
        const std::string key = base::utf16ToUtf8Lossy(string());
        // The lossy conversion turns an unpaired surrogate into a replacement character, which
        // could then equal a real variant key. Ill-formed text is therefore never looked up, and
        // the converted key serves only the message.
        const std::ptrdiff_t variant = base::isValidUtf16(tokens_.token().text) ? shape.variantOf(key) : -1;
        if (variant < 0) {
            throw fail("ENUM", "unknown enum variant '" + key + "'");
        }
        return model_.enumeration(shape, static_cast<std::size_t>(variant));
    }

    Value readAggregate(const AggregateShape& shape, std::size_t depth) {
        requireToken(TokenKind::START_OBJECT);
        const auto& fields = shape.fields();
        // Starts with null in each slot, which is what ignored fields and omitted nullable fields
        // keep when the value is constructed.
        std::vector<Value> values(fields.size(), model_.null());
        // This object's marks on the reader's stack of them: no allocation
        // per object once the stack has grown to the deepest nesting.
        const std::size_t marks = seen_.size();
        // With an outer object of three fields, its marks are 0 to 2, and a nested object of two
        // fields uses 3 and 4 until it is closed.
        seen_.resize(marks + fields.size(), false);
        // Looks the mark up through seen_ and an offset each time, because reading a nested object
        // resizes the vector and would invalidate a kept reference or iterator.
        const auto seen = [this, marks](std::size_t ordinal) -> bool { return seen_[marks + ordinal]; };
        std::size_t count = 0;
        std::size_t expected = 0;  // the field after the last one read
        while (true) {
            advanceWithin(TokenKind::END_OBJECT);
            if (is(TokenKind::END_OBJECT)) {
                break;
            }
            requireElements(count + 1);
            requireToken(TokenKind::FIELD_NAME);
            rejectNativeMetadata();
            // Refers to the token's text, so it is used only before the advance below; after that
            // the name comes from the field shape.
            const std::u16string& name = tokens_.token().text;
            // After the last field has been read, `expected` equals the number of fields, so the
            // lookup must cope with an index one past the end.
            const FieldShape* field = shape.field(name, expected);
            if (field == nullptr || seen(static_cast<std::size_t>(field->ordinal))) {
                const std::string text = base::utf16ToUtf8Lossy(name);
                // Opened only for the failure, so that the path names the offending field as it
                // was spelled in the input.
                const PathSegment segment(path_, std::u16string(name));
                throw field == nullptr ? fail("UNKNOWN-FIELD", "unknown field '" + text + "'")
                                       : fail("DUPLICATE-FIELD", "duplicate field '" + text + "'");
            }
            const auto ordinal = static_cast<std::size_t>(field->ordinal);
            expected = ordinal + 1;
            const PathSegment segment(path_, std::string_view(field->name));
            advanceWithin(TokenKind::END_OBJECT);
            // Stored by ordinal and not by arrival. If a has ordinal 0 and b has ordinal 1,
            // {"b":2,"a":1} gives the values 1, 2.
            values[ordinal] = read(*field->shape, depth + 1);
            seen_[marks + ordinal] = true;
            ++count;
        }
        for (const FieldShape& field : fields) {
            // The ignored test must come first, since an ignored field has no shape to resolve.
            // The first required field without a mark, in layout order, is the one reported.
            if (field.ignored || seen(static_cast<std::size_t>(field.ordinal)) ||
                resolve(*field.shape).kind() == DataShape::Kind::Nullable) {
                continue;
            }
            const PathSegment segment(path_, std::string_view(field.name));
            throw fail("MISSING-FIELD", "required field is missing");
        }
        // Gives this object's marks back, so the enclosing object's marks are again the last on
        // the stack.
        seen_.resize(marks);
        return model_.construct(shape, std::move(values));
    }

    const JacksonDataRuntime& runtime_;
    Tokenizer& tokens_;
    Model& model_;
    FormatPath path_;
    std::vector<bool> seen_;  // per open object, whether each field was read; a failure ends the reader
};

// Decodes one document of UTF-8 text (refused beyond the byte limit).
template <typename Model>
typename Model::Value decodeUtf8(const JacksonDataRuntime& runtime, std::string_view source, const DataShape& shape,
                                 Model& model) {
    // Checked before a tokenizer is made, so an oversized source is refused without reading a
    // token.
    runtime.requireSourceSize(source.size());
    try {
        const auto tokens = runtime.tokenizer(source);
        // Loads the first token, as read() expects. Input without one is a syntax error and does
        // not count as null.
        if (!tokens->next()) {
            throw runtime.failure("SYNTAX", "expected a " + runtime.formatName() + " value", "$");
        }
        auto value = ShapeReader<Model>(runtime, *tokens, model).read(shape, 0);
        // The reader stops on the last token of the value, so one more token means that something
        // follows the document.
        if (tokens->next()) {
            throw runtime.failure("SYNTAX", "multiple " + runtime.formatName() + " documents are not allowed", "$");
        }
        return value;
    } catch (const StreamFailure& failure) {
        // Turns a failure of the token stream into the format's own failure, so callers do not
        // have to handle both.
        throw runtime.readFailure(failure);
    }
}

// Decodes one document of runtime text.
template <typename Model>
typename Model::Value decode(const JacksonDataRuntime& runtime, std::u16string_view source, const DataShape& shape,
                             Model& model) {
    // The tokenizer works on a view of these bytes, so they are kept in a local until decoding is
    // over.
    const std::string bytes = runtime.sourceBytes(source);
    return decodeUtf8(runtime, bytes, shape, model);
}

}  // namespace vesk::truffle
