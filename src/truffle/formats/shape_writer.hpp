#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/formats/data_runtime.hpp"
#include "truffle/formats/data_shape.hpp"
#include "truffle/formats/format_path.hpp"
#include "truffle/formats/number_text.hpp"
#include "truffle/formats/stream_limits.hpp"
#include "truffle/formats/value_access_error.hpp"

// Encoding: one pass over the value, driven by the shape, straight into the
// generator. A model offers views of its values (optional: absent when the
// value is not of that host form):
//   bool isNull(const Value&); optional<u16string_view> string(const Value&);
//   optional<bool> boolean; optional<int32_t> integer; optional<int64_t>
//   longValue; optional<float> floatValue; optional<double> doubleValue;
//   optional<char32_t> codePoint;
// and the structured views, which throw ValueAccessError when the value does
// not match the shape:
//   aggregate(const AggregateShape&, v) and field(aggregate, ordinal);
//   enumVariant(const EnumShape&, v) giving the key;
//   mapEntries(const MapShape&, v) giving pairs (key value, value) in order;
//   sequence(const SequenceShape&, v) with size() and operator[], read again
//   at each step.
namespace vesk::truffle {

template <typename Model>
class ShapeWriter {
public:
    using Value = typename Model::Value;

    ShapeWriter(const JacksonDataRuntime& runtime, Generator& generator, Model& model) noexcept
        : runtime_(runtime), generator_(generator), model_(model) {}

    void write(const DataShape& declared, const Value& value, std::size_t depth) {
        const DataShape& shape = resolve(declared);
        if (depth > StreamLimits::depth) {
            throw fail("LIMIT", runtime_.message(" nesting exceeds the depth limit"));
        }
        if (shape.kind() == DataShape::Kind::Nullable) {
            if (model_.isNull(value)) {
                generator_.null();
                return;
            }
            write(*shape.as<NullableShape>().value(), value, depth);
            return;
        }
        if (model_.isNull(value)) {
            throw fail("NULL", "null is not allowed");
        }
        switch (shape.kind()) {
            case DataShape::Kind::Scalar: writeScalar(shape.as<ScalarShape>(), value); return;
            case DataShape::Kind::Sequence: writeSequence(shape.as<SequenceShape>(), value, depth); return;
            case DataShape::Kind::Map: writeMap(shape.as<MapShape>(), value, depth); return;
            case DataShape::Kind::Enum:
                generator_.string(view([&]() -> decltype(auto) { return model_.enumVariant(shape.as<EnumShape>(), value); }));
                return;
            case DataShape::Kind::Aggregate: writeAggregate(shape.as<AggregateShape>(), value, depth); return;
            case DataShape::Kind::Nullable:  // handled above
            case DataShape::Kind::Deferred:  // resolved above
                break;
        }
        throw base::StateError("serialization shape is unresolved");
    }

private:
    [[nodiscard]] FormatFailure fail(std::string_view kind, std::string message) const {
        return runtime_.failure(kind, std::move(message), path_.text());
    }

    // A structured view of the value; a mismatch is a TYPE failure here.
    template <typename Access>
    decltype(auto) view(Access access) const {
        return viewed(access, [this](const ValueAccessError& mismatch) {
            return fail("TYPE", "expected " + mismatch.expected());
        });
    }

    void requireElements(std::size_t count) const {
        if (count > StreamLimits::elements) {
            throw fail("LIMIT", runtime_.message(" collection exceeds the element limit"));
        }
    }

    // Runtime text as UTF-8, in a buffer reused for every text. An unpaired
    // surrogate has no UTF-8 form: it is refused rather than written as a
    // replacement character.
    [[nodiscard]] std::string_view utf8(std::u16string_view text) {
        utf8_.clear();
        if (!JacksonDataRuntime::appendUtf8(utf8_, text)) {
            throw fail("WRITE", runtime_.message(" text holds an unpaired surrogate"));
        }
        return utf8_;
    }

    // The message is a view so that a value of the right kind, written once
    // per element of a large array, builds no text.
    template <typename T>
    T require(const std::optional<T>& value, std::string_view kind, std::string_view message) const {
        if (!value) {
            throw fail(kind, std::string(message));
        }
        return *value;
    }

    void writeScalar(const ScalarShape& shape, const Value& value) {
        switch (shape.scalarKind()) {
            case ScalarKind::STRING: {
                const std::u16string_view text = require(model_.string(value), "TYPE", "expected String");
                if (text.size() > StreamLimits::stringLength) {
                    throw fail("LIMIT", runtime_.message(" string exceeds the length limit"));
                }
                generator_.string(utf8(text));
                return;
            }
            case ScalarKind::BOOLEAN:
                generator_.boolean(require(model_.boolean(value), "TYPE", "expected Boolean"));
                return;
            case ScalarKind::INTEGER:
            case ScalarKind::LONG:
            case ScalarKind::FLOAT:
            case ScalarKind::DOUBLE:
                if (!writeNumber(shape.scalarKind(), value)) {
                    throw numberMismatch(shape.scalarKind());
                }
                return;
            case ScalarKind::CODE_POINT: {
                const char32_t codePoint = require(model_.codePoint(value), "TYPE", "expected CodePoint");
                if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF) {
                    throw fail("WRITE", runtime_.message(" text holds an unpaired surrogate"));
                }
                std::string text;
                base::appendUtf8(text, codePoint);
                generator_.string(text);
                return;
            }
        }
    }

