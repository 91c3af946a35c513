#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_type.hpp"
#include "truffle/objects/field_key.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class AnnotationRuntime;
}

namespace vesk::truffle {

// What a state converter works on: one retained value carried from the schema
// it has (previous) to the schema of the running revision (candidate). The
// object context and the enum context implement it; the migration intrinsics
// reach it through the guest migration state. Every rule about what may be
// read, written, removed or replaced lives in the implementations, which fail
// with RuntimeValues::StateMigrationFailure.
class MigrationContext {
public:
    // One field's identity and declared type in one schema.
    struct StateField {
        RuntimeValues::FieldKey key;
        core::CoreTypePtr type;

        [[nodiscard]] bool operator==(const StateField& other) const noexcept {
            return key == other.key && *type == *other.type;
        }
        // "StateField[key=<key>, type=<type>]".
        [[nodiscard]] std::string toString() const {
            return "StateField[key=" + key.toString() + ", type=" + type->toString() + "]";
        }
    };

    MigrationContext() = default;
    MigrationContext(const MigrationContext&) = delete;
    MigrationContext& operator=(const MigrationContext&) = delete;
    virtual ~MigrationContext() = default;

    // The previous type of the value.
    [[nodiscard]] virtual core::CoreTypePtr objectType() const = 0;
    // Ends the context: every guarded operation fails afterwards.
    virtual void close() noexcept = 0;
    // A value-semantics copy of a previous field, read as `expected`.
    [[nodiscard]] virtual RuntimeValues::Value read(const RuntimeValues::FieldKey& key,
                                                    const core::CoreTypePtr& expected) const = 0;
    // A copy of previous enum payload element `index`, read as `expected`.
    [[nodiscard]] virtual RuntimeValues::Value readPayload(std::int32_t index,
                                                           const core::CoreTypePtr& expected) const = 0;
    // Consumes a previous field.
    virtual void remove(const RuntimeValues::FieldKey& key) = 0;
    // Stages a complete candidate value of the same nominal type.
    virtual void replace(const RuntimeValues::Value& value) = 0;
    // The annotation runtime the previous schema was built under, or null.
    [[nodiscard]] virtual std::shared_ptr<const execution::AnnotationRuntime> sourceAnnotations() const = 0;
    [[nodiscard]] virtual std::optional<StateField> sourceField(std::string_view name) const = 0;
    // The annotation runtime of the candidate schema, or null.
    [[nodiscard]] virtual std::shared_ptr<const execution::AnnotationRuntime> targetAnnotations() const = 0;
    [[nodiscard]] virtual std::optional<StateField> targetField(std::string_view name) const = 0;
    // The candidate type (for an enum, that of a staged replacement).
    [[nodiscard]] virtual core::CoreTypePtr targetType() const = 0;
    // The previous variant of an enum value; nothing for an object.
    [[nodiscard]] virtual std::optional<std::u16string> variant() const = 0;
    // Stages `value` in the target field `key` of declared type `type`.
    virtual void write(const RuntimeValues::FieldKey& key, const core::CoreTypePtr& type,
                       const RuntimeValues::Value& value) = 0;
};

}  // namespace vesk::truffle
