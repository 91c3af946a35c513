/*
 * Moves one retained enum value from the schema it was built under to that of the candidate
 * execution. The constructor finds both declarations by the value's definition id, and everything
 * later relies on both being present. A caller then either asks compatible() and calls
 * adoptCompatible(), or lets a converter read the old variant and payload and call replace(). Both
 * routes end in replace(), which checks the new value against the candidate schema before staging
 * it. validate() confirms that something was staged, and close() makes the guarded operations
 * fail.
 */
#include "truffle/state/enum_migration_context.hpp"

#include <string>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/core_types.hpp"
#include "core/relations/type_relations.hpp"
#include "core/schema/runtime_schema.hpp"
#include "execution/program_parts.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

namespace {

using RuntimeValues::StateMigrationFailure;
using RuntimeValues::StateMigrationPending;
using RuntimeValues::Value;

[[noreturn]] void fail(const std::string& message) { throw StateMigrationFailure(message); }

// Gives null both for a null execution, since dynamic_cast passes null through, and for one that
// is not an AnnotationExecutionSource.
std::shared_ptr<const execution::AnnotationRuntime> runtimeOf(const execution::AnnotationExecution* execution) {
    const auto* source = dynamic_cast<const AnnotationExecutionSource*>(execution);
    return source == nullptr ? nullptr : source->annotationRuntime();
}

std::string indexText(std::int64_t index) { return std::to_string(index); }

}  // namespace

EnumMigrationContext::EnumMigrationContext(RuntimeValues::Ref<RuntimeValues::EnumValue> value,
                                           std::shared_ptr<execution::AnnotationExecution> candidate)
    : value_(std::move(value)), candidate_(std::move(candidate)) {
    if (value_->annotations() == nullptr) {
        throw StateMigrationPending(std::string("Retained enum has no source schema"));
    }
    previousRuntime_ = runtimeOf(value_->annotations().get());
    candidateRuntime_ = runtimeOf(candidate_.get());
    // The services are raw pointers obtained from the two runtimes, which the context holds
    // through shared pointers.
    previousServices_ = migrationServices(previousRuntime_.get());
    candidateServices_ = migrationServices(candidateRuntime_.get());
    previous_ = previousServices_ == nullptr ? nullptr : previousServices_->enumDeclaration(value_->definition());
    candidateDeclaration_ =
        candidateServices_ == nullptr ? nullptr : candidateServices_->enumDeclaration(value_->definition());
    // Tested before the candidate, so when both declarations are missing the result is a plain
    // failure and not a pending one. Past these two checks both service pointers are known to be
    // set as well, because a declaration is looked up only through a non-null service; the other
    // methods dereference them without asking again.
    if (previous_ == nullptr) {
        fail("Retained enum source schema is absent");
    }
    if (candidateDeclaration_ == nullptr) {
        throw StateMigrationPending(std::string("Retained enum declaration is absent from the candidate"));
    }
}

// Until a replacement is staged this is the previous type. That is the type
// MigrationPolicy::migrate sees when it looks up the converter annotation, as it asks before the
// converter runs.
core::CoreTypePtr EnumMigrationContext::targetType() const {
    if (!replacement_.isEmpty()) {
        return replacement_.as<RuntimeValues::EnumValue>().type().shared();
    }
    return objectType();
}

void EnumMigrationContext::requireActive() const {
    if (!active_) {
        fail("Migration state is no longer active");
    }
}

std::optional<std::u16string> EnumMigrationContext::variant() const {
    requireActive();
    return value_->variantKey();
}

// The guard comes first so that a closed context fails instead of reporting that the field does
// not exist.
std::optional<MigrationContext::StateField> EnumMigrationContext::sourceField(std::string_view) const {
    requireActive();
    return std::nullopt;
}

std::optional<MigrationContext::StateField> EnumMigrationContext::targetField(std::string_view) const {
    requireActive();
    return std::nullopt;
}

Value EnumMigrationContext::read(const RuntimeValues::FieldKey&, const core::CoreTypePtr&) const {
    fail("An enum migration uses indexed payload reads");
}

void EnumMigrationContext::write(const RuntimeValues::FieldKey&, const core::CoreTypePtr&, const Value&) {
    fail("An enum migration requires a replacement representation");
}

void EnumMigrationContext::remove(const RuntimeValues::FieldKey&) {
    fail("An enum migration requires a replacement representation");
}

// The index must lie within the variant's fields and enumType must be a declared type, as neither
// is checked here. With type arguments [Int, String], a field declared as parameter 1 becomes
// String; a parameter index beyond the arguments maps to null.
core::CoreTypePtr enumPayloadType(const core::CoreEnumVariant& variant, std::size_t index,
                                  const core::DefinitionId& definition, const core::CoreType& enumType,
                                  const StateMigrationServices& services) {
    const auto& arguments = enumType.as<core::CoreType::Declared>().arguments();
    const core::CoreTypePtr absolute =
        core::CoreTypes::absolute(variant.fields()[index].type(), definition, services.resolver());
    return absolute->substitute([&arguments](std::int32_t parameter) -> core::CoreTypePtr {
        const auto at = static_cast<std::size_t>(parameter);
        return at < arguments.size() ? arguments[at] : nullptr;
    });
}

core::CoreTypePtr EnumMigrationContext::payloadType(const core::CoreEnumVariant& variant, std::size_t index,
                                                    const core::CoreType& enumType,
                                                    const StateMigrationServices& services) const {
    return enumPayloadType(variant, index, value_->definition(), enumType, services);
}