    // Writes a number of the kind, or answers false when the value is none
    // (numberMismatch then says why); writes nothing else, so it needs no path.
    [[nodiscard]] bool writeNumber(ScalarKind kind, const Value& value) {
        switch (kind) {
            case ScalarKind::INTEGER: {
                const auto number = model_.integer(value);
                if (number) {
                    generator_.integer(*number);
                }
                return number.has_value();
            }
            case ScalarKind::LONG: {
                const auto number = model_.longValue(value);
                if (number) {
                    generator_.integer(*number);
                }
                return number.has_value();
            }
            case ScalarKind::FLOAT: {
                const auto number = model_.floatValue(value);
                if (!number || !std::isfinite(*number)) {
                    return false;
                }
                generator_.number(NumberText::floatText(*number));
                return true;
            }
            case ScalarKind::DOUBLE: {
                const auto number = model_.doubleValue(value);
                if (!number || !std::isfinite(*number)) {
                    return false;
                }
                generator_.number(NumberText::doubleText(*number));
                return true;
            }
            case ScalarKind::STRING:
            case ScalarKind::BOOLEAN:
            case ScalarKind::CODE_POINT:
                break;
        }
        return false;
    }

    [[nodiscard]] FormatFailure numberMismatch(ScalarKind kind) const {
        switch (kind) {
            case ScalarKind::INTEGER: return fail("TYPE", "expected Integer");
            case ScalarKind::LONG: return fail("TYPE", "expected Long");
            case ScalarKind::FLOAT: return fail("NUMBER", "number must be a finite Float");
            case ScalarKind::DOUBLE: return fail("NUMBER", "number must be a finite Double");
            case ScalarKind::STRING:
            case ScalarKind::BOOLEAN:
            case ScalarKind::CODE_POINT:
                break;
        }
        throw base::StateError("scalar kind is no number");
    }

    // The number kind of a shape that is a plain number (not nullable).
    [[nodiscard]] static std::optional<ScalarKind> numberKind(const DataShape& shape) {
        if (shape.kind() != DataShape::Kind::Scalar) {
            return std::nullopt;
        }
        const ScalarKind kind = shape.as<ScalarShape>().scalarKind();
        const bool number = kind == ScalarKind::INTEGER || kind == ScalarKind::LONG || kind == ScalarKind::FLOAT ||
                            kind == ScalarKind::DOUBLE;
        return number ? std::optional(kind) : std::nullopt;
    }

    void writeSequence(const SequenceShape& shape, const Value& value, std::size_t depth) {
        const auto& elements = view([&]() -> decltype(auto) { return model_.sequence(shape, value); });
        requireElements(elements.size());
        generator_.startArray(elements.size() == 0);
        const DataShape& element = resolve(*shape.element());
        // Number elements are written directly; one that is no number of the
        // kind takes the general way, which fails with its path.
        const std::optional<ScalarKind> numbers =
            depth + 1 <= StreamLimits::depth ? numberKind(element) : std::nullopt;
        for (std::size_t i = 0; i < elements.size(); ++i) {
            if (numbers && writeNumber(*numbers, elements[i])) {
                continue;
            }
            const PathSegment segment(path_, i);
            write(element, elements[i], depth + 1);
        }
        generator_.endArray();
    }

    void writeMap(const MapShape& shape, const Value& value, std::size_t depth) {
        const DataShape& key = resolve(*shape.key());
        if (key.kind() != DataShape::Kind::Scalar || key.as<ScalarShape>().scalarKind() != ScalarKind::STRING) {
            throw fail("MAP-KEY", runtime_.message(" mapping key must be String"));
        }
        const auto& entries = view([&]() -> decltype(auto) { return model_.mapEntries(shape, value); });
        requireElements(entries.size());
        generator_.startObject(entries.size() == 0);
        for (const auto& [entryKey, entryValue] : entries) {
            const auto text = model_.string(entryKey);
            if (!text) {
                throw fail("MAP-KEY", runtime_.message(" mapping key must be String"));
            }
            const PathSegment segment(path_, std::u16string(*text));
            generator_.name(utf8(*text));
            write(*shape.value(), entryValue, depth + 1);
        }
        generator_.endObject();
    }

    void writeAggregate(const AggregateShape& shape, const Value& value, std::size_t depth) {
        const auto& aggregate = view([&]() -> decltype(auto) { return model_.aggregate(shape, value); });
        bool empty = true;
        for (const FieldShape& field : shape.fields()) {
            empty = empty && field.ignored;
        }
        generator_.startObject(empty);
        for (const FieldShape& field : shape.fields()) {
            if (field.ignored) {
                continue;
            }
            const PathSegment segment(path_, std::string_view(field.name));
            generator_.name(field.name);
            const auto& fieldValue = model_.field(aggregate, field.ordinal);
            write(*field.shape, fieldValue, depth + 1);
        }
        generator_.endObject();
    }

    const JacksonDataRuntime& runtime_;
    Generator& generator_;
    Model& model_;
    FormatPath path_;
    std::string utf8_;
};

// Encodes a value as the format's whole text (UTF-8). A failure discards
// whatever was written.
template <typename Model>
std::string encodeUtf8(const JacksonDataRuntime& runtime, const typename Model::Value& value, const DataShape& shape,
                       Model& model) {
    try {
        const auto generator = runtime.generator();
        ShapeWriter<Model>(runtime, *generator, model).write(shape, value, 0);
        return runtime.finishedText(generator->finish());
    } catch (const StreamFailure& failure) {
        throw runtime.writeFailure(failure);
    }
}

// Encodes a value as runtime text.
template <typename Model>
std::u16string encode(const JacksonDataRuntime& runtime, const typename Model::Value& value, const DataShape& shape,
                      Model& model) {
    return JacksonDataRuntime::runtimeText(encodeUtf8(runtime, value, shape, model));
}

}  // namespace vesk::truffle
