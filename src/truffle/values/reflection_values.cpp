/*
 * Builds the class, field and field-context values of reflection and gives them equality, hashing
 * and text. The factories intern the core types they are given, so later comparisons of types are
 * mere identity checks. A binding may be absent when a class or field value is made; the
 * operations that need it, `ClassValue::text` and `FieldValue::snapshot`, check for it themselves.
 * A field-context value wraps one field value and builds its own equality, hash and text on that
 * field's.
 */
#include "truffle/values/reflection_values.hpp"

#include "base/component.hpp"
#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "truffle/values/type_display_names.hpp"

namespace vesk::truffle::RuntimeValues {

namespace {

// Interns a required type whose component is not the "type" that
// RuntimeType::of names in its own failure.
RuntimeType required(const core::CoreTypePtr& type, const char* component) {
    return RuntimeType::of(base::requirePresent(type, component));
}

}  // namespace

// ---------------------------------------------------------------- class values

Ref<ClassValue> ClassValue::make(const core::CoreTypePtr& type, const core::CoreTypePtr& reflectedType,
                                 ReflectionBindingPtr binding) {
    // The types are checked in parameter order, so when both are missing the failure names "type".
    // The binding is stored unchecked.
    const RuntimeType own = required(type, "type");
    const RuntimeType reflected = required(reflectedType, "reflectedType");
    return Ref<ClassValue>(new ClassValue(own, reflected, std::move(binding)));
}

Ref<ClassValue> ClassValue::ofAnnotations(const core::CoreTypePtr& type, const core::CoreTypePtr& reflectedType,
                                          ReflectionBinding::AnnotationsPtr annotations) {
    // Checked here because `ReflectionBinding::make` accepts an absent runtime, which would then
    // surface only when `text` is called. The binding made below is a live one.
    base::component::checkPresent(annotations, "annotations");
    return make(type, reflectedType, ReflectionBinding::make(std::move(annotations), false));
}

ClassValue::ClassValue(RuntimeType type, RuntimeType reflectedType, ReflectionBindingPtr binding) noexcept
    : HeapObject(staticKind), type_(type), reflectedType_(reflectedType), binding_(std::move(binding)) {}

bool ClassValue::operator==(const ClassValue& other) const noexcept {
    // Interned run-time types are the same object exactly when equal.
    return type_ == other.type_ && reflectedType_ == other.reflectedType_ &&
           base::component::equal(binding_, other.binding_);
}

std::int32_t ClassValue::hashCode() const noexcept {
    // Covers the same three components as `operator==`, so equal class values hash alike.
    return base::component::recordHash(type_->hashCode(), reflectedType_->hashCode(), binding_);
}

std::string ClassValue::text() const {
    const ReflectionBinding& binding = *base::requirePresent(binding_, "binding");
    const execution::AnnotationRuntime& annotations = *base::requirePresent(binding.annotations(), "annotations");
    // An annotation runtime may also implement `TypeDisplayNames`; if it does, its name for the
    // reflected type wins over the type's own text.
    if (const auto* names = dynamic_cast<const TypeDisplayNames*>(&annotations); names != nullptr) {
        return names->displayName(reflectedType_.type());
    }
    return reflectedType_->toString();
}

// ---------------------------------------------------------------- field values

Ref<FieldValue> FieldValue::make(Parts parts) {
    // All three types are checked before the index, so a missing type is reported even when the
    // index is negative too.
    const RuntimeType type = required(parts.type, "type");
    const RuntimeType ownerType = required(parts.ownerType, "ownerType");
    const RuntimeType fieldType = required(parts.fieldType, "fieldType");
    if (parts.index < 0) {
        throw base::ArgumentError(std::string("field index must not be negative"));
    }
    // A given key wins and `parts.name` is then ignored. The fallback key is built in either case,
    // since `value_or` evaluates its argument first; `parts` is this call's own copy, so moving
    // the name out does not touch the caller's.
    FieldKey key = parts.key.value_or(FieldKey(parts.owner.representative(), std::move(parts.name)));
    return Ref<FieldValue>(new FieldValue(type, ownerType, parts.owner, std::move(key), parts.index, fieldType,
                                          std::move(parts.binding)));
}

// The hash is computed once, from the members rather than the parameters, because `key` and
// `binding` have been moved from by then. Members are initialized in declaration order, so `hash_`
// must stay declared after all those it reads.
FieldValue::FieldValue(RuntimeType type, RuntimeType ownerType, const core::DefinitionOccurrenceId& owner,
                       FieldKey key, std::int32_t index, RuntimeType fieldType, ReflectionBindingPtr binding)
    : HeapObject(staticKind),
      type_(type),
      ownerType_(ownerType),
      owner_(owner),
      key_(std::move(key)),
      index_(index),
      fieldType_(fieldType),
      binding_(std::move(binding)),
      hash_(base::component::recordHash(type_->hashCode(), ownerType_->hashCode(), owner_, key_.name(), index_,
                                        fieldType_->hashCode(), binding_)) {}

Ref<FieldValue> FieldValue::snapshot() const {
    // A binding that is already frozen is reused, but a new field value is made regardless. The
    // constructor computes its hash afresh, as the binding is part of it.
    ReflectionBindingPtr frozen = base::requirePresent(binding_, "binding")->snapshot();
    return Ref<FieldValue>(
        new FieldValue(type_, ownerType_, owner_, key_, index_, fieldType_, std::move(frozen)));
}

bool FieldValue::operator==(const FieldValue& other) const noexcept {
    // The stored hashes reject most unequal fields cheaply; the components are still compared
    // because different fields can share a hash. Of the key only the name counts, as in the hash.
    return hash_ == other.hash_ && type_ == other.type_ && ownerType_ == other.ownerType_ && owner_ == other.owner_ &&
           key_.name() == other.key_.name() && index_ == other.index_ && fieldType_ == other.fieldType_ &&
           base::component::equal(binding_, other.binding_);
}

std::string FieldValue::toString() const {
    return base::RecordText("FieldValue")
        .field("type", type_->toString())
        .field("ownerType", ownerType_->toString())
        .field("owner", owner_)
        .field("name", key_.name())
        .field("index", index_)
        .field("fieldType", fieldType_->toString())
        .field("binding", binding_)
        .str();
}

// ---------------------------------------------------------------- field-context values

Ref<FieldContextValue> FieldContextValue::make(const core::CoreTypePtr& type, Ref<FieldValue> field) {
    const RuntimeType own = required(type, "type");
    // `operator==`, `hashCode` and `toString` dereference the field without a check and rely on
    // this one.
    base::component::checkPresent(field, "field");
    return Ref<FieldContextValue>(new FieldContextValue(own, std::move(field)));
}

FieldContextValue::FieldContextValue(RuntimeType type, Ref<FieldValue> field) noexcept
    : HeapObject(staticKind), type_(type), field_(std::move(field)) {}

bool FieldContextValue::operator==(const FieldContextValue& other) const noexcept {
    // Fields are compared by content, so contexts over two separately made but equal field values
    // are equal.
    return type_ == other.type_ && *field_ == *other.field_;
}

std::int32_t FieldContextValue::hashCode() const noexcept {
    return base::component::recordHash(type_->hashCode(), field_->hashCode());
}

std::string FieldContextValue::toString() const {
    return base::RecordText("FieldContextValue")
        .field("type", type_->toString())
        .field("field", field_->toString())
        .str();
}

}  // namespace vesk::truffle::RuntimeValues
