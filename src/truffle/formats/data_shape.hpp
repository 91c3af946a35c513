#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <functional>
#include <unordered_map>
#include <vector>

#include "base/named_constants.hpp"
#include "core/definition_id.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/values/runtime_type.hpp"

// The shapes that drive the data-format engines: a small, format-independent
// tree saying how a value is written and read. Shapes are immutable once
// built (a deferred shape is resolved once, while its tree is built) and are
// shared by every thread. The engines never look past the shape at the
// declared type.
namespace vesk::truffle {

#define VESK_SCALAR_KINDS(X) X(STRING) X(BOOLEAN) X(INTEGER) X(LONG) X(FLOAT) X(DOUBLE) X(CODE_POINT)
#define VESK_SEQUENCE_KINDS(X) X(ARRAY) X(LIST)

VESK_NAMED_ENUM(ScalarKind, VESK_SCALAR_KINDS)
VESK_NAMED_ENUM(SequenceKind, VESK_SEQUENCE_KINDS)

#undef VESK_SCALAR_KINDS
#undef VESK_SEQUENCE_KINDS

class DataShape;
using ShapePtr = std::shared_ptr<const DataShape>;

// The declared type behind a shape, for models that build and check guest
// values: absent in shapes made without a program (tools, tests, fuzzing).
// The layout is held weakly: the program's annotation runtime keeps the
// shapes it built, and a layout holds that runtime, so a strong reference
// here would keep the whole program alive after its last holder let go.
struct ShapeType {
    std::optional<RuntimeValues::RuntimeType> type;
    std::optional<core::DefinitionId> definition;  // enums and aggregates
    std::weak_ptr<const RuntimeValues::AggregateInfo> info;  // aggregates: the layout
    std::vector<RuntimeValues::FieldKey> fieldKeys;  // aggregates: the layout's field keys, made once

    // The layout; a state error "serialization aggregate is not initialized"
    // for a shape without one or once the program that made it is gone.
    [[nodiscard]] RuntimeValues::AggregateInfoPtr layout() const;
};

class DataShape {
public:
    enum class Kind { Scalar, Enum, Sequence, Map, Nullable, Aggregate, Deferred };

    DataShape(const DataShape&) = delete;
    DataShape& operator=(const DataShape&) = delete;
    virtual ~DataShape() = default;

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] const ShapeType& declared() const noexcept { return declared_; }

    template <typename T>
    [[nodiscard]] const T& as() const {
        if (kind_ != T::shapeKind) {
            throwWrongKind();
        }
        return static_cast<const T&>(*this);
    }

protected:
    DataShape(Kind kind, ShapeType declared) noexcept : kind_(kind), declared_(std::move(declared)) {}

private:
    [[noreturn]] void throwWrongKind() const;

    Kind kind_;
    ShapeType declared_;
};

// A value written as one scalar.
class ScalarShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Scalar;
    [[nodiscard]] static std::shared_ptr<const ScalarShape> make(ScalarKind scalar, ShapeType declared = {});
    explicit ScalarShape(ScalarKind scalar, ShapeType declared = {}) noexcept
        : DataShape(shapeKind, std::move(declared)), scalar_(scalar) {}
    [[nodiscard]] ScalarKind scalarKind() const noexcept { return scalar_; }

private:
    ScalarKind scalar_;
};

// An enumeration without payloads, written as a variant key. `name` is the
// enum's simple name; `variants` are the keys in declaration order.
class EnumShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Enum;
    [[nodiscard]] static std::shared_ptr<const EnumShape> make(std::string name, std::vector<std::string> variants,
                                                               ShapeType declared = {});
    EnumShape(std::string name, std::vector<std::string> variants, ShapeType declared = {});
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const std::vector<std::string>& variants() const noexcept { return variants_; }
    // The ordinal of the first variant whose key is `key`, or -1.
    [[nodiscard]] std::ptrdiff_t variantOf(std::string_view key) const noexcept;

private:
    std::string name_;
    std::vector<std::string> variants_;
};

