/*
 * Turns a value into an XML document by recursion over its shape. writeElement opens a tag,
 * settles null and hands over to writeContent, which writes text for scalars and enums or calls
 * the aggregate, sequence or map method, and these come back to writeElement for their children.
 * The Model reads the values, the plan says which fields are attributes and which are elements,
 * and the push writer receives the output in document order. The current path, the running element
 * count and a text buffer are shared by all levels of the recursion. encodeXml is the entry point
 * that ties these together and returns the text.
 */
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/format_path.hpp"
#include "truffle/formats/number_text.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/value_access_error.hpp"
#include "truffle/formats/xml_codes.hpp"
#include "truffle/formats/xml_plan.hpp"
#include "truffle/formats/xml_stream.hpp"

// Encoding XML: one pass over the value along the plan, straight into the
// streaming writer, through the value model of shape_writer.hpp. Text XML 1.0
// cannot carry (control characters, U+FFFE, U+FFFF, unpaired surrogates) is
// refused ("VESK-XML-WRITE" at the value's path) rather than written into a
// document no reader accepts.
namespace vesk::truffle {

// Holds references to the plan, writer and model, which must outlive it. Use one instance per
// document, because elementCount_ is not reset.
template <typename Model>
class XmlShapeWriter {
public:
    using Value = typename Model::Value;

    XmlShapeWriter(const XmlPlan& plan, XmlPushWriter& writer, Model& model) noexcept
        : plan_(plan), writer_(writer), model_(model) {}

    void document(const Value& value) { writeElement(plan_.rootName(), plan_.shape(), value, 0); }

private:
    static constexpr const char* uncarried = "XML text holds a character XML 1.0 cannot carry";

    // Builds the failure without throwing it, so it serves both "throw fail(...)" and the callback
    // in view(). The path is read at the moment of the call, so it names the value being written.
    [[nodiscard]] FormatFailure fail(std::string_view kind, std::string message) const {
        return {XmlCodes::code(kind), std::move(message), path_.text()};
    }

    // Runs a model access and supplies the conversion of a ValueAccessError into a TYPE failure at
    // the current path. decltype(auto) lets an access that returns a reference pass through
    // without a copy.
    template <typename Access>
    decltype(auto) view(Access access) const {
        return viewed(access, [this](const ValueAccessError& mismatch) {
            return fail("TYPE", "expected " + mismatch.expected());
        });
    }

    // An empty optional from the model means that the value is not of the wanted type.
    template <typename T>
    T require(const std::optional<T>& value, const char* what) const {
        if (!value) {
            throw fail("TYPE", std::string("expected ") + what);
        }
        return *value;
    }

    // Refuses an oversized collection before its first item is written. A size equal to the limit
    // passes here, but the collection's own element is already counted, so countElement() still
    // refuses the last item.
    void requireCollection(std::size_t size) const {
        if (size > StreamLimits::elements) {
            throw fail("LIMIT", "XML collection contains too many elements");
        }
    }

    // Counts over the whole document, including the "entry" wrappers, so a map entry costs at
    // least three: entry, key and value.
    void countElement() {
        if (++elementCount_ > StreamLimits::elements) {
            throw fail("LIMIT", "XML contains too many elements");
        }
    }

    // Keeps the text in text_ so that the returned reference outlives the argument. The next call
    // overwrites it, so pass the result to the writer at once.
    [[nodiscard]] const std::u16string& carried(std::u16string&& text) {
        text_ = std::move(text);
        if (!xmlCharacters(text_)) {
            throw fail("WRITE", uncarried);
        }
        return text_;
    }

    // Writes one complete element, with depth 0 for the root. Both limits are checked before the
    // tag is opened, which also bounds the recursion.
    void writeElement(std::string_view name, const DataShape& declared, const Value& value, std::size_t depth) {
        if (depth > StreamLimits::depth) {
            throw fail("LIMIT", "XML nesting is too deep");
        }
        countElement();
        const DataShape& shape = resolve(declared);
        writer_.start(name);
        if (shape.kind() == DataShape::Kind::Nullable) {
            // A null becomes an empty element with xsi:nil="true". The prefix is declared on that
            // same element, before the attribute that uses it.
            if (model_.isNull(value)) {
                writer_.declareNamespace(u"xsi", xmlSchemaInstance);
                writer_.attribute(xmlSchemaInstance, u"nil", u"true");
            } else {
                // Removes one nullable layer only; a nullable directly inside a nullable ends in
                // the StateError of writeContent.
                writeContent(resolve(*shape.as<NullableShape>().value()), value, depth);
            }
        } else {
            // The start tag is already in the buffer at this point, so output is usable only if
            // the whole call succeeds.
            if (model_.isNull(value)) {
                throw fail("NULL", "null is not allowed");
            }
            writeContent(shape, value, depth);
        }
        writer_.end();
    }

