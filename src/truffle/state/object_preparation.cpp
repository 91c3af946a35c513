/*
 * Brings an object to a requested layout in two steps: a schema change goes through a staged
 * migration context, then the fields that are still absent are filled one by one. ensure picks the
 * transaction, joining the current one or opening its own, and hands over to prepare, which drives
 * migrate and prepareField. They share the transaction's object journal, which keeps the staged
 * contexts and knows which initializers are running. Guest code can run in both steps, so cells
 * are fetched again where it may have run.
 */
#include "truffle/state/object_preparation.hpp"

#include <span>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "core/definition_link.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/migration_policy.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::ObjectPreparation {

namespace {

using RuntimeValues::FieldKey;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;

StateMigrationFailure keyFailure(const char* message, const FieldKey& key) {
    return StateMigrationFailure(message + key.toString());
}

// The object's type under `info`: every build names its definitions anew,
// so when `info` is another version's layout (another annotation runtime
// than the creation layout's) a user type whose definition is not the
// layout's takes the layout's, keeping its arguments. The candidate schema
// then has the version's own type, whose annotations (the converter) that
// version answers for.
core::CoreTypePtr typeUnder(const RuntimeValues::ObjectValue& object, const RuntimeValues::AggregateInfo& info,
                            const core::CoreTypePtr& type) {
    if (info.annotations() == object.creationInfo()->annotations()) {
        return type;
    }
    const std::optional<core::DefinitionId> definition = DeclaredTypes::userDefinition(*type);
    // Types that are not user types, and those already naming the layout's definition, pass
    // through. Beyond this test the type has a user definition, which the Declared access below
    // relies on.
    if (!definition || *definition == info.definition()) {
        return type;
    }
    const auto& declared = type->as<core::CoreType::Declared>();
    // Only the constructor is replaced. The arguments are handed on as they are, so a user type
    // nested in them keeps the definition it had.
    return core::CoreType::Declared::make(
        core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(info.definition())),
        declared.arguments(), declared.category(), declared.nullability());
}

}  // namespace

void prepare(RuntimeStateTransaction& transaction, RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info) {
    prepare(transaction, object, info, typeUnder(object, *info, object.type().shared()));
}

void prepare(RuntimeStateTransaction& transaction, RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info,
             const core::CoreTypePtr& type) {
    RuntimeObjectState& state = *object.state();
    // Taken once, before anything is staged, so both tests below see the same answer.
    const bool matches = state.schemaMatches(info, type);
    // Readers with that layout already have a view of their own.
    if (!matches && state.hasView(info, type)) {
        return;
    }
    if (!matches) {
        RuntimeObjectState::MigrationContext& context = migrate(transaction, object, info, type);
        // Changes already recorded explicitly in the context count as the migration: neither the
        // converter nor the destructive check applies then.
        bool handled = context.hasExplicitChanges();
        if (!handled && context.requiresConverter() && transaction.execution() != nullptr) {
            handled = MigrationPolicy::migrate(context, *transaction.execution());
        }
        // Also reached when the converter was tried and reported false, or when there was no
        // execution to run it in. A change that is not destructive goes on without a converter.
        if (!handled && context.destructive()) {
            throw StateMigrationFailure("Destructive runtime state migration requires a converter for " +
                                        object.creationInfo()->name() + ": " + context.objectType()->toString() +
                                        " -> " + context.targetType()->toString());
        }
        const RuntimeObjectState::SchemaPtr schema = RuntimeObjectState::Schema::of(info, object.type().shared());
        // Configured values are written after the converter has had its turn. A configured key
        // that the new layout has no field for is passed over.
        for (const auto& [key, value] : object.configurationFor(info)) {
            if (const RuntimeObjectState::Schema::Field* field = schema->field(key); field != nullptr) {
                context.write(key, field->type, value);
            }
        }
    }
    // Runs for a matching schema too, because a view with the right layout may still lack fields.
    for (const RuntimeValues::FieldPlan& plan : info->fields()) {
        const RuntimeObjectState::ViewPtr view = object.cells();
        // A field whose initializer is running is left to that outer call. If the initializer of a
        // leads back here, a is skipped and the other fields are still prepared, instead of
        // failing as a cycle.
        if (!RuntimeStateTransaction::ObjectJournal::isInitializing(transaction, *view, plan.key())) {
            prepareField(transaction, object, plan);
        }
    }
}