// An array or a list of elements of one shape.
class SequenceShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Sequence;
    [[nodiscard]] static std::shared_ptr<const SequenceShape> make(SequenceKind sequence, ShapePtr element,
                                                                   ShapeType declared = {});
    SequenceShape(SequenceKind sequence, ShapePtr element, ShapeType declared = {});
    [[nodiscard]] SequenceKind sequenceKind() const noexcept { return sequence_; }
    [[nodiscard]] const ShapePtr& element() const noexcept { return element_; }

private:
    SequenceKind sequence_;
    ShapePtr element_;
};

// A map; its key may be of any shape (the engines refuse keys that are not
// texts when they meet them).
class MapShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Map;
    [[nodiscard]] static std::shared_ptr<const MapShape> make(ShapePtr key, ShapePtr value, ShapeType declared = {});
    MapShape(ShapePtr key, ShapePtr value, ShapeType declared = {});
    [[nodiscard]] const ShapePtr& key() const noexcept { return key_; }
    [[nodiscard]] const ShapePtr& value() const noexcept { return value_; }

private:
    ShapePtr key_;
    ShapePtr value_;
};

// A value that may be null; `value` is the shape of the non-null type.
class NullableShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Nullable;
    [[nodiscard]] static std::shared_ptr<const NullableShape> make(ShapePtr value, ShapeType declared = {});
    explicit NullableShape(ShapePtr value, ShapeType declared = {});
    [[nodiscard]] const ShapePtr& value() const noexcept { return value_; }

private:
    ShapePtr value_;
};

// One field of an aggregate: its layout ordinal, declared and serialized
// names, and its shape (absent when the field is ignored).
struct FieldShape {
    std::int32_t ordinal = 0;
    std::string coreName;
    std::string name;
    bool ignored = false;
    ShapePtr shape;
};

// A serializable value type: every field of its layout in order, ignored ones
// included, and the serialized names of the others mapped to their ordinals.
class AggregateShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Aggregate;
    // Fails with an argument error when an ordinal is not its position, a
    // field that is not ignored has no shape, or two such fields share a name.
    [[nodiscard]] static std::shared_ptr<const AggregateShape> make(std::string name, std::vector<FieldShape> fields,
                                                                    ShapeType declared = {});
    AggregateShape(std::string name, std::vector<FieldShape> fields, ShapeType declared = {});
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const std::vector<FieldShape>& fields() const noexcept { return fields_; }
    // The field serialized under `name` (runtime text, as readers meet it),
    // or null; ignored fields have none.
    [[nodiscard]] const FieldShape* field(std::u16string_view name) const noexcept;
    // The same, comparing the field at `expected` first: documents mostly
    // list fields in layout order, so a reader passes the one after the last
    // it met and skips the hash.
    [[nodiscard]] const FieldShape* field(std::u16string_view name, std::size_t expected) const noexcept;

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::u16string_view text) const noexcept {
            return std::hash<std::u16string_view>{}(text);
        }
    };

    std::string name_;
    std::vector<FieldShape> fields_;
    std::vector<std::u16string> texts_;  // by ordinal: the serialized name, empty for ignored fields
    std::unordered_map<std::u16string, std::int32_t, NameHash, std::equal_to<>> names_;
};

// Stands for a type whose shape is under construction: what a recursive
// reference to that type receives. Resolved (or failed) once, while the tree
// is built; consumers call `resolved` where they meet it. The resolved shape
// is held weakly: it usually contains this deferred shape, and whoever holds
// the tree's root keeps it alive.
class DeferredShape final : public DataShape {
public:
    static constexpr Kind shapeKind = Kind::Deferred;
    [[nodiscard]] static std::shared_ptr<DeferredShape> make(ShapeType declared = {});
    explicit DeferredShape(ShapeType declared = {}) noexcept : DataShape(shapeKind, std::move(declared)) {}

    // The recorded failure is rethrown; without a shape or a failure this
    // fails with a state error "serialization shape is unresolved".
    [[nodiscard]] const DataShape& resolved() const;

    // Each fails with a state error when a shape or failure is set already.
    void resolve(ShapePtr shape);
    void fail(std::exception_ptr failure);

private:
    void requireOpen() const;

    std::weak_ptr<const DataShape> shape_;
    bool resolved_ = false;
    std::exception_ptr failure_;
};

// The shape itself, or the shape a deferred one stands for (repeatedly).
[[nodiscard]] const DataShape& resolve(const DataShape& shape);

}  // namespace vesk::truffle