    // Expects a resolved, non-nullable shape and a non-null value, which writeElement has
    // arranged. The StateErrors concern the shape, whereas a bad value gives a FormatFailure.
    void writeContent(const DataShape& shape, const Value& value, std::size_t depth) {
        switch (shape.kind()) {
            case DataShape::Kind::Aggregate: writeAggregate(shape.as<AggregateShape>(), value, depth); return;
            case DataShape::Kind::Scalar: writer_.characters(carried(scalarText(shape.as<ScalarShape>(), value))); return;
            case DataShape::Kind::Enum: writer_.characters(carried(enumText(shape.as<EnumShape>(), value))); return;
            case DataShape::Kind::Sequence: writeSequence(shape.as<SequenceShape>(), value, depth); return;
            case DataShape::Kind::Map: writeMap(shape.as<MapShape>(), value, depth); return;
            case DataShape::Kind::Nullable: throw base::StateError("nullable shape was not unwrapped");
            case DataShape::Kind::Deferred: break;
        }
        throw base::StateError("serialization shape is unresolved");
    }

    std::u16string enumText(const EnumShape& shape, const Value& value) const {
        return base::utf8ToUtf16(
            std::string_view(view([&]() -> decltype(auto) { return model_.enumVariant(shape, value); })));
    }

    // Gives the text of a scalar for element content and attributes alike. It does not check for
    // characters XML cannot carry, apart from code points beyond Unicode; callers pass the result
    // through carried().
    std::u16string scalarText(const ScalarShape& shape, const Value& value) const {
        switch (shape.scalarKind()) {
            case ScalarKind::STRING: {
                const std::u16string_view text = require(model_.string(value), "String");
                // The length is measured in UTF-16 units and checked before the text is copied.
                if (text.size() > StreamLimits::stringLength) {
                    throw fail("LIMIT", "XML text exceeds the length limit");
                }
                return std::u16string(text);
            }
            case ScalarKind::BOOLEAN: return require(model_.boolean(value), "Boolean") ? u"true" : u"false";
            case ScalarKind::INTEGER:
                return base::utf8ToUtf16(NumberText::integerText(require(model_.integer(value), "Integer")));
            case ScalarKind::LONG:
                return base::utf8ToUtf16(NumberText::integerText(require(model_.longValue(value), "Long")));
            case ScalarKind::FLOAT: {
                const auto number = model_.floatValue(value);
                // XML text gets finite numbers only: NaN, the infinities and a missing Float all
                // end in the NUMBER failure.
                if (!number || !std::isfinite(*number)) {
                    throw fail("NUMBER", "Float must be finite");
                }
                return base::utf8ToUtf16(NumberText::floatText(*number));
            }
            case ScalarKind::DOUBLE: {
                const auto number = model_.doubleValue(value);
                if (!number || !std::isfinite(*number)) {
                    throw fail("NUMBER", "Double must be finite");
                }
                return base::utf8ToUtf16(NumberText::doubleText(*number));
            }
            case ScalarKind::CODE_POINT: {
                const char32_t codePoint = require(model_.codePoint(value), "CodePoint");
                // A surrogate value such as 0xD800 also takes this branch and is then refused by
                // carried() as unpaired.
                if (codePoint < 0x10000) {
                    return std::u16string(1, static_cast<char16_t>(codePoint));
                }
                if (codePoint > 0x10FFFF) {
                    throw fail("WRITE", uncarried);
                }
                // Splits the 20-bit offset into a surrogate pair: U+1F600 gives offset 0xF600,
                // whose upper bits 0x3D make 0xD83D and whose lower ten bits 0x200 make 0xDE00.
                const char32_t offset = codePoint - 0x10000;
                return {static_cast<char16_t>(0xD800 + (offset >> 10)), static_cast<char16_t>(0xDC00 + (offset & 0x3FF))};
            }
        }
        throw base::StateError("scalar kind is unknown");
    }

