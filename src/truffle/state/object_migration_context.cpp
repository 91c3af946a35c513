/*
 * Holds the staged move of one guest object from its previous schema to a target schema. Reads
 * come from a snapshot taken at construction, while writes, replacements and transforms go to the
 * candidate view. Two key lists record which source fields were consumed and which target fields
 * were written; validateCoverage later compares them with both schemas and fails on a gap. The
 * converter's field operations and the coverage check call requireActive first, so they must run
 * before close. The questions about destructive changes compare only schemas, whereas
 * requiresConverter also looks at values, initializers and configuration.
 */
#include "truffle/state/object_migration_context.hpp"

#include <string>

#include "core/relations/type_relations.hpp"
#include "core/schema/runtime_schema.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle {

namespace {

using RuntimeValues::FieldKey;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;
using Context = RuntimeObjectState::MigrationContext;

// Builds the failure without throwing it, so each caller keeps a visible throw at the point where
// it stops.
StateMigrationFailure keyFailure(const char* message, const FieldKey& key) {
    return StateMigrationFailure(message + key.toString());
}

bool isDynamic(const core::CoreType& type) {
    return type.is<core::CoreType::Special>() &&
           type.as<core::CoreType::Special>().specialKind() == core::CoreType::SpecialKind::DYNAMIC;
}

// The field of `name` in `schema`, or nothing; two owners declaring it fail.
std::optional<MigrationContext::StateField> fieldNamed(const RuntimeObjectState::Schema& schema,
                                                       std::string_view name, const char* ambiguous) {
    std::optional<MigrationContext::StateField> found;
    for (const RuntimeObjectState::Schema::Field& field : schema.fields()) {
        if (field.key.name() != name) {
            continue;
        }
        // The scan goes on after the first hit, since fields are keyed by more than their name and
        // a second match has to fail rather than be hidden by the first.
        if (found.has_value()) {
            throw StateMigrationFailure(ambiguous + std::string(name));
        }
        found = MigrationContext::StateField{field.key, field.type};
    }
    return found;
}

// Null both for an empty value and for one that is not a guest object, so callers need a single
// null test.
RuntimeValues::ObjectValue* objectOf(const Value& value) {
    return value.isEmpty() ? nullptr : RuntimeValues::asObject(value);
}

}  // namespace

// previousInfo_ is locked from the member previousView_, so it has to stay declared after it in
// the class. The lock gives null when the previous layout is already gone; the snapshot then holds
// the view's entries alone.
Context::MigrationContext(Value object, std::shared_ptr<RuntimeObjectState> state, AggregateInfoPtr targetInfo,
                          ViewPtr previousView, ViewPtr candidateView)
    : object_(std::move(object)),
      state_(std::move(state)),
      targetInfo_(std::move(targetInfo)),
      previousView_(std::move(previousView)),
      candidateView_(std::move(candidateView)),
      previousInfo_(previousView_->schema()->layout().lock()) {
    snapshot_ = previousView_->entrySet();
    const RuntimeValues::ObjectValue* guest = objectOf(object_);
    if (guest == nullptr || previousInfo_ == nullptr) {
        return;
    }
    // Configured values win over the view's: with a=1 and b=2 in the view and b=5 and c=7
    // configured, the snapshot becomes a=1, b=5, c=7.
    for (auto& [key, value] : guest->configurationFor(previousInfo_)) {
        bool replacedEntry = false;
        for (Entry& entry : snapshot_) {
            if (entry.first == key) {
                entry.second = value;
                replacedEntry = true;
                break;
            }
        }
        if (!replacedEntry) {
            snapshot_.emplace_back(key, std::move(value));
        }
    }
}

core::CoreTypePtr Context::objectType() const { return previousSchema().type(); }

core::CoreTypePtr Context::targetType() const { return candidateSchema().type(); }

// Null when the previous layout had expired at construction; accepts then falls back to comparing
// types directly.
std::shared_ptr<const execution::AnnotationRuntime> Context::sourceAnnotations() const {
    return previousInfo_ == nullptr ? nullptr : previousInfo_->annotations();
}

std::shared_ptr<const execution::AnnotationRuntime> Context::targetAnnotations() const {
    return targetInfo_->annotations();
}

