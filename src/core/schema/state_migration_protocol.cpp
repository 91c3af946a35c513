/*
 * Finds the two runtime types through which a program takes part in state migration and checks
 * that they fit together. One pass over the definitions gathers the annotation, its converter type
 * and the state class, failing on a second match for either type. Resolution then distinguishes a
 * program without the annotation, which yields no protocol, from an incomplete or mistyped one,
 * which is an error.
 */
#include "core/schema/state_migration_protocol.hpp"

#include <algorithm>
#include <string_view>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "core/definition.hpp"

namespace vesk::core {
namespace {

[[noreturn]] void fail(const char* message) { throw base::ArgumentError(std::string(message)); }

// Builds a non-null type without type arguments for a definition id. The converter check in
// resolve compares against this exact form.
CoreTypePtr declared(const DefinitionId& id, CoreValueCategory category) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(DefinitionReference::External::make(id)), {},
                                    category, CoreNullability::NON_NULL);
}

// Name, version and package must all match, so a type of the same name declared elsewhere is
// ignored.
bool inRuntimePackage(const CoreNominalTypeKey& key) {
    return key.module().name() == "std" && key.module().version() == 1 && key.packageName() == "std.runtime";
}

// What the walk has found so far.
struct Found {
    std::optional<DefinitionId> annotationId;
    CoreValueCategory annotationCategory = CoreValueCategory::IDENTITY;
    CoreTypePtr converterType;
    std::optional<DefinitionId> stateId;
    CoreValueCategory stateCategory = CoreValueCategory::IDENTITY;
};

void examine(const CoreDefinitionRecord& record, const CoreDefinition::Aggregate& aggregate, Found& found) {
    const CoreNominalTypeKey& key = aggregate.nominalType();
    if (!inRuntimePackage(key)) {
        return;
    }
    // The aggregate kind counts as well as the name: a plain class called StateMigration is passed
    // over without an error.
    if (key.name() == "StateMigration" && aggregate.kind() == CoreAggregateKind::ANNOTATION) {
        if (found.annotationId) {
            fail("Ambiguous state migration annotation");
        }
        const auto& fields = aggregate.fields();
        const auto converter = std::find_if(fields.begin(), fields.end(),
                                            [](const CoreField& field) { return field.name() == "convert"; });
        if (converter == fields.end()) {
            fail("State migration annotation has no converter");
        }
        // Id, category and converter type are set together, so a present annotationId guarantees
        // that converterType was also taken from the field.
        found.annotationId = record.id();
        found.annotationCategory = aggregate.valueCategory();
        found.converterType = converter->type();
    } else if (key.name() == "MigrationState" && aggregate.kind() == CoreAggregateKind::CLASS) {
        if (found.stateId) {
            fail("Ambiguous managed migration state");
        }
        found.stateId = record.id();
        found.stateCategory = aggregate.valueCategory();
    }
}

}  // namespace

std::optional<CoreStateMigrationProtocol> CoreStateMigrationProtocol::resolve(
    const std::vector<CoreDefinitionRecord>& definitions) {
    Found found;
    for (const CoreDefinitionRecord& record : definitions) {
        const CoreDefinition& definition = *record.definition();
        if (definition.kind() == CoreDefinition::Kind::Aggregate) {
            examine(record, definition.as<CoreDefinition::Aggregate>(), found);
        }
    }
    // Absence of the annotation is a normal outcome, even if a state class was found. The reverse
    // case, an annotation without a state class, is the error below.
    if (!found.annotationId) {
        return std::nullopt;
    }
    if (!found.stateId) {
        fail("State migration context is absent");
    }
    // Constructed before the converter is checked because stateType() supplies the parameter type
    // that the check expects.
    CoreStateMigrationProtocol protocol(*found.annotationId, found.annotationCategory, *found.stateId,
                                        found.stateCategory);
    const CoreTypePtr expected = CoreType::Function::make(CoreType::Special::make(CoreType::SpecialKind::VOID),
                                                          {protocol.stateType()}, CoreNullability::NON_NULL);
    // The whole function type is compared by value, so a nullable MigrationState parameter, a
    // second parameter or a result other than void is rejected.
    if (!(*expected == *found.converterType)) {
        fail("State migration converter must be Function<Void(MigrationState)>");
    }
    return protocol;
}

CoreTypePtr CoreStateMigrationProtocol::annotationType() const { return declared(annotationId_, annotationCategory_); }

CoreTypePtr CoreStateMigrationProtocol::stateType() const { return declared(stateTypeId_, stateCategory_); }

std::int32_t CoreStateMigrationProtocol::hashCode() const noexcept {
    std::int32_t hash = annotationId_.hashCode();
    // Categories contribute their numeric enumerator values, so renumbering CoreValueCategory
    // would change this hash.
    hash = base::hashCombine(hash, static_cast<std::int32_t>(annotationCategory_));
    hash = base::hashCombine(hash, stateTypeId_.hashCode());
    return base::hashCombine(hash, static_cast<std::int32_t>(stateCategory_));
}

std::string CoreStateMigrationProtocol::toString() const {
    return base::RecordText("CoreStateMigrationProtocol")
        .field("annotationId", annotationId_)
        .field("annotationCategory", annotationCategory_)
        .field("stateTypeId", stateTypeId_)
        .field("stateCategory", stateCategory_)
        .str();
}

}  // namespace vesk::core