    // An attribute holds plain text only, so the shape must be a scalar or an enum, possibly
    // nullable. The caller has already skipped null values.
    std::u16string attributeText(const DataShape& declared, const Value& value) const {
        const DataShape* shape = &resolve(declared);
        if (shape->kind() == DataShape::Kind::Nullable) {
            shape = &resolve(*shape->as<NullableShape>().value());
        }
        if (shape->kind() == DataShape::Kind::Scalar) {
            return scalarText(shape->as<ScalarShape>(), value);
        }
        if (shape->kind() == DataShape::Kind::Enum) {
            return enumText(shape->as<EnumShape>(), value);
        }
        throw base::StateError("invalid XML attribute shape");
    }

    // Attributes are written first because the start tag closes as soon as a child element is
    // written.
    void writeAggregate(const AggregateShape& shape, const Value& value, std::size_t depth) {
        // A const reference binds to a model result returned by reference without copying and
        // keeps one returned by value alive to the end of the method.
        const auto& aggregate = view([&]() -> decltype(auto) { return model_.aggregate(shape, value); });
        const XmlPlan::AggregatePlan& plan = plan_.aggregate(shape);
        for (const XmlPlan::AggregatePlan::Attribute& attribute : plan.attributes) {
            const FieldShape& field = *attribute.field;
            const auto& fieldValue = model_.field(aggregate, field.ordinal);
            if (model_.isNull(fieldValue)) {
                continue;
            }
            const PathSegment at(path_, std::string_view(field.name));
            writer_.attribute(field.name, carried(attributeText(*field.shape, fieldValue)));
        }
        for (const FieldShape* field : plan.elements) {
            const auto& fieldValue = model_.field(aggregate, field->ordinal);
            // A null in a nullable field leaves the element out, so xsi:nil appears only on the
            // root, sequence items, map keys and map values. A null in any other field goes on to
            // writeElement, which raises the NULL failure with the field in the path.
            if (model_.isNull(fieldValue) && resolve(*field->shape).kind() == DataShape::Kind::Nullable) {
                continue;
            }
            const PathSegment at(path_, std::string_view(field->name));
            writeElement(field->name, *field->shape, fieldValue, depth + 1);
        }
    }

    void writeSequence(const SequenceShape& shape, const Value& value, std::size_t depth) {
        const auto& elements = view([&]() -> decltype(auto) { return model_.sequence(shape, value); });
        requireCollection(elements.size());
        for (std::size_t i = 0; i < elements.size(); ++i) {
            // The path carries the index, although every element is named "item", so a failure
            // points at the exact one.
            const PathSegment at(path_, i);
            writeElement("item", *shape.element(), elements[i], depth + 1);
        }
    }

    // Writes each pair as an "entry" element with a "key" and a "value" child. Keys are full
    // elements and may therefore have any shape, not just text.
    void writeMap(const MapShape& shape, const Value& value, std::size_t depth) {
        const auto& entries = view([&]() -> decltype(auto) { return model_.mapEntries(shape, value); });
        requireCollection(entries.size());
        std::size_t index = 0;
        for (const auto& [key, entryValue] : entries) {
            const PathSegment entry(path_, index++);
            // The entry is opened directly and not through writeElement, so it has to be counted
            // here.
            countElement();
            writer_.start("entry");
            {
                // The inner block ends this segment before the one for the value begins, so the
                // two never stack in the path.
                const PathSegment at(path_, std::string_view("key"));
                // The entry takes depth + 1 and its children depth + 2: for a map at depth 3, the
                // key is at 5. The depth check on the key covers the entry as well.
                writeElement("key", *shape.key(), key, depth + 2);
            }
            {
                const PathSegment at(path_, std::string_view("value"));
                writeElement("value", *shape.value(), entryValue, depth + 2);
            }
            writer_.end();
        }
    }

    const XmlPlan& plan_;
    XmlPushWriter& writer_;
    Model& model_;
    // Place of the value being written, extended by the PathSegment objects of the enclosing
    // calls.
    FormatPath path_;
    std::size_t elementCount_ = 0;
    // Backs the reference returned by carried().
    std::u16string text_;
};

// Encodes a value as one XML document of runtime text. A failure discards
// whatever was written.
template <typename Model>
std::u16string encodeXml(const XmlPlan& plan, const typename Model::Value& value, Model& model) {
    // Local to the call, so an exception drops the partial document with it.
    XmlPushWriter writer;
    XmlShapeWriter<Model>(plan, writer, model).document(value);
    // Only finish() is covered: failures from document() already carry their code and path and
    // pass through unchanged. A writer error belongs to no single value, so it is reported at the
    // root, "$".
    try {
        return writer.finish();
    } catch (const StreamFailure& failure) {
        throw FormatFailure(XmlCodes::code("WRITE"), base::messageOf(failure), "$");
    }
}

}  // namespace vesk::truffle