Value Context::readPayload(std::int32_t, const core::CoreTypePtr&) const {
    throw StateMigrationFailure(std::string("Object migration has no enum payload"));
}

void Context::requireActive() const {
    if (!active_) {
        throw StateMigrationFailure(std::string("migration state is no longer active"));
    }
}

std::optional<MigrationContext::StateField> Context::sourceField(std::string_view name) const {
    requireActive();
    return fieldNamed(previousSchema(), name, "migration source field name is ambiguous: ");
}

std::optional<MigrationContext::StateField> Context::targetField(std::string_view name) const {
    requireActive();
    return fieldNamed(candidateSchema(), name, "migration target field name is ambiguous: ");
}

// The receiving type comes first, the supplied type second, in the same order as isAssignable.
// Without annotations there are no type relations to ask, so only an equal type or a dynamic
// receiver passes; a subtype is refused.
bool Context::accepts(const execution::AnnotationRuntime* annotations, const core::CoreTypePtr& requested,
                      const core::CoreTypePtr& declared) {
    if (annotations != nullptr) {
        return annotations->typeRelations().isAssignable(requested, declared);
    }
    return *requested == *declared || isDynamic(*requested);
}

bool Context::contains(const std::vector<FieldKey>& keys, const FieldKey& key) {
    for (const FieldKey& held : keys) {
        if (held == key) {
            return true;
        }
    }
    return false;
}

void Context::add(std::vector<FieldKey>& keys, const FieldKey& key) {
    if (!contains(keys, key)) {
        keys.push_back(key);
    }
}

// The type is checked before the value is looked up, so an undeclared field and a declared one
// without a value fail with different messages. Only the constructor fills the snapshot, so
// writing a key does not replace the entry that a later read of it finds. The caller gets a copy,
// not the snapshot's own value.
Value Context::read(const FieldKey& key, const core::CoreTypePtr& expected) const {
    requireActive();
    const Schema::Field* declared = previousSchema().field(key);
    if (declared == nullptr || !accepts(sourceAnnotations().get(), expected, declared->type)) {
        throw keyFailure("migration source field type does not match: ", key);
    }
    for (const Entry& entry : snapshot_) {
        if (entry.first == key) {
            return RuntimeValues::copy(entry.second);
        }
    }
    throw keyFailure("migration source field is uninitialized: ", key);
}

void Context::write(const FieldKey& key, const core::CoreTypePtr& type, const Value& value) {
    requireActive();
    const Schema::Field* declared = candidateSchema().field(key);
    // The caller must name exactly the type the target schema declares; an assignable but
    // different type is refused. Assignability matters only for the value, below.
    if (declared == nullptr || type == nullptr || *declared->type != *type) {
        throw keyFailure("migration target field descriptor does not match: ", key);
    }
    // A null value is judged by nullability alone, even for a dynamic field. Any other value fits
    // a dynamic field, and for the rest its runtime type must be accepted by the field's type.
    const bool fits = value.isNull() ? type->isNullable()
                                     : isDynamic(*type) ||
                                           accepts(targetAnnotations().get(), type,
                                                   RuntimeValues::runtimeType(value).shared());
    if (!fits) {
        throw keyFailure("migration target field value does not match: ", key);
    }
    static_cast<void>(candidateView_->put(key, RuntimeValues::copy(value)));
    if (RuntimeValues::ObjectValue* guest = objectOf(object_); guest != nullptr) {
        guest->dropConfigured(key, targetInfo_);
    }
    // A written key also covers the source field of the same key. If a field changes its type
    // under one key, writing the new value is enough and no separate remove is needed.
    add(written_, key);
}

// Deletes nothing: it only records that the converter has dealt with the source field, which
// validateCoverage asks for. Fields missing from the target or changed in type qualify. One kept
// with the same type is refused, because its value is carried over.
void Context::remove(const FieldKey& key) {
    requireActive();
    const Schema::Field* previous = previousSchema().field(key);
    if (previous == nullptr) {
        throw keyFailure("migration source field is absent: ", key);
    }
    if (const Schema::Field* retained = candidateSchema().field(key);
        retained != nullptr && *retained->type == *previous->type) {
        throw keyFailure("migration cannot remove a retained target field: ", key);
    }
    add(consumed_, key);
}

