/*
 * Builds immutable-header enum variants whose payload values are counted references, and gives
 * them a header hash and comparison. Construction from borrowed values copies each one and then
 * joins the path that takes over finished copies, where all checks run before the object is
 * allocated. The cycle collector reaches the payload through the two overrides at the end.
 */
#include "truffle/values/enum_value.hpp"

#include <string>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/text.hpp"
#include "truffle/values/reference_tracer.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::RuntimeValues {

Ref<EnumValue> EnumValue::make(const core::DefinitionId& definition, const core::CoreTypePtr& type,
                               std::u16string enumName, std::u16string variantKey, std::span<const Value> payload,
                               std::shared_ptr<execution::AnnotationExecution> annotations) {
    ValueArray copies;
    copies.reserve(payload.size());
    for (const Value& value : payload) {
        copies.push_back(copy(value));  // an empty reference stays empty and is refused below
    }
    return ofCopies(definition, type, std::move(enumName), std::move(variantKey), std::move(copies),
                    std::move(annotations));
}

Ref<EnumValue> EnumValue::ofCopies(const core::DefinitionId& definition, const core::CoreTypePtr& type,
                                   std::u16string enumName, std::u16string variantKey, ValueArray payload,
                                   std::shared_ptr<execution::AnnotationExecution> annotations) {
    // The payload is stored as given, so the caller hands over values it has already copied.
    const RuntimeType runtimeType = RuntimeType::of(type);
    if (base::isBlank(std::u16string_view(variantKey))) {
        throw base::ArgumentError(std::string("variant key must not be blank"));
    }
    // Refusing empty references here covers both ways of construction.
    for (const Value& value : payload) {
        if (value.isEmpty()) {
            throw base::MissingValueError();
        }
    }
    return Ref<EnumValue>(new EnumValue(definition, runtimeType, std::move(enumName), std::move(variantKey),
                                        std::move(payload), std::move(annotations)));
}

EnumValue::EnumValue(const core::DefinitionId& definition, RuntimeType type, std::u16string enumName,
                     std::u16string variantKey, ValueArray payload,
                     std::shared_ptr<execution::AnnotationExecution> annotations) noexcept
    : HeapObject(staticKind),
      definition_(definition),
      type_(type),
      enumName_(std::move(enumName)),
      variantKey_(std::move(variantKey)),
      payload_(std::move(payload)),
      annotations_(std::move(annotations)) {}

// With two payload values, 0 and 1 are accepted, while 2 and -1 throw.
Value EnumValue::field(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= payload_.size()) {
        throw base::IndexError();
    }
    return copy(payload_[static_cast<std::size_t>(index)]);
}

// Mixes the same three parts that sameHeader compares, so equal headers hash alike. Neither looks
// at the payload or enumName_.
std::int32_t EnumValue::headerHash() const noexcept {
    std::int32_t k = 1;
    k = base::hashCombine(k, definition_.hashCode());
    k = base::hashCombine(k, type_->hashCode());
    return base::hashCombine(k, base::stringHash(std::u16string_view(variantKey_)));
}

bool EnumValue::sameHeader(const EnumValue& other) const noexcept {
    // Interned run-time types compare by identity exactly when the types are equal.
    return definition_ == other.definition_ && type_ == other.type_ && variantKey_ == other.variantKey_;
}

// A value held twice must be reported twice: the collector subtracts one per report, and a missed
// one would look like an outside holder and keep its cycle alive.
void EnumValue::traceReferences(ReferenceTracer& tracer) const { tracer(payload_); }

// The collector retains all garbage before calling this, so dropping the payload cannot destroy
// this value midway.
void EnumValue::clearReferences() noexcept { payload_.clear(); }

}  // namespace vesk::truffle::RuntimeValues
