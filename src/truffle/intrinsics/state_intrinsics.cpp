/*
 * Carries out the migration operations of retained state and answers the live-update operations
 * with an exception. Each migration handler first gets the MigrationContext out of the opaque
 * handle in argument 0, then decodes its other operands and forwards to that context, which is the
 * state all the handlers share. Source fields are looked up by name before they are read, removed
 * or copied, and an absent one ends in a StateMigrationFailure. A table at the end ties the ids to
 * the handlers for registration.
 */
#include "truffle/intrinsics/state_intrinsics.hpp"

#include <array>
#include <string>

#include "base/component.hpp"
#include "base/text.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/state/migration_policy.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/reflection_values.hpp"

namespace vesk::truffle {
namespace {

using abi::IntrinsicId;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;

// ---- migration state

// The context of the migration state passed first; the state check comes
// before anything the operation does.
MigrationContext& context(const IntrinsicCall& call) {
    const Value& state = IntrinsicOperands::argument(call, 0);
    // The order matters: emptiness is tested before the kind, and the kind before as<OpaqueValue>.
    // The pointer dynamic_cast then gives null for an opaque value holding something else, so
    // every unsuitable argument meets the same failure below.
    const auto* handle = state.isEmpty() || state.kind() != RuntimeValues::ValueKind::Opaque
                             ? nullptr
                             : dynamic_cast<const MigrationPolicy::Handle*>(
                                   state.as<RuntimeValues::OpaqueValue>().value().get());
    if (handle == nullptr) {
        throw StateMigrationFailure(std::string("Migration operation requires an active migration state"));
    }
    return handle->context();
}

// Serves the failure messages only; lookups take their key from fieldName.
std::string nameText(const Value& name) { return base::utf16ToUtf8Lossy(RuntimeText::textOf(name)); }

std::string fieldName(const Value& name) { return base::utf16ToUtf8Lossy(IntrinsicOperands::text(name)); }

// For operations that need the field to exist. migrationContains asks the context directly
// instead, because there absence is an answer and not a failure.
MigrationContext::StateField sourceField(const MigrationContext& migration, const Value& name) {
    std::optional<MigrationContext::StateField> field = migration.sourceField(fieldName(name));
    if (!field.has_value()) {
        throw StateMigrationFailure("Migration source field is absent: " + nameText(name));
    }
    // Moves the field out of the local optional, so the caller owns its copy and holds no
    // reference into this frame.
    return *std::move(field);
}

Value migrationType(const IntrinsicCall& call) {
    const MigrationContext& migration = context(call);
    std::shared_ptr<const execution::AnnotationRuntime> annotations = migration.sourceAnnotations();
    // Must come before the std::move below, which leaves this pointer empty.
    base::component::checkPresent(annotations, "annotations");
    return RuntimeValues::ClassValue::make(IntrinsicOperands::callType(call).shared(), migration.objectType(),
                                           RuntimeValues::ReflectionBinding::make(std::move(annotations), true));
}

Value migrationVariant(const IntrinsicCall& call) {
    const std::optional<std::u16string> name = context(call).variant();
    // A state without a variant gives the guest null rather than a failure.
    return name.has_value() ? IntrinsicOperands::string(*name) : Value::null();
}

Value migrationPayload(const IntrinsicCall& call) {
    MigrationContext& migration = context(call);
    // The type to read the payload as comes from the call, not from the stored state.
    return migration.readPayload(IntrinsicOperands::integer(IntrinsicOperands::argument(call, 1)),
                                 IntrinsicOperands::callType(call).shared());
}

Value migrationReplace(const IntrinsicCall& call) {
    // The object expression is evaluated before the arguments (C++17), so the state check still
    // precedes the reading of the operand.
    context(call).replace(IntrinsicOperands::argument(call, 1));
    return Value();
}

Value migrationContains(const IntrinsicCall& call) {
    const MigrationContext& migration = context(call);
    return Value::ofBoolean(migration.sourceField(fieldName(IntrinsicOperands::argument(call, 1))).has_value());
}

Value migrationRead(const IntrinsicCall& call) {
    const MigrationContext& migration = context(call);
    // Throws with the field's name when it is absent, so the read below only gets the key of a
    // field that was found.
    const MigrationContext::StateField field = sourceField(migration, IntrinsicOperands::argument(call, 1));
    return migration.read(field.key, IntrinsicOperands::callType(call).shared());
}

Value migrationWrite(const IntrinsicCall& call) {
    MigrationContext& migration = context(call);
    // The target is named by a field descriptor, not by text as in the other field operations. Key
    // and declared type both come from it, so no name lookup is needed.
    const auto& descriptor =
        IntrinsicOperands::as<RuntimeValues::FieldValue>(IntrinsicOperands::argument(call, 1));
    migration.write(descriptor.key(), descriptor.fieldType().shared(), IntrinsicOperands::argument(call, 2));
    return Value();
}

Value migrationRemove(const IntrinsicCall& call) {
    MigrationContext& migration = context(call);
    // The temporary field lives until the end of the full expression, so its key stays valid
    // during the removal.
    migration.remove(sourceField(migration, IntrinsicOperands::argument(call, 1)).key);
    return Value();
}

// Reads with the source's own declared type, so the target's rules decide.
Value migrationCopy(const IntrinsicCall& call) {
    MigrationContext& migration = context(call);
    // Both names are resolved before anything is read or written, the source first. Copying "a" to
    // "b" with both absent therefore reports "Migration source field is absent: a", and the target
    // is not changed.
    const MigrationContext::StateField source = sourceField(migration, IntrinsicOperands::argument(call, 1));
    const Value& targetName = IntrinsicOperands::argument(call, 2);
    const std::optional<MigrationContext::StateField> target = migration.targetField(fieldName(targetName));
    if (!target.has_value()) {
        throw StateMigrationFailure("Migration target field is absent: " + nameText(targetName));
    }
    // The read runs first as an argument of the write, so a read that throws leaves the target
    // unwritten.
    migration.write(target->key, target->type, migration.read(source.key, source.type));
    return Value();
}

// ---- live updates

Value updatesUnavailable(const IntrinsicCall& call) {
    // Looks at no operand, which lets one handler serve operations of differing arguments. The
    // call must carry a state: without one, stateOf fails before this exception can be made.
    throwHostFailure(HostFailureKind::IllegalState, "Source runtime updates are unavailable in this execution",
                     stateOf(call), call.location);
}

// A new operation needs its entry here to be registered. The array deduces its size from the
// entries, so there is no count to keep in step.
constexpr std::array bindings{
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_CONTAINS, &migrationContains},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_READ, &migrationRead},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_WRITE, &migrationWrite},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_REMOVE, &migrationRemove},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_COPY, &migrationCopy},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_TYPE, &migrationType},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_VARIANT, &migrationVariant},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_PAYLOAD, &migrationPayload},
    IntrinsicBinding{IntrinsicId::STATE_MIGRATION_REPLACE, &migrationReplace},
    IntrinsicBinding{IntrinsicId::RUNTIME_STATUS, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_LATEST, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_PUBLISH, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_PREVIEW, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_PREVIEW_BATCH, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_BEGIN, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_COMMIT, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_CLOSE, &updatesUnavailable},
    IntrinsicBinding{IntrinsicId::RUNTIME_ON_UPDATE, &updatesUnavailable},
};

}  // namespace

void registerStateIntrinsics(IntrinsicRegistry& registry) { addIntrinsics(registry, bindings); }

}  // namespace vesk::truffle
