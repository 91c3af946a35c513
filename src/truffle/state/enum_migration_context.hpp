#pragma once

#include <memory>

#include "core/definition.hpp"
#include "truffle/state/migration_context.hpp"
#include "truffle/state/state_migration_services.hpp"
#include "truffle/values/enum_value.hpp"

namespace vesk::execution {
class AnnotationExecution;
}

namespace vesk::truffle {

// Payload field `index` of `variant` of the enum `definition`, for the enum
// type `enumType`: made absolute against the definition in `services`'
// program, its type parameters replaced by the type's arguments.
[[nodiscard]] core::CoreTypePtr enumPayloadType(const core::CoreEnumVariant& variant, std::size_t index,
                                                const core::DefinitionId& definition, const core::CoreType& enumType,
                                                const StateMigrationServices& services);

// Carries one retained enum value, built under an earlier program revision,
// to the revision of the running execution: either unchanged (the same
// variant with the same payload types) or through the converter, which reads
// the previous variant and payload and stages one complete replacement. Enum
// values have no stored fields, so the field operations refuse. Used by the
// one thread that runs the transaction.
class EnumMigrationContext final : public MigrationContext {
public:
    // Fails pending without a recorded schema ("Retained enum has no source
    // schema") or when the candidate lacks the enum ("Retained enum
    // declaration is absent from the candidate"); fails when the previous
    // schema has no such enum ("Retained enum source schema is absent").
    EnumMigrationContext(RuntimeValues::Ref<RuntimeValues::EnumValue> value,
                         std::shared_ptr<execution::AnnotationExecution> candidate);

    [[nodiscard]] core::CoreTypePtr objectType() const override { return value_->type().shared(); }
    [[nodiscard]] core::CoreTypePtr targetType() const override;
    [[nodiscard]] std::shared_ptr<const execution::AnnotationRuntime> sourceAnnotations() const override { return previousRuntime_; }
    [[nodiscard]] std::shared_ptr<const execution::AnnotationRuntime> targetAnnotations() const override { return candidateRuntime_; }
    [[nodiscard]] std::optional<std::u16string> variant() const override;
    [[nodiscard]] std::optional<StateField> sourceField(std::string_view name) const override;
    [[nodiscard]] std::optional<StateField> targetField(std::string_view name) const override;
    [[nodiscard]] RuntimeValues::Value read(const RuntimeValues::FieldKey& key,
                                            const core::CoreTypePtr& expected) const override;
    [[nodiscard]] RuntimeValues::Value readPayload(std::int32_t index, const core::CoreTypePtr& expected) const override;
    void write(const RuntimeValues::FieldKey& key, const core::CoreTypePtr& type,
               const RuntimeValues::Value& value) override;
    void remove(const RuntimeValues::FieldKey& key) override;
    void replace(const RuntimeValues::Value& value) override;
    void close() noexcept override { active_ = false; }

    // Whether the value may be carried over without a converter.
    [[nodiscard]] bool compatible() const;
    // Stages the value itself, rebuilt under the candidate schema.
    void adoptCompatible();
    // A replacement must be staged.
    void validate() const;
    void requireActive() const;
    // The staged replacement, or no value.
    [[nodiscard]] const RuntimeValues::Value& replacement() const noexcept { return replacement_; }

private:
    [[nodiscard]] core::CoreTypePtr payloadType(const core::CoreEnumVariant& variant, std::size_t index,
                                                const core::CoreType& enumType,
                                                const StateMigrationServices& services) const;
    [[nodiscard]] const core::CoreEnumVariant& previousVariant() const;
    [[nodiscard]] const core::CoreEnumVariant* candidateVariant(const std::string& key) const;

    RuntimeValues::Ref<RuntimeValues::EnumValue> value_;
    std::shared_ptr<execution::AnnotationExecution> candidate_;
    std::shared_ptr<const execution::AnnotationRuntime> previousRuntime_;
    std::shared_ptr<const execution::AnnotationRuntime> candidateRuntime_;
    const StateMigrationServices* previousServices_ = nullptr;
    const StateMigrationServices* candidateServices_ = nullptr;
    std::shared_ptr<const core::CoreDefinition::Enum> previous_;
    std::shared_ptr<const core::CoreDefinition::Enum> candidateDeclaration_;
    RuntimeValues::Value replacement_;
    bool active_ = true;
};

}  // namespace vesk::truffle