// The view is given only a weak reference to the state, so this argument does not keep the state
// alive.
RuntimeObjectState::ViewPtr Context::candidate(SchemaPtr schema, std::vector<CellPtr> cells) const {
    return std::make_shared<ViewMap>(std::weak_ptr<const RuntimeObjectState>(state_), std::move(schema),
                                     std::move(cells));
}

// Takes every target field from another object of the same nominal declaration. The schema is
// built from the replacement's own type, so generic arguments may differ from those of the current
// candidate. Both checks come before the first change, so a refused replacement leaves the
// candidate view and the key lists untouched.
void Context::replace(const Value& value) {
    requireActive();
    const RuntimeValues::ObjectValue* replacement = objectOf(value);
    if (replacement == nullptr || replacement->selectedInfo()->definition() != targetInfo_->definition()) {
        throw StateMigrationFailure(std::string("Object replacement must preserve its nominal declaration"));
    }
    SchemaPtr schema = Schema::of(targetInfo_, replacement->type().shared());
    const Schema& current = candidateSchema();
    std::vector<CellPtr> cells;
    cells.reserve(schema->fields().size());
    for (const Schema::Field& field : schema->fields()) {
        const Schema::Field* held = current.field(field.key);
        const CellPtr* cell = held == nullptr ? nullptr : candidateView_->cell(field.key);
        // A cell is reused only if key and fingerprint both match; other fields start with an
        // absent cell of their own type. A non-null cell implies a non-null held, which makes the
        // dereference valid.
        if (cell != nullptr && *held->fingerprint == *field.fingerprint) {
            cells.push_back(*cell);
        } else {
            cells.push_back(Cell::withOwnType(field.type, CellValue::absent()));
        }
    }
    candidateView_ = candidate(schema, std::move(cells));
    // Cells were pushed in schema order, so one index serves both lists. The new view must be in
    // place first, since the writes go to its cells.
    for (std::size_t index = 0; index < schema->fields().size(); ++index) {
        const FieldKey& key = schema->fields()[index].key;
        RuntimeValues::stateCellWrite(candidateView_->cells()[index],
                                      CellValue::of(RuntimeValues::copy(replacement->rawField(key, targetInfo_))));
        add(written_, key);
    }
    // The replacement answers for the whole object, so every source field counts as consumed and
    // the field check in validateCoverage finds no gap.
    for (const Schema::Field& field : previousSchema().fields()) {
        add(consumed_, field.key);
    }
    replaced_ = true;
}

bool Context::hasExplicitChanges() const noexcept { return replaced_ || !written_.empty() || !consumed_.empty(); }

bool Context::destructive() const {
    const Schema& previous = previousSchema();
    const Schema& next = candidateSchema();
    if (previous.requiresTypePlan(next)) {
        return true;
    }
    // Only previous fields are examined, so an added field is not destructive. Barring a type
    // plan, going from {a} to {a, b} with a unchanged gives false, while {a, b} to {a} gives true
    // because b has no target.
    for (const Schema::Field& field : previous.fields()) {
        const Schema::Field* target = next.field(field.key);
        if (target == nullptr || !core::CoreRuntimeSchema::migratableFieldType(field.type, target->type)) {
            return true;
        }
    }
    return false;
}

bool Context::requiresConverter() const {
    if (destructive()) {
        return true;
    }
    const RuntimeValues::ObjectValue* guest = objectOf(object_);
    for (const RuntimeValues::FieldPlan& plan : targetInfo_->fields()) {
        const FieldKey key = plan.key();
        // A target field needs no converter if the candidate already has its value or an
        // initializer can supply one. Otherwise a configured value on the guest object must fill
        // it; without a guest object there is none, so the answer is true.
        if (candidateView_->containsKey(key) || plan.initializer() != nullptr) {
            continue;
        }
        if (guest == nullptr || !guest->isConfigured(key, targetInfo_)) {
            return true;
        }
    }
    return false;
}

bool Context::shapeChanged() const {
    return !previousSchema().sameFingerprints(candidateSchema()) || previousSchema().requiresTypePlan(candidateSchema());
}