// Schema keys are UTF-8 and the value's key is UTF-16, so each key is converted before comparing.
// Finding no match means the value disagrees with the schema it was built under, which is reported
// as a state error and not as a migration failure.
const core::CoreEnumVariant& EnumMigrationContext::previousVariant() const {
    for (const core::CoreEnumVariant& variant : previous_->variants()) {
        if (base::utf8ToUtf16(variant.key()) == value_->variantKey()) {
            return variant;
        }
    }
    throw base::StateError("retained enum variant is absent from its own schema");
}

// Null tells the caller that the candidate has no variant of this key: compatible() answers false,
// replace() fails.
const core::CoreEnumVariant* EnumMigrationContext::candidateVariant(const std::string& key) const {
    for (const core::CoreEnumVariant& variant : candidateDeclaration_->variants()) {
        if (variant.key() == key) {
            return &variant;
        }
    }
    return nullptr;
}

// Looks at the type parameters and the value's own variant, so a change to another variant does
// not force a converter. The field counts are compared before the loop, which lets one index serve
// both variants.
bool EnumMigrationContext::compatible() const {
    const core::CoreEnumVariant& before = previousVariant();
    const core::CoreEnumVariant* after = candidateVariant(before.key());
    if (after == nullptr ||
        core::CoreRuntimeSchema::requiresTypeParameterMigration(previous_->typeParameters(),
                                                                candidateDeclaration_->typeParameters()) ||
        before.fields().size() != after->fields().size()) {
        return false;
    }
    const core::CoreType& type = value_->type().type();
    for (std::size_t index = 0; index < before.fields().size(); ++index) {
        // Both sides take the retained value's type arguments, but each declaration is resolved
        // through the services of its own program.
        if (*payloadType(before, index, type, *previousServices_) !=
            *payloadType(*after, index, type, *candidateServices_)) {
            return false;
        }
    }
    return true;
}

// Call this after compatible() has returned true. The variant key, type and payload are taken
// over, while the enum's name comes from the candidate declaration. Going through replace() puts
// the rebuilt value under the same checks as a converter's.
void EnumMigrationContext::adoptCompatible() {
    replace(RuntimeValues::EnumValue::make(
        value_->definition(), value_->type().shared(),
        base::utf8ToUtf16(candidateDeclaration_->nominalType().name()), value_->variantKey(),
        std::span<const Value>(value_->payload().data(), value_->payload().size()), candidate_));
}

Value EnumMigrationContext::readPayload(std::int32_t index, const core::CoreTypePtr& expected) const {
    requireActive();
    const core::CoreEnumVariant& variant = previousVariant();
    // The negative test must precede the cast, which would turn -1 into a huge index. A variant
    // with two fields accepts 0 and 1.
    if (index < 0 || static_cast<std::size_t>(index) >= variant.fields().size()) {
        fail("Migration source enum payload index is outside its schema: " + indexText(index));
    }
    const core::CoreTypePtr declared =
        payloadType(variant, static_cast<std::size_t>(index), value_->type().type(), *previousServices_);
    // The expected type may be wider than the declared one; the question is put to the previous
    // program's relations, since the declared type belongs to that program.
    if (!previousRuntime_->typeRelations().isAssignable(expected, declared)) {
        fail("Migration source enum payload type does not match: " + indexText(index));
    }
    return value_->field(index);
}

// Staging is the last step, so a rejected value leaves an earlier replacement in place, and a
// later accepted one overwrites it.
void EnumMigrationContext::replace(const Value& value) {
    requireActive();
    if (value.isEmpty() || value.kind() != RuntimeValues::ValueKind::Enum ||
        value.as<RuntimeValues::EnumValue>().definition() != value_->definition()) {
        fail("Migration replacement must be the same nominal enum");
    }
    const auto& candidate = value.as<RuntimeValues::EnumValue>();
    // Compares pointers: the value must have been built under this very execution, not under an
    // equal one.
    if (candidate.annotations() != candidate_) {
        fail("Migration replacement must use the candidate enum schema");
    }
    const core::CoreType& type = candidate.type().type();
    // Payload types are found by using parameter indexes to pick type arguments, so the counts
    // must agree before the loop below.
    if (!type.is<core::CoreType::Declared>() || type.as<core::CoreType::Declared>().arguments().size() !=
                                                    candidateDeclaration_->typeParameters().size()) {
        fail("Migration replacement enum specialization does not match the candidate schema");
    }
    const core::CoreEnumVariant* variant = candidateVariant(base::utf16ToUtf8Lossy(candidate.variantKey()));
    if (variant == nullptr) {
        fail("Migration replacement variant is absent from the candidate schema");
    }
    // Keeps the payload access in the loop within bounds.
    if (variant->fields().size() != candidate.payload().size()) {
        fail("Migration replacement payload count does not match the candidate schema");
    }
    for (std::size_t index = 0; index < variant->fields().size(); ++index) {
        const core::CoreTypePtr declared = payloadType(*variant, index, type, *candidateServices_);
        const Value& element = candidate.payload()[index];
        // A null element is judged by the declared type's nullability alone; any other element by
        // its runtime type, under the candidate's relations.
        const bool fits = element.isNull() ? declared->isNullable()
                                           : candidateRuntime_->typeRelations().isAssignable(
                                                 declared, RuntimeValues::runtimeType(element).shared());
        if (!fits) {
            fail("Migration replacement payload type does not match: " + indexText(static_cast<std::int64_t>(index)));
        }
    }
    replacement_ = RuntimeValues::copy(value);
}

// Catches a converter that returned without calling replace().
void EnumMigrationContext::validate() const {
    requireActive();
    if (replacement_.isEmpty()) {
        fail("Migration has not supplied an enum replacement");
    }
}

}  // namespace vesk::truffle
