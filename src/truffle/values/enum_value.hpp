#pragma once

#include <memory>
#include <span>
#include <string>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"
#include "truffle/values/value_array.hpp"

namespace vesk::execution {
class AnnotationExecution;
}

namespace vesk::truffle::RuntimeValues {

// One variant of one enum declaration with its payload. Immutable: the
// payload holds copies of what it was made from, and `field` hands out copies,
// so nobody can change it; copying an enum value therefore shares it.
// Equality is structural (definition, type, variant key, payload); the enum
// name is only for the text form.
class EnumValue final : public HeapObject {
public:
    static constexpr ValueKind staticKind = ValueKind::Enum;

    // Fails with "type" (missing type), "variant key must not be blank", or a
    // missing-value error without message for an empty payload value.
    // `annotations` is stored as it is (null when made outside a run).
    [[nodiscard]] static Ref<EnumValue> make(const core::DefinitionId& definition, const core::CoreTypePtr& type,
                                             std::u16string enumName, std::u16string variantKey,
                                             std::span<const Value> payload,
                                             std::shared_ptr<execution::AnnotationExecution> annotations);

    [[nodiscard]] const core::DefinitionId& definition() const noexcept { return definition_; }
    // The full type with its type arguments: the value's run-time type.
    [[nodiscard]] RuntimeType type() const noexcept { return type_; }
    [[nodiscard]] const std::u16string& enumName() const noexcept { return enumName_; }
    [[nodiscard]] const std::u16string& variantKey() const noexcept { return variantKey_; }
    // The stored payload itself: callers that hand a value on must copy it.
    [[nodiscard]] const ValueArray& payload() const noexcept { return payload_; }
    [[nodiscard]] const std::shared_ptr<execution::AnnotationExecution>& annotations() const noexcept {
        return annotations_;
    }

    // A copy of payload value `index`; an index error outside the payload.
    [[nodiscard]] Value field(std::int32_t index) const;

    // 31-folded hash of definition, type and variant key, seeded with 1: the
    // value hash adds the payload's ordered hash to 31 times this.
    [[nodiscard]] std::int32_t headerHash() const noexcept;
    // Definition, type and variant key are equal (the payload is compared
    // by the caller, element by element).
    [[nodiscard]] bool sameHeader(const EnumValue& other) const noexcept;

    // As make, over payload values the caller has just copied and hands over
    // (the enum-construct node's argument evaluation): no second copy.
    [[nodiscard]] static Ref<EnumValue> ofCopies(const core::DefinitionId& definition, const core::CoreTypePtr& type,
                                                 std::u16string enumName, std::u16string variantKey,
                                                 ValueArray payload,
                                                 std::shared_ptr<execution::AnnotationExecution> annotations);

private:
    EnumValue(const core::DefinitionId& definition, RuntimeType type, std::u16string enumName,
              std::u16string variantKey, ValueArray payload,
              std::shared_ptr<execution::AnnotationExecution> annotations) noexcept;

    void traceReferences(ReferenceTracer& tracer) const override;
    void clearReferences() noexcept override;

    const core::DefinitionId definition_;
    const RuntimeType type_;
    const std::u16string enumName_;
    const std::u16string variantKey_;
    // Not const only so that the cycle collector can break a garbage cycle
    // through it; nothing else changes it.
    ValueArray payload_;
    const std::shared_ptr<execution::AnnotationExecution> annotations_;
};

// RuntimeValues.enumeration: an enum value over copies of `payload`.
[[nodiscard]] inline Ref<EnumValue> enumeration(const core::DefinitionId& definition, const core::CoreTypePtr& type,
                                                std::u16string enumName, std::u16string variantKey,
                                                std::span<const Value> payload,
                                                std::shared_ptr<execution::AnnotationExecution> annotations) {
    return EnumValue::make(definition, type, std::move(enumName), std::move(variantKey), payload,
                           std::move(annotations));
}

}  // namespace vesk::truffle::RuntimeValues