RuntimeObjectState::MigrationContext& migrate(RuntimeStateTransaction& transaction,
                                              RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info,
                                              const core::CoreTypePtr& type) {
    RuntimeStateTransaction::ObjectJournal& journal = transaction.objectJournalForWrite();
    // The info pointers are compared, so only a context made for this very AggregateInfo object is
    // reused. The type argument takes no part in the test.
    if (const auto* staged = journal.ownMigration(*object.state());
        staged != nullptr && (*staged)->targetInfo() == info) {
        return **staged;
    }
    RuntimeObjectState::MigrationContextPtr context =
        object.state()->prepare(Value(RuntimeValues::Ref<RuntimeValues::ObjectValue>(&object)), info, type);
    // The reference is taken before the pointer is moved into the journal; context must not be
    // used after that.
    RuntimeObjectState::MigrationContext& made = *context;
    journal.stageMigration(std::move(context));
    return made;
}

void prepareField(RuntimeStateTransaction& transaction, RuntimeValues::ObjectValue& object,
                  const RuntimeValues::FieldPlan& plan) {
    const FieldKey key = plan.key();
    const RuntimeObjectState::ViewPtr view = object.cells();
    if (view->containsKey(key)) {
        return;
    }
    const AggregateInfoPtr info = object.selectedInfo();
    // Looked at before the cycle check and the initializer, so a configured field needs neither an
    // initializer nor a running execution.
    for (const auto& [configuredKey, value] : object.configurationFor(info)) {
        if (configuredKey == key) {
            static_cast<void>(view->put(key, value));
            return;
        }
    }
    // Catches a field that is asked for while its own initializer runs: a needs b, b needs a, and
    // the second request for a stops here instead of recursing without end.
    if (RuntimeStateTransaction::ObjectJournal::isInitializing(transaction, *view, key)) {
        throw keyFailure("cyclic runtime field initializer: ", key);
    }
    // Held until the method is left, by return or by throw, so both the initializer call and the
    // put below run under it.
    const RuntimeStateTransaction::ObjectJournal::Initializing running(transaction.objectJournalForWrite(), view, key);
    if (plan.initializer() == nullptr) {
        throw keyFailure("New field requires an explicit initializer or migration: ", key);
    }
    if (transaction.execution() == nullptr) {
        // Guest code needs a run to call into.
        throw keyFailure("New field initializer needs a running execution: ", key);
    }
    // The object comes first, then one type value per type argument in order: an object of a type
    // with arguments A and B gives three call arguments.
    std::vector<Value> arguments{Value(RuntimeValues::Ref<RuntimeValues::ObjectValue>(&object))};
    const core::CoreTypePtr type = object.type().shared();
    if (type->is<core::CoreType::Declared>()) {
        for (const core::CoreTypePtr& argument : type->as<core::CoreType::Declared>().arguments()) {
            arguments.push_back(TypeValues::of(argument));
        }
    }
    const Value result =
        plan.initializer()->target().call(CallArguments{transaction.execution(), arguments, nullptr, nullptr});
    static_cast<void>(object.cells()->put(key, RuntimeValues::copy(result)));
}

void ensure(RuntimeValues::ObjectValue& object, const AggregateInfoPtr& info) {
    // An object that changes layout is a retained value the run reaches: its
    // values are carried to their new types when the update commits. One
    // that only lacks fields (its initializers have yet to run) is not.
    const Value self{RuntimeValues::Ref<RuntimeValues::ObjectValue>(&object)};
    const bool relayout = !RuntimeValues::stateView(*object.state())->schema()->hasLayout(info.get());
    // Length 1 or 0 over the local self, so an object that keeps its layout contributes no root.
    const std::span<const Value> roots(&self, relayout ? 1 : 0);
    // A surrounding transaction is neither committed nor closed here; a failure in prepare passes
    // on to whoever owns it.
    if (RuntimeStateTransaction* transaction = RuntimeStateTransaction::current(); transaction != nullptr) {
        transaction->include(roots);
        prepare(*transaction, object, info);
        return;
    }
    const std::unique_ptr<RuntimeStateTransaction> transaction =
        RuntimeValues::prepareState(roots, RuntimeValueExecution::current());
    try {
        prepare(*transaction, object, info);
        transaction->commit();
    } catch (...) {
        // Closed before the rethrow. The close for the successful path stands outside the try, so
        // a throw from it cannot lead to a second close here.
        transaction->close();
        throw;
    }
    transaction->close();
}

}  // namespace vesk::truffle::ObjectPreparation
