#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "execution/program_parts.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/values/reflection_binding.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

// The values Vesk reflection hands out: class values (a type), field values
// (one declared field of an aggregate) and field-context values (a field in
// the context of one type). All are immutable and shared on copy; none holds
// another guest value that equality, hashing or copying would have to visit.
namespace vesk::truffle::RuntimeValues {

// A class value: its own Vesk type (std.core.Class of something, its run-time
// type), the type it stands for and the binding to that declaration's
// annotations. Guest equality and hash look at the reflected type alone; the
// record equality below (all three components) serves host-side tables.
class ClassValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Class;

    // Checks "type", then "reflectedType"; the binding is stored as given
    // (it may be absent).
    [[nodiscard]] static Ref<ClassValue> make(const core::CoreTypePtr& type, const core::CoreTypePtr& reflectedType,
                                              ReflectionBindingPtr binding);
    // Over a new live binding: checks "annotations" first, then as make.
    [[nodiscard]] static Ref<ClassValue> ofAnnotations(const core::CoreTypePtr& type,
                                                       const core::CoreTypePtr& reflectedType,
                                                       ReflectionBinding::AnnotationsPtr annotations);

    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] RuntimeType reflectedType() const noexcept { return reflectedType_; }
    [[nodiscard]] const ReflectionBindingPtr& binding() const noexcept { return binding_; }

    // Type, reflected type and binding (by its own record equality).
    [[nodiscard]] bool operator==(const ClassValue& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept;

    // The text form: the reflected type's display name as the binding's
    // annotation runtime renders it (`TypeDisplayNames`), or the type's own
    // text when that runtime renders none. A missing binding fails with the
    // missing-value error "binding", missing annotations with "annotations".
    [[nodiscard]] std::string text() const;

private:
    ClassValue(RuntimeType type, RuntimeType reflectedType, ReflectionBindingPtr binding) noexcept;

    const RuntimeType type_;
    const RuntimeType reflectedType_;
    const ReflectionBindingPtr binding_;
};

// A field value: one declared field of an aggregate. Guest and record equality
// are the same: all seven components (the binding by its record equality), so
// a field value and its snapshot differ while its binding is live.
class FieldValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Field;

    struct Parts {
        core::CoreTypePtr type;              // its own Vesk type, the run-time type; required
        core::CoreTypePtr ownerType;         // the declaring type; required
        core::DefinitionOccurrenceId owner;  // the declaring aggregate's occurrence
        std::string name;
        std::int32_t index;            // position among the owner's fields; not negative
        core::CoreTypePtr fieldType;   // the declared field type; required
        ReflectionBindingPtr binding;  // stored as given (may be absent)
        // The field's key as its layout has it (owned by the type's runtime
        // identity); absent: `owner`'s representative and `name`.
        std::optional<FieldKey> key = std::nullopt;
    };

    // Checks "type", "ownerType", "fieldType" (missing-value errors), then the
    // argument error "field index must not be negative".
    [[nodiscard]] static Ref<FieldValue> make(Parts parts);

    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] RuntimeType ownerType() const noexcept { return ownerType_; }
    [[nodiscard]] const core::DefinitionOccurrenceId& owner() const noexcept { return owner_; }
    [[nodiscard]] const std::string& name() const noexcept { return key_.name(); }
    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] RuntimeType fieldType() const noexcept { return fieldType_; }
    [[nodiscard]] const ReflectionBindingPtr& binding() const noexcept { return binding_; }

    // The key of the object field it describes: the owner's representative and
    // the name (made once, with the value).
    [[nodiscard]] const FieldKey& key() const noexcept { return key_; }

    // A new field value equal in every component but the binding, which is
    // the binding's frozen snapshot. A missing binding fails with "binding".
    [[nodiscard]] Ref<FieldValue> snapshot() const;

    [[nodiscard]] bool operator==(const FieldValue& other) const noexcept;
    // The record hash over the seven components, computed once.
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // "FieldValue[type=..., ownerType=..., owner=..., name=..., index=...,
    // fieldType=..., binding=...]", each component in its own text form.
    [[nodiscard]] std::string toString() const;

private:
    FieldValue(RuntimeType type, RuntimeType ownerType, const core::DefinitionOccurrenceId& owner, FieldKey key,
               std::int32_t index, RuntimeType fieldType, ReflectionBindingPtr binding);

    const RuntimeType type_;
    const RuntimeType ownerType_;
    const core::DefinitionOccurrenceId owner_;
    const FieldKey key_;
    const std::int32_t index_;
    const RuntimeType fieldType_;
    const ReflectionBindingPtr binding_;
    const std::int32_t hash_;
};

// One field in the context of one type: the type (its run-time type) and the
// field value. Equality and hash are the record's, in both settings.
class FieldContextValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::FieldContext;

    // Checks "type", then "field".
    [[nodiscard]] static Ref<FieldContextValue> make(const core::CoreTypePtr& type, Ref<FieldValue> field);

    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] const Ref<FieldValue>& field() const noexcept { return field_; }

    [[nodiscard]] bool operator==(const FieldContextValue& other) const noexcept;
    // 31 * type hash + field hash.
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "FieldContextValue[type=<type text>, field=<field text>]".
    [[nodiscard]] std::string toString() const;

private:
    FieldContextValue(RuntimeType type, Ref<FieldValue> field) noexcept;

    const RuntimeType type_;
    const Ref<FieldValue> field_;
};

}  // namespace vesk::truffle::RuntimeValues