// Stages a value for a field by key, first separating the candidate from a cell it shares with the
// previous view. Without that step the put would address the previous view's cell as well.
void Context::stageTransform(const FieldKey& key, const Value& value) {
    requireActive();
    const std::optional<std::size_t> position = candidateSchema().indexOf(key);
    if (!position.has_value()) {
        throw keyFailure("Transformed field is outside the target schema: ", key);
    }
    const CellPtr& own = candidateView_->cells()[*position];
    // Sharing is tested by pointer identity, not by equal values. Only the cell at this position
    // is replaced, starting from its current value; the other cells stay shared. The reference own
    // points into the old view's cells, so it must not be used once candidateView_ has been
    // reassigned.
    if (const CellPtr* shared = previousView_->cell(key); shared != nullptr && *shared == own) {
        std::vector<CellPtr> cells(candidateView_->cells().begin(), candidateView_->cells().end());
        cells[*position] = Cell::withOwnType(own->type(), RuntimeValues::stateCellView(*own));
        candidateView_ = candidate(candidateView_->schema(), std::move(cells));
    }
    static_cast<void>(candidateView_->put(key, value));
    const Schema::Field* before = previousSchema().field(key);
    // Only a new field or one with a changed fingerprint is recorded as written. A transform that
    // keeps the field's shape therefore does not make hasExplicitChanges true.
    if (before == nullptr || *before->fingerprint != *candidateSchema().fields()[*position].fingerprint) {
        add(written_, key);
    }
}

// Checks in turn that source fields are accounted for, that generic arguments fit their
// parameters, and that target cells hold values. The first gap throws, and nothing is changed.
void Context::validateCoverage() const {
    requireActive();
    const Schema& previous = previousSchema();
    const Schema& next = candidateSchema();
    for (const Schema::Field& field : previous.fields()) {
        const Schema::Field* target = next.field(field.key);
        // A field kept under the same key and type carries over by itself. One that was dropped or
        // changed in type must appear in one of the two key lists.
        if (target != nullptr && *target->type == *field.type) {
            continue;
        }
        if (!contains(consumed_, field.key) && !contains(written_, field.key)) {
            throw keyFailure("migration has not consumed source field: ", field.key);
        }
    }
    if (next.contract() != nullptr && next.type()->is<core::CoreType::Declared>()) {
        const auto& arguments = next.type()->as<core::CoreType::Declared>().arguments();
        const auto& parameters = next.contract()->parameters();
        // Arguments are matched to parameters by position, so the counts must agree before the
        // bounds are checked. A declaration with one parameter and a candidate type with no
        // arguments fails here.
        if (arguments.size() != parameters.size()) {
            throw StateMigrationFailure(
                std::string("Migration must provide the candidate generic arguments through replacement"));
        }
        const std::shared_ptr<const execution::AnnotationRuntime> annotations = targetAnnotations();
        // Bounds need the target's type relations, so without annotations the loop does not run at
        // all.
        for (std::size_t index = 0; index < parameters.size() && annotations != nullptr; ++index) {
            const auto& bound = parameters[index].upperBound();
            if (!bound.has_value()) {
                continue;
            }
            // A bound may mention parameters, so these are first replaced by the actual arguments.
            // If the second parameter is bounded by the first and the arguments are A and B, the
            // bound becomes A and B must be assignable to it.
            const core::CoreTypePtr substituted =
                (*bound)->substitute([&arguments](std::int32_t parameter) -> core::CoreTypePtr {
                    const auto at = static_cast<std::size_t>(parameter);
                    return at < arguments.size() ? arguments[at] : nullptr;
                });
            if (!annotations->typeRelations().isAssignable(substituted, arguments[index])) {
                throw StateMigrationFailure(std::string("Migration candidate generic argument violates its bound"));
            }
        }
    }
    // Runs over the whole target schema, including fields that were carried over or added, and the
    // first cell without a value stops the commit.
    for (std::size_t index = 0; index < next.fields().size(); ++index) {
        if (!RuntimeValues::stateCellView(*candidateView_->cells()[index]).present()) {
            throw keyFailure("migration has not initialized target field: ", next.fields()[index].key);
        }
    }
}

}  // namespace vesk::truffle
