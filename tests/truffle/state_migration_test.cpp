/*
 * Checks how live objects, enum values and the containers around them move from one program
 * revision's layouts to the next, and that a failed move leaves them as they were. Host lambdas
 * stand in for guest initializers and converters, and a small annotation runtime hands the
 * converters to the migration. An object tests typically build is made under an old layout and
 * then read under a new one; that read starts the migration, which runs the initializers and
 * converter and either publishes the new layout or puts the old state back. Further tests drive
 * transactions, enum migration and state updates directly, and the last one runs writers and a
 * migrating thread against one object.
 */
#include "execution/state_migration.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/text.hpp"
#include "core/definition.hpp"
#include "core/fixtures.hpp"
#include "core/relations/type_relations.hpp"
#include "execution/execution_state.hpp"
#include "support/failures.hpp"
#include "truffle/intrinsics/state_intrinsics.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/intrinsics.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/nodes/runtime_value_execution.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/layout_table.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/migration_policy.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/object_preparation.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/state/state_migration_services.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/cycle_collector.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_values.hpp"
#include "value_builders.hpp"

namespace vesk::truffle {
namespace {

using core::CoreNullability;
using core::CoreType;
using core::CoreTypePtr;
using core::testing::builtinType;
using core::testing::integerType;
using core::testing::stringType;
using RuntimeValues::AggregateInfo;
using RuntimeValues::AggregateInfoPtr;
using RuntimeValues::FieldKey;
using RuntimeValues::ObjectValue;
using RuntimeValues::Ref;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;
using testing::integer;
using testing::text;

// The tests pair this with userType() by member number: definitionId(7) is the definition of the
// type userType(7). A layout, its object's type and its converter have to use the same number, or
// the migration would look up one type's converter for another type's object.
core::DefinitionId definitionId(std::int32_t member) {
    return core::DefinitionId::parse(core::testing::groupHex + ":" + std::to_string(member));
}

// Layout tables, enum declarations and field keys are all keyed by definition, so these numbers
// must stay distinct. The tests further down also take 2 for the enum Gone and 8 for the type
// Point.
const core::DefinitionId boxDefinition = definitionId(7);
const core::DefinitionId innerDefinition = definitionId(6);
const core::DefinitionId colorDefinition = definitionId(5);
const core::DefinitionId annotationDefinition = definitionId(4);
const core::DefinitionId stateDefinition = definitionId(3);

// Keys belong to Box unless an owner is given. A field of Inner, Point or the annotation must name
// its own definition: key("v") and key("v", innerDefinition) are different keys, and only the
// second one finds Inner's field.
FieldKey key(const char* name, const core::DefinitionId& owner = boxDefinition) { return FieldKey(owner, name); }

// Makes an identity type that does not admit null. The tests that need value semantics build their
// type by hand, and the case of a null among list elements fails because of the non-null part.
CoreTypePtr userType(std::int32_t member) {
    return CoreType::Declared::make(core::CoreTypeConstructor::User::make(core::testing::external(member)), {},
                                    core::CoreValueCategory::IDENTITY, CoreNullability::NON_NULL);
}
CoreTypePtr longType() { return builtinType("std.core.Long"); }
// A field of this type may hold a reference, which the cycle collector test relies on, whereas an
// integer field cannot.
CoreTypePtr dynamicType() { return CoreType::Special::make(CoreType::SpecialKind::DYNAMIC); }

// A call target whose body is host code: initializers and converters.
class HostTarget final : public CallTarget {
public:
    using Body = std::function<Value(const CallArguments&)>;
    explicit HostTarget(Body body) : body_(std::move(body)) {}
    // Whatever the body throws passes straight through to the caller. This is how a converter in
    // these tests refuses a migration.
    [[nodiscard]] Value call(const CallArguments& arguments) const override { return body_(arguments); }
    [[nodiscard]] std::string toString() const override { return "host"; }

private:
    Body body_;
};

// The context behind the guest migration state a converter receives.
MigrationContext& contextOf(const CallArguments& arguments) {
    // The state arrives as argument 0, an opaque guest value around a policy handle; a handle of
    // another class makes the reference cast throw std::bad_cast. The context is handed out by
    // reference, so a converter should use it during its own call and not keep it: operations on a
    // state kept longer are refused.
    const auto& state = arguments.values[0].as<RuntimeValues::OpaqueValue>();
    return dynamic_cast<const MigrationPolicy::Handle&>(*state.value()).context();
}

// One revision of a program: its annotation runtime answers for converters
// (per target type definition) and enum declarations.
class Revision final : public execution::AnnotationRuntime,
                       public StateMigrationServices,
                       public std::enable_shared_from_this<Revision> {
public:
    using Converter = std::function<void(MigrationContext&)>;

    // A run of the revision: no layout table until one is adopted.
    class Execution final : public RuntimeValues::LayoutsInForce, public AnnotationExecutionSource {
    public:
        // The execution owns a share of its revision, so values that keep an execution of an
        // earlier revision also keep that revision alive.
        explicit Execution(std::shared_ptr<const Revision> revision)
            : LayoutsInForce(nullptr), revision_(std::move(revision)) {}
        [[nodiscard]] std::shared_ptr<const execution::AnnotationRuntime> annotationRuntime() const override {
            return revision_;
        }

    private:
        std::shared_ptr<const Revision> revision_;
    };

    // shared_from_this() needs a Revision that a shared_ptr already owns, as with make_shared in
    // the fixture; on a plain local object it throws std::bad_weak_ptr. Each call makes a separate
    // execution, which lets a test tell values of the earlier revision from those of the current
    // run by their execution pointer.
    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override {
        return std::make_shared<Execution>(shared_from_this());
    }
    // The one relations object answers here and as the definition resolver below, so both views of
    // the revision agree.
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations_; }

    // The annotation definition named here is also the one convert() gives its annotation objects.
    // The two have to change together.
    [[nodiscard]] std::optional<core::CoreStateMigrationProtocol> migrationProtocol() const override {
        return core::CoreStateMigrationProtocol(annotationDefinition, core::CoreValueCategory::IDENTITY,
                                                stateDefinition, core::CoreValueCategory::IDENTITY);
    }
    // The requested annotation type is ignored, since a revision holds only one kind of
    // annotation. Targets are compared by value because the tests call userType() anew for each
    // use. The first match wins, so a second converter registered for the same type would not be
    // reached, and null tells the caller that the type has no converter.
    [[nodiscard]] Value annotation(const CoreTypePtr&, const CoreTypePtr& target,
                                   execution::ExecutionState&) const override {
        for (const auto& [type, object] : annotations_) {
            if (*type == *target) {
                return object;
            }
        }
        return Value::null();
    }
    // Null means that the revision does not declare the enum. The enum test relies on this:
    // definition 2 is declared in `before` but not in `after`, so its values have nowhere to go.
    [[nodiscard]] std::shared_ptr<const core::CoreDefinition::Enum> enumDeclaration(
        const core::DefinitionId& definition) const override {
        const auto found = enums_.find(definition);
        return found == enums_.end() ? nullptr : found->second;
    }
    [[nodiscard]] const core::DefinitionResolver& resolver() const override { return relations_; }

    // Declares `converter` for the type through an annotation object whose
    // "convert" field holds a closure over it.
    void convert(const CoreTypePtr& type, Converter converter) {
        // The body captures `this` as a bare pointer, so the target must not be called once the
        // revision is gone. A shared pointer here would close an ownership ring, because targets_
        // holds the target and the target holds the body.
        auto target = std::make_shared<HostTarget>([this, converter](const CallArguments& arguments) {
            // Stored before the converter runs, so that a converter can fetch its own guest state
            // through lastState() and pass it to the intrinsics. It also stays after the call, for
            // the test that uses a state too late.
            lastState_ = arguments.values[0];
            converter(contextOf(arguments));
            return Value();
        });
        // The revision keeps its own share of the target, so the target lasts as long as the
        // revision does.
        targets_.push_back(target);
        const Value closure = RuntimeValues::ClosureValue::make({.target = target,
                                                                 .sourceDeclaration = std::nullopt,
                                                                 .receiver = Value(),
                                                                 .captures = {},
                                                                 .receiverTypeArguments = {},
                                                                 .reifiedArguments = {},
                                                                 .functionType = dynamicType(),
                                                                 .annotations = nullptr});
        std::vector<RuntimeValues::FieldPlan> plans;
        // The owner of this plan and the owner in the key that stores the closure further down
        // must be the same definition, or the object would hold its closure under a key that the
        // layout does not have.
        plans.emplace_back(RuntimeValues::FieldPlan::Parts{
            .owner = core::DefinitionOccurrenceId(annotationDefinition, 0),
            .name = "convert",
            .index = 0,
            .publicField = true,
            .interceptors = {},
            .type = dynamicType(),
            .initializer = nullptr});
        AggregateInfoPtr info = AggregateInfo::make({.definition = annotationDefinition,
                                                     .name = "StateMigration",
                                                     .fieldCount = 1,
                                                     .fields = std::move(plans),
                                                     .dispatch = {},
                                                     .ancestors = {annotationDefinition},
                                                     .annotations = nullptr});
        // Appended at the end, where annotation() looks last. Replacing a type's converter
        // therefore takes a new Revision, not a second call.
        annotations_.emplace_back(type, ObjectValue::make(info, userType(4), {{key("convert", annotationDefinition),
                                                                               closure}},
                                                          {}));
    }
    // The guest migration state the last converter received.
    [[nodiscard]] const Value& lastState() const noexcept { return lastState_; }
    // A second declaration for the same definition replaces the first. The cast would leave a null
    // entry if make() gave another kind of definition, and enumDeclaration() would then report the
    // enum as undeclared.
    void declareEnum(const core::DefinitionId& definition, std::vector<core::CoreEnumVariant> variants,
                     const char* name) {
        enums_[definition] = std::dynamic_pointer_cast<const core::CoreDefinition::Enum>(
            core::CoreDefinition::Enum::make({.nominalType = core::CoreNominalTypeKey{coordinates::ModuleCoordinate("app", 1),
                                                                                      "app", name,
                                                                                      core::CoreVisibility::PUBLIC,
                                                                                      std::nullopt},
                                              .typeParameters = {},
                                              .variants = std::move(variants)}));
    }

private:
    const core::CoreTypeRelations relations_{{}};
    // Kept in order of registration, because the lookup takes the first entry whose type equals
    // the target.
    std::vector<std::pair<CoreTypePtr, Value>> annotations_;
    std::vector<std::shared_ptr<const HostTarget>> targets_;
    std::map<core::DefinitionId, std::shared_ptr<const core::CoreDefinition::Enum>> enums_;
    // An empty Value until the first converter has been called, then the state of the latest call,
    // whichever type it was for.
    Value lastState_;
};

// Adds nothing to the base class; it is there because creating a run takes a value factory.
class PlainValues final : public execution::GuestValueFactory {};

// A field of a layout: name, type and an optional initializer.
struct FieldSpec {
    const char* name;
    CoreTypePtr type;
    // With null here, a migration that adds the field has no value for it, and fails unless a
    // converter or a configured value supplies one.
    CallTargetHandlePtr initializer = nullptr;
};

// Each call makes a separate layout object, even for equal arguments. The tests compare layouts by
// pointer, so a test has to keep the pointer it got and not call this again to name the same
// layout.
AggregateInfoPtr layout(const core::DefinitionId& definition, const char* name, const std::vector<FieldSpec>& fields,
                        std::shared_ptr<const execution::AnnotationRuntime> annotations) {
    std::vector<RuntimeValues::FieldPlan> plans;
    for (const FieldSpec& field : fields) {
        // The index is the number of plans made so far, so fields are numbered in the order
        // listed: x, y, name become 0, 1, 2.
        plans.emplace_back(RuntimeValues::FieldPlan::Parts{.owner = core::DefinitionOccurrenceId(definition, 0),
                                                           .name = field.name,
                                                           .index = static_cast<std::int32_t>(plans.size()),
                                                           .publicField = true,
                                                           .interceptors = {},
                                                           .type = field.type,
                                                           .initializer = field.initializer});
    }
    // The members of a braced list are evaluated in order, so the count is taken before the plans
    // are moved out. Reading the size after the move would not give the number of fields.
    return AggregateInfo::make({.definition = definition,
                                .name = name,
                                .fieldCount = static_cast<std::int32_t>(plans.size()),
                                .fields = std::move(plans),
                                .dispatch = {},
                                .ancestors = {definition},
                                .annotations = std::move(annotations)});
}

std::string textOf(const Value& value) {
    return base::utf16ToUtf8Lossy(value.as<RuntimeValues::StringValue>().text());
}

// A run over revision 2 of the program; revision 1 built the retained values.
class StateMigrationTest : public ::testing::Test {
protected:
    // The order of these members matters. The run is created from *after, and the scope is entered
    // on *run, so each must be declared after what it uses; destruction goes the other way and
    // leaves the scope before the run is released.
    std::shared_ptr<Revision> before = std::make_shared<Revision>();
    std::shared_ptr<Revision> after = std::make_shared<Revision>();
    std::shared_ptr<execution::ExecutionState> run = execution::ExecutionState::create(
        execution::ExecutionContext::create(), *after, std::make_shared<PlainValues>());
    // Initializers and converters are guest code to the run, so the scope is held for the whole
    // test and not opened around each read.
    RuntimeValueExecution::Scope entered{*run};
    // Keeps the targets made by initializer() alive until the test ends, independent of the
    // layouts and handles that use them.
    std::vector<std::shared_ptr<const HostTarget>> initializers;

    // The body runs before any member is destroyed, so the run is closed while the scope on it is
    // still entered and the revisions still exist.
    ~StateMigrationTest() override { run->close(nullptr); }

    // A bound initializer handle whose body answers `value`.
    CallTargetHandlePtr initializer(std::function<Value(const CallArguments&)> body) {
        auto target = std::make_shared<HostTarget>(std::move(body));
        initializers.push_back(target);
        auto handle = std::make_shared<CallTargetHandle>("initializer");
        handle->bind(target);
        return handle;
    }
};

// ---- object migration through the lazy layout check

struct LayoutChange {
    const char* name;
    std::vector<FieldSpec> fields;
    Revision::Converter converter;  // null: the type has none
    std::string failure;            // empty: the migration succeeds
    std::vector<std::pair<const char*, std::string>> expected;  // field → text of its value after
};

// The suffix keeps the two integer kinds apart: a field retyped to Long shows as "20L", so an
// Integer 20 left in its place would fail the comparison. Any kind other than String and Long is
// read as an Integer.
std::string shown(const Value& value) {
    if (value.kind() == RuntimeValues::ValueKind::String) {
        return textOf(value);
    }
    if (value.kind() == RuntimeValues::ValueKind::Long) {
        return std::to_string(value.asLong()) + "L";
    }
    return std::to_string(value.asInteger());
}

// The migration failure's message, as the tables compare it.
std::string failureOf(const std::function<void()>& action) {
    // Only a StateMigrationFailure is turned into a message here, and "no failure" is the result
    // when nothing was thrown. Tests that expect another exception type catch it themselves.
    return vesk::testing::messageOf<StateMigrationFailure>(action);
}

// Each case starts from a Box with x = 1, y = 2 and name = "box" and changes only the new layout
// and the converter. After a failure the expected values are those of the old layout, so a half
// finished migration would show up in them.
TEST_F(StateMigrationTest, LayoutChangesMigrateLiveObjectsAndRollBackOnFailure) {
    const CallTargetHandlePtr zero = initializer([](const CallArguments&) { return integer(0); });
    const std::vector<LayoutChange> changes{
        {"added field with an initializer, the others shared",
         {{"x", integerType()}, {"y", integerType()}, {"name", stringType()}, {"z", integerType(), zero}},
         nullptr,
         "",
         {{"x", "1"}, {"y", "2"}, {"name", "box"}, {"z", "0"}}},
        {"added field without initializer or converter",
         {{"x", integerType()}, {"y", integerType()}, {"name", stringType()}, {"z", integerType()}},
         nullptr,
         "New field requires an explicit initializer or migration: " + key("z").toString(),
         {{"x", "1"}, {"y", "2"}, {"name", "box"}}},
        {"renamed by transfer and remove",
         {{"x", integerType()}, {"y", integerType()}, {"label", stringType()}},
         [](MigrationContext& context) {
             // The source is read with its old key and type and the target written with its new
             // ones. The write alone does not use up the old field; removing `name` does, as the
             // next case shows by leaving that out.
             context.write(key("label"), stringType(), context.read(key("name"), stringType()));
             context.remove(key("name"));
         },
         "",
         {{"x", "1"}, {"y", "2"}, {"label", "box"}}},
        {"renamed without consuming the old field",
         {{"x", integerType()}, {"y", integerType()}, {"label", stringType()}},
         [](MigrationContext& context) {
             context.write(key("label"), stringType(), context.read(key("name"), stringType()));
         },
         "migration has not consumed source field: FieldKey[owner=" + boxDefinition.toString() + ", name=name]",
         {{"x", "1"}, {"y", "2"}, {"name", "box"}}},
        {"retyped and removed by the converter",
         {{"x", integerType()}, {"y", longType()}},
         [](MigrationContext& context) {
             // The key is the same in both layouts but the type is not, so the read names Integer
             // and the write names Long: 2 * 10 = 20 is shown as "20L". Since `y` still exists in
             // the new layout it needs no remove, unlike `name`.
             context.write(key("y"), longType(), Value::ofLong(context.read(key("y"), integerType()).asInteger() * 10));
             context.remove(key("name"));
         },
         "",
         {{"x", "1"}, {"y", "20L"}}},
        {"removed field without converter",
         {{"x", integerType()}, {"y", integerType()}},
         nullptr,
         "Destructive runtime state migration requires a converter for Box: " + userType(7)->toString() +
                      " -> " + userType(7)->toString(),
         {{"x", "1"}, {"y", "2"}, {"name", "box"}}},
        {"converter that fails after staging",
         {{"x", integerType()}, {"y", longType()}, {"name", stringType()}},
         [](MigrationContext& context) {
             // This staged 9 must never reach the object: the throw comes after it, and the case
             // expects `y` to be 2 still.
             context.write(key("y"), longType(), Value::ofLong(9));
             throw StateMigrationFailure(std::string("converter gave up"));
         },
         "converter gave up",
         {{"x", "1"}, {"y", "2"}, {"name", "box"}}},
    };
    for (const LayoutChange& change : changes) {
        SCOPED_TRACE(change.name);
        // A fresh revision for each case, since its converters are searched in order and the first
        // match is used. With a shared one, the case that must fail for lack of a converter would
        // find the one an earlier case left behind.
        after = std::make_shared<Revision>();
        const AggregateInfoPtr old =
            layout(boxDefinition, "Box", {{"x", integerType()}, {"y", integerType()}, {"name", stringType()}}, before);
        const AggregateInfoPtr next = layout(boxDefinition, "Box", change.fields, after);
        if (change.converter) {
            // The converter is found through the revision that the new layout carries, so it has
            // to be registered before the read below starts the migration.
            after->convert(userType(7), change.converter);
        }
        const Ref<ObjectValue> box =
            ObjectValue::make(old, userType(7), {{key("x"), integer(1)}, {key("y"), integer(2)},
                                                  {key("name"), text("box")}}, {});
        // `x` exists in every new layout of the table, so this read is valid in all cases and any
        // failure comes from the migration.
        const std::string failure = failureOf([&] { static_cast<void>(box->readField(key("x"), next)); });
        EXPECT_EQ(failure, change.failure.empty() ? "no failure" : change.failure);
        // The migration opens its own transaction on this thread. Whether it succeeded or threw,
        // none may be left as the current one, or later writes would be staged in it.
        EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
        // Fields can be checked only under the layout the object ended on: the new one after a
        // success, the old one after a rollback.
        const AggregateInfoPtr seen = change.failure.empty() ? next : old;
        for (const auto& [name, value] : change.expected) {
            EXPECT_EQ(shown(box->rawField(key(name), seen)), value) << name;
        }
        EXPECT_EQ(box->state()->publishedInfo(), seen);
    }
}

// The run's layout table decides which layout field access uses: an object
// made under an earlier version's layout migrates on its first read once the
// run holds the new version's layouts in force.
TEST_F(StateMigrationTest, AnObjectMigratesOnItsFirstReadUnderTheLayoutInForce) {
    const CallTargetHandlePtr zero = initializer([](const CallArguments&) { return integer(0); });
    const AggregateInfoPtr old = layout(boxDefinition, "Box", {{"x", integerType()}}, before);
    const AggregateInfoPtr next = layout(boxDefinition, "Box", {{"x", integerType()}, {"z", integerType(), zero}}, after);
    const AggregateInfoPtr inner = layout(innerDefinition, "Inner", {{"v", integerType()}}, before);
    const Ref<ObjectValue> box = ObjectValue::make(old, userType(7), {{key("x"), integer(1)}}, {});
    const Ref<ObjectValue> kept = ObjectValue::make(inner, userType(6), {{key("v", innerDefinition), integer(5)}}, {});
    EXPECT_EQ(box->info(*run), old);  // no table yet: the creation layout

    // Adopting a table changes only which layout info() answers. The cast is to a reference, so it
    // throws std::bad_cast if the run's annotation execution does not hold layouts in force.
    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
        .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
            after.get(), RuntimeValues::LayoutTable::Layouts{{boxDefinition, next}}));
    EXPECT_EQ(box->info(*run), next);
    EXPECT_EQ(ObjectValue::make(next, userType(7))->info(*run), next);
    EXPECT_EQ(kept->info(*run), inner);  // a type the version lacks keeps its layout
    EXPECT_EQ(box->state()->publishedInfo(), old);  // nothing migrates before an access

    // `z` does not exist in the object yet. The read first migrates the box to the layout in
    // force, which runs the initializer, and then finds 0.
    EXPECT_EQ(box->readField(key("z"), box->info(*run)).asInteger(), 0);
    EXPECT_EQ(box->readField(key("x"), box->info(*run)).asInteger(), 1);
    EXPECT_EQ(box->state()->publishedInfo(), next);
    EXPECT_EQ(box->selectedInfo(), next);
}

// A value object nothing read since new layouts were adopted hashes and
// compares all the same: it is prepared for them first, as a read prepares it.
TEST_F(StateMigrationTest, AValueObjectNotReadSinceAnAdoptionHashesAndCompares) {
    const CallTargetHandlePtr zero = initializer([](const CallArguments&) { return integer(0); });
    const AggregateInfoPtr old = layout(boxDefinition, "Box", {{"x", integerType()}}, before);
    const AggregateInfoPtr next = layout(boxDefinition, "Box", {{"x", integerType()}, {"z", integerType(), zero}}, after);
    // Written out because userType() makes identity types. With value semantics two separate
    // objects that both hold x = 1 have to be equal and hash alike.
    const CoreTypePtr valueType = CoreType::Declared::make(
        core::CoreTypeConstructor::User::make(core::testing::external(7)), {}, core::CoreValueCategory::VALUE,
        CoreNullability::NON_NULL);
    const Ref<ObjectValue> first = ObjectValue::make(old, valueType, {{key("x"), integer(1)}}, {});
    const Ref<ObjectValue> second = ObjectValue::make(old, valueType, {{key("x"), integer(1)}}, {});
    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
        .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
            after.get(), RuntimeValues::LayoutTable::Layouts{{boxDefinition, next}}));
    // No field is read before this, so hashing is the first thing to touch either object. The two
    // layout checks below show that hashing and comparing are enough to migrate both.
    EXPECT_EQ(RuntimeValues::hash(Value(first)), RuntimeValues::hash(Value(second)));
    EXPECT_TRUE(RuntimeValues::equal(Value(first), Value(second)));
    EXPECT_EQ(first->state()->publishedInfo(), next);
    EXPECT_EQ(second->state()->publishedInfo(), next);
}

// An object whose fields can hold no references is exempt from the cycle
// collector; migrating to a layout with a field that may hold one ends the
// exemption, so a cycle through that field is still freed.
TEST_F(StateMigrationTest, AnObjectThatMigratesToAReferenceFieldBecomesACycleCandidate) {
    // The new field starts as null, so the migration itself stores no reference. The cycle is made
    // later, by an explicit write.
    const CallTargetHandlePtr none = initializer([](const CallArguments&) { return Value::null(); });
    const AggregateInfoPtr old = layout(boxDefinition, "Box", {{"x", integerType()}}, before);
    const AggregateInfoPtr next =
        layout(boxDefinition, "Box", {{"x", integerType()}, {"z", dynamicType(), none}}, after);
    RuntimeValues::CycleCollector& collector = RuntimeValues::CycleCollector::process();
    // The collector serves the whole process. Collecting first clears candidates left by earlier
    // tests, so the count of 0 below speaks only of this box.
    static_cast<void>(collector.collect());
    Ref<ObjectValue> box = ObjectValue::make(old, userType(7), {{key("x"), integer(1)}}, {});
    // Makes a second reference and drops it at once. A release that leaves one holder would make
    // an object a candidate, but this one is exempt while its only field is an integer.
    static_cast<void>(Ref<ObjectValue>(box));
    EXPECT_EQ(collector.candidateCount(), 0U) << "released to one holder, yet no candidate";

    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
        .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
            after.get(), RuntimeValues::LayoutTable::Layouts{{boxDefinition, next}}));
    EXPECT_EQ(box->readField(key("x"), box->info(*run)).asInteger(), 1);  // migrates
    ASSERT_EQ(box->state()->publishedInfo(), next);
    box->writeRawField(key("z"), Value(box), next);  // a cycle of one
    // Drops the last outside reference. What remains is the box's hold on itself through `z`,
    // which reference counting cannot free, so the collector has to reclaim exactly one object.
    box = Ref<ObjectValue>();
    EXPECT_EQ(collector.collect().reclaimed, 1U);
}

// A new field takes its initializer (which may read other fields); an absent
// field with a configured value takes that value.
TEST_F(StateMigrationTest, AddedFieldsTakeInitializerOrConfiguredValueAndNestedObjectsMigrateWhenRead) {
    const AggregateInfoPtr innerOld = layout(innerDefinition, "Inner", {{"v", integerType()}}, before);
    const CallTargetHandlePtr fromV = initializer([](const CallArguments& arguments) {
        // The initializer reads another field of the object being prepared.
        const auto& object = arguments.values[0].as<ObjectValue>();
        // The raw read takes the value of `v` already stored, here 5, so that `w` becomes 5 + 100
        // = 105.
        return integer(object.rawField(key("v", innerDefinition)).asInteger() + 100);
    });
    const AggregateInfoPtr innerNew =
        layout(innerDefinition, "Inner", {{"v", integerType()}, {"w", integerType(), fromV}}, after);
    // `c` is declared in both layouts, but the box below is made without a stored value for it and
    // has only the configured 42. The migration therefore has to fill an absent field that is not
    // new.
    const AggregateInfoPtr old =
        layout(boxDefinition, "Box", {{"x", integerType()}, {"inner", userType(6)}, {"c", integerType()}}, before);
    const CallTargetHandlePtr seven = initializer([](const CallArguments&) { return integer(7); });
    const AggregateInfoPtr next = layout(
        boxDefinition, "Box",
        {{"x", integerType()}, {"inner", userType(6)}, {"z", integerType(), seven}, {"c", integerType()}}, after);
    const Ref<ObjectValue> inner = ObjectValue::make(innerOld, userType(6), {{key("v", innerDefinition), integer(5)}}, {});
    // `x` and `inner` have stored values, `c` only a configured one, and `z` neither. In the new
    // layout `z` takes 7 from its initializer and `c` takes 42.
    const Ref<ObjectValue> box =
        ObjectValue::make(old, userType(7), {{key("x"), integer(1)}, {key("inner"), Value(inner)}},
                          RuntimeValues::ConfiguredFields({{key("c"), integer(42)}}));
    EXPECT_EQ(box->readField(key("z"), next).asInteger(), 7);
    EXPECT_EQ(box->readField(key("c"), next).asInteger(), 42);
    EXPECT_EQ(box->readField(key("x"), next).asInteger(), 1);
    // The nested object migrates on its own, when read with its new layout.
    const Value nested = box->readField(key("inner"), next);
    // The nested object has v = 5, so `w` is 105. It is reached through the box, yet its own read
    // under innerNew is what the test uses to check its migration.
    EXPECT_EQ(nested.as<ObjectValue>().readField(key("w", innerDefinition), innerNew).asInteger(), 105);
    EXPECT_EQ(inner->state()->publishedInfo(), innerNew);
}

TEST_F(StateMigrationTest, CyclicInitializersFailAndLeaveTheObjectAsItWas) {
    const AggregateInfoPtr old = layout(boxDefinition, "Box", {{"x", integerType()}}, before);
    // Declared ahead and captured by reference because the initializers read under the very layout
    // that contains them. They run only after the assignment below, so they see the finished
    // layout.
    AggregateInfoPtr next;
    const CallTargetHandlePtr readsB = initializer([&next](const CallArguments& arguments) {
        return arguments.values[0].as<ObjectValue>().readField(key("b"), next);
    });
    const CallTargetHandlePtr readsA = initializer([&next](const CallArguments& arguments) {
        return arguments.values[0].as<ObjectValue>().readField(key("a"), next);
    });
    // Preparing `a` reads `b`, whose initializer reads `a` again while it still has no value. The
    // failure therefore names `a`, and recursion does not go on.
    next = layout(boxDefinition, "Box", {{"x", integerType()}, {"a", integerType(), readsB}, {"b", integerType(), readsA}},
                  after);
    const Ref<ObjectValue> box = ObjectValue::make(old, userType(7), {{key("x"), integer(1)}}, {});
    try {
        static_cast<void>(box->readField(key("x"), next));
        ADD_FAILURE() << "no failure";
    } catch (const base::ArgumentError& failure) {
        // An absent field is reported as an ArgumentError and not as a migration failure, so
        // failureOf() would not catch it here.
        EXPECT_EQ(failure.message().value_or(""), "object field is absent: " + key("a").toString());
    }
    EXPECT_EQ(box->state()->publishedInfo(), old);
    EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
}

TEST_F(StateMigrationTest, FailedConverterRollsBackObjectsCollectionsAndEnumFields) {
    const CoreTypePtr color = userType(5);
    // Two variants of one enum, so that the check after the rollback can tell the original Red
    // from the Blue that the converter stored.
    const Value red = RuntimeValues::EnumValue::make(colorDefinition, color, u"Color", u"Red", {}, nullptr);
    const Value blue = RuntimeValues::EnumValue::make(colorDefinition, color, u"Color", u"Blue", {}, nullptr);
    const Value log = testing::list({integer(1)});
    const Ref<ObjectValue> other = ObjectValue::make(
        layout(innerDefinition, "Inner", {{"v", integerType()}}, before), userType(6), {{key("v", innerDefinition),
                                                                                          integer(5)}}, {});
    const AggregateInfoPtr old =
        layout(boxDefinition, "Box", {{"x", integerType()}, {"paint", color}}, before);
    const AggregateInfoPtr next = layout(boxDefinition, "Box", {{"x", longType()}, {"paint", color}}, after);
    const Ref<ObjectValue> box = ObjectValue::make(old, userType(7), {{key("x"), integer(1)}, {key("paint"), red}}, {});
    // The lambda captures the test's locals by reference and runs only inside the read below,
    // while they are all alive. It changes a list, another object and the migrating box itself
    // before it throws.
    after->convert(userType(7), [&](MigrationContext& context) {
        // Everything the converter touches is journaled in the transaction.
        log.as<RuntimeValues::ListValue>().list().add(integer(2));
        other->writeRawField(key("v", innerDefinition), integer(6));
        box->writeRawField(key("paint"), blue);
        context.write(key("x"), longType(), Value::ofLong(1));
        throw StateMigrationFailure(std::string("no"));
    });
    // Once the failure has come out, everything has to be back: the list at one element, the other
    // object's `v` at 5 and the box on its old layout with its old paint.
    EXPECT_EQ(failureOf([&] { static_cast<void>(box->readField(key("x"), next)); }), "no");
    EXPECT_EQ(log.as<RuntimeValues::ListValue>().list().size(), 1U);
    EXPECT_EQ(other->rawField(key("v", innerDefinition)).asInteger(), 5);
    EXPECT_TRUE(RuntimeValues::equal(box->rawField(key("paint"), old), red));
    EXPECT_EQ(box->state()->publishedInfo(), old);
    // The program goes on with the old state.
    box->writeRawField(key("x"), integer(3), old);
    EXPECT_EQ(box->readField(key("x"), old).asInteger(), 3);
}

// Calls a state intrinsic the way guest code would, but with a registry built for this call that
// holds only the state intrinsics. The result of find() is used unchecked, so `id` must be one of
// those. `type` is the type a READ asks for; the other calls leave it null.
Value callIntrinsic(execution::ExecutionState& run, abi::IntrinsicId id, std::vector<Value> arguments,
                    const CoreTypePtr& type = nullptr) {
    IntrinsicRegistry registry;
    registerStateIntrinsics(registry);
    const Value receiver;
    return registry.find(id)->execute(IntrinsicCall{.receiver = receiver,
                                                    .arguments = arguments,
                                                    .type = type.get(),
                                                    .context = &run.context(),
                                                    .location = nullptr,
                                                    .annotations = &run.annotationExecution(),
                                                    .state = &run});
}

TEST_F(StateMigrationTest, MigrationIntrinsicsDriveTheConverterAndRefuseAKeptState) {
    const AggregateInfoPtr old =
        layout(boxDefinition, "Box", {{"x", integerType()}, {"name", stringType()}}, before);
    // `x` changes its type and `name` gives way to `label`, so the converter has to handle both
    // before the migration can succeed.
    const AggregateInfoPtr next =
        layout(boxDefinition, "Box", {{"x", longType()}, {"label", stringType()}}, after);
    std::vector<std::string> seen;
    after->convert(userType(7), [&](MigrationContext& context) {
        // The guest side of the same migration that `context` gives to host code. The converter
        // uses both: the intrinsics act on this value, and the last write goes through the
        // context.
        const Value state = after->lastState();
        using abi::IntrinsicId;
        const auto name = [](const char* field) { return text(field); };
        // The question is about the source object, which has `name` but no `label`, so the answer
        // is no although the new layout declares `label`.
        seen.push_back(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_CONTAINS, {state, name("label")}).asBoolean()
                           ? "label"
                           : "no label");
        // `x` is an Integer in the source, and asking for it as a String is refused. Catching the
        // failure inside the converter leaves the migration usable, and the steps after it still
        // succeed.
        seen.push_back(failureOf([&] {
            static_cast<void>(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_READ, {state, name("x")}, stringType()));
        }));
        // Both names are unknown here, and the expected message names "gone": the source is
        // checked before the target. The call after it has a valid source, so that the target's
        // own message appears.
        seen.push_back(failureOf([&] {
            static_cast<void>(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_COPY, {state, name("gone"), name("nope")}));
        }));
        seen.push_back(failureOf([&] {
            static_cast<void>(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_COPY, {state, name("name"), name("nope")}));
        }));
        // Copy puts "n" under `label` and leaves the source field as it is. The remove after it
        // marks `name` as used up.
        static_cast<void>(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_COPY, {state, name("name"), name("label")}));
        static_cast<void>(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_REMOVE, {state, name("name")}));
        // A state made for an object has no enum variant, so this gives null; for an enum it would
        // name the source variant.
        seen.push_back(callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_VARIANT, {state}).isNull() ? "object"
                                                                                                    : "variant");
        const Value x = callIntrinsic(*run, IntrinsicId::STATE_MIGRATION_READ, {state, name("x")}, integerType());
        context.write(key("x"), longType(), Value::ofLong(x.asInteger()));
    });
    const Ref<ObjectValue> box =
        ObjectValue::make(old, userType(7), {{key("x"), integer(3)}, {key("name"), text("n")}}, {});
    EXPECT_EQ(box->readField(key("x"), next).asLong(), 3);
    EXPECT_EQ(textOf(box->readField(key("label"), next)), "n");
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "no label",
                        "migration source field type does not match: " + key("x").toString(),
                        "Migration source field is absent: gone",
                        "Migration target field is absent: nope",
                        "object",
                    }));
    // A state kept past its converter refuses every operation.
    EXPECT_EQ(failureOf([&] {
                  static_cast<void>(
                      callIntrinsic(*run, abi::IntrinsicId::STATE_MIGRATION_CONTAINS, {after->lastState(), text("x")}));
              }),
              "Migration state is no longer active");
    // An ordinary integer in place of a migration state gets a message of its own, different from
    // the one for a state used too late.
    EXPECT_EQ(failureOf([&] {
                  static_cast<void>(callIntrinsic(*run, abi::IntrinsicId::STATE_MIGRATION_VARIANT, {integer(1)}));
              }),
              "Migration operation requires an active migration state");
}

TEST_F(StateMigrationTest, LiveUpdateIntrinsicsAreUnavailable) {
    using abi::IntrinsicId;
    // Called with no arguments, so the refusal does not depend on what is passed. It is a guest
    // exception and not a migration failure, hence the catch instead of failureOf().
    for (const IntrinsicId id : {IntrinsicId::RUNTIME_STATUS, IntrinsicId::RUNTIME_LATEST, IntrinsicId::RUNTIME_PUBLISH,
                                 IntrinsicId::RUNTIME_PREVIEW, IntrinsicId::RUNTIME_PREVIEW_BATCH,
                                 IntrinsicId::RUNTIME_BEGIN, IntrinsicId::RUNTIME_COMMIT, IntrinsicId::RUNTIME_CLOSE,
                                 IntrinsicId::RUNTIME_ON_UPDATE}) {
        try {
            static_cast<void>(callIntrinsic(*run, id, {}));
            ADD_FAILURE() << "no failure";
        } catch (const VeskGuestException& failure) {
            EXPECT_EQ(failure.message().value_or(""), "Source runtime updates are unavailable in this execution");
        }
    }
}

// ---- the transaction

TEST_F(StateMigrationTest, NestedTransactionsApplyOnlyWhatTheWholeChainCommits) {
    struct Case {
        const char* name;
        bool childCommits;
        bool parentCommits;
        std::int32_t expected;
        std::vector<std::string> actions;
    };
    // With both committed, x ends at 2. If only the child rolls back, x falls back to the parent's
    // staged 1 and the child's action is dropped. If the parent rolls back, x is 0 and nothing
    // runs, although the child had committed.
    const std::vector<Case> cases{
        {"both commit", true, true, 2, {"parent", "child", "parent after child"}},
        {"child rolls back", false, true, 1, {"parent", "parent after child"}},
        {"parent rolls back", true, false, 0, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const AggregateInfoPtr info = layout(boxDefinition, "Box", {{"x", integerType()}}, nullptr);
        const Ref<ObjectValue> box = ObjectValue::make(info, userType(7), {{key("x"), integer(0)}}, {});
        const Value list = testing::list({});
        std::vector<std::string> ran;
        {
            // Opening makes this the current transaction of the thread, and field writes, list
            // changes and actions after commit go to the innermost one. The child below has to be
            // closed before its parent.
            auto parent = RuntimeStateTransaction::open();
            box->writeRawField(key("x"), integer(1));
            RuntimeValues::afterStateCommit([&ran] { ran.emplace_back("parent"); });
            {
                auto child = RuntimeStateTransaction::open();
                EXPECT_EQ(box->rawField(key("x")).asInteger(), 1);  // the parent's staged value
                box->writeRawField(key("x"), integer(2));
                list.as<RuntimeValues::ListValue>().list().add(integer(2));
                RuntimeValues::afterStateCommit([&ran] { ran.emplace_back("child"); });
                if (test.childCommits) {
                    // The child's commit only hands its changes to the parent. Without this call,
                    // close() drops them.
                    child->commit();
                }
                child->close();
            }
            // The child is closed by now, so this belongs to the parent again. It runs after the
            // child's action, which shows that actions taken over from a child keep their place in
            // the order.
            RuntimeValues::afterStateCommit([&ran] { ran.emplace_back("parent after child"); });
            // The child may have committed and closed already, but its action still waits for the
            // outermost transaction.
            EXPECT_EQ(ran, std::vector<std::string>{});
            if (test.parentCommits) {
                parent->commit();
            }
            parent->close();
        }
        EXPECT_EQ(box->rawField(key("x")).asInteger(), test.expected);
        EXPECT_EQ(list.as<RuntimeValues::ListValue>().list().size(), test.childCommits && test.parentCommits ? 1U : 0U);
        EXPECT_EQ(ran, test.actions);
    }
}

TEST(StateTransaction, OneFailingAfterCommitActionDoesNotDropTheOthers) {
    std::vector<int> ran;
    auto transaction = RuntimeStateTransaction::open();
    RuntimeValues::afterStateCommit([&ran] {
        ran.push_back(1);
        throw StateMigrationFailure(std::string("first"));
    });
    RuntimeValues::afterStateCommit([&ran] {
        ran.push_back(2);
        throw StateMigrationFailure(std::string("second"));
    });
    RuntimeValues::afterStateCommit([&ran] { ran.push_back(3); });
    // Outside the try block because the actions run in close(): an exception from commit() would
    // fail the test.
    transaction->commit();
    try {
        // All three actions run in the order they were given. The first failure is the one thrown,
        // and the second is attached to it as suppressed, so neither is lost and the third action
        // still runs.
        transaction->close();
        ADD_FAILURE() << "no failure";
    } catch (const StateMigrationFailure& failure) {
        EXPECT_EQ(failure.message().value_or(""), "first");
        // Stops the test if the count is wrong, since the next step reads the first entry.
        ASSERT_EQ(failure.suppressed().size(), 1U);
        try {
            // The suppressed failure is stored as an exception pointer; rethrowing it is the way
            // to get at its type and message.
            std::rethrow_exception(failure.suppressed()[0]);
        } catch (const StateMigrationFailure& suppressed) {
            EXPECT_EQ(suppressed.message().value_or(""), "second");
        }
    }
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
}

TEST(MirroredFieldWrite, AFailingMirrorLeavesTheGuestFieldUnchanged) {
    struct Case {
        const char* name;
        bool inTransaction;
        bool mirrorFails;
        std::int32_t expected;
    };
    // Two ways of writing, each with a mirror that works and one that throws. A working mirror
    // leaves the field at 2, a failing one leaves it at the original 1, with or without a
    // transaction.
    for (const Case& test : {Case{"direct, mirrored", false, false, 2}, Case{"direct, mirror fails", false, true, 1},
                             Case{"transaction, mirrored", true, false, 2},
                             Case{"transaction, mirror fails", true, true, 1}}) {
        SCOPED_TRACE(test.name);
        const AggregateInfoPtr info = layout(boxDefinition, "Box", {{"x", integerType()}}, nullptr);
        const Ref<ObjectValue> box = ObjectValue::make(info, userType(7), {{key("x"), integer(1)}}, {});
        std::vector<std::int32_t> mirrored;
        const auto mirror = [&](const Value& value) {
            // The throw comes before the value is recorded, so after a refusal both the guest
            // field and the list of mirrored values must show that nothing happened.
            if (test.mirrorFails) {
                throw StateMigrationFailure(std::string("host refused"));
            }
            mirrored.push_back(value.asInteger());
        };
        const std::string failure = failureOf([&] {
            if (!test.inTransaction) {
                // Without an open transaction the mirror runs during this call and its failure
                // reaches the caller directly. Inside one, the mirror waits for the transaction to
                // finish, and the failure comes out of commit or close.
                box->writeMirroredField(key("x"), integer(2), info, 0, mirror);
                return;
            }
            auto transaction = RuntimeStateTransaction::open();
            box->writeMirroredField(key("x"), integer(2), info, 0, mirror);
            EXPECT_TRUE(mirrored.empty());  // not before the commit
            transaction->commit();
            transaction->close();
        });
        EXPECT_EQ(failure, test.mirrorFails ? "host refused" : "no failure");
        EXPECT_EQ(box->rawField(key("x"), info).asInteger(), test.expected);
        // Exactly one entry is expected on success, so a mirror that was run twice for one write
        // would fail here too.
        EXPECT_EQ(mirrored, test.mirrorFails ? std::vector<std::int32_t>{} : std::vector<std::int32_t>{2});
    }
}

TEST_F(StateMigrationTest, MigratingFollowsTheInnermostTransactionOfTheRun) {
    EXPECT_FALSE(RuntimeValues::migrating(run->callbacks()));
    {
        // An ordinary transaction is not a migration. Only the one that prepareState opens inside
        // it, here with no roots at all, turns the answer to true.
        auto plain = RuntimeStateTransaction::open();
        EXPECT_FALSE(RuntimeValues::migrating(run->callbacks()));
        auto update = RuntimeValues::prepareState({}, run.get());
        EXPECT_TRUE(RuntimeValues::migrating(run->callbacks()));
        EXPECT_TRUE(execution::StateMigrationMark::activeFor(run->callbacks()));
        // Closing the inner update ends the migration although `plain` is still open. The inner
        // one has to be closed first.
        update->close();
        EXPECT_FALSE(execution::StateMigrationMark::activeFor(run->callbacks()));
        plain->close();
    }
}

// ---- enum values

core::CoreEnumVariant variant(const char* name, std::vector<CoreTypePtr> payload = {}) {
    // Payload fields are named p0, p1 and so on, with matching ordinals, both taken from the
    // number of fields made so far. The parameter is taken by value because its types are moved
    // out.
    std::vector<core::CoreField> fields;
    for (CoreTypePtr& type : payload) {
        fields.push_back(core::CoreField(
            {.name = "p" + std::to_string(fields.size()), .ordinal = static_cast<std::int32_t>(fields.size()),
             .type = std::move(type)}));
    }
    return core::CoreEnumVariant({.key = name, .fields = std::move(fields)});
}

TEST_F(StateMigrationTest, EnumValuesCarryOverOrMigrateThroughTheConverter) {
    // The definition stays the same while revision 2 renames the enum to Colour and widens the
    // payload of Rgb from Integer to Long. An enum is recognised by its definition, so Red can be
    // carried over and only Rgb needs help.
    before->declareEnum(colorDefinition, {variant("Red"), variant("Rgb", {integerType()})}, "Color");
    before->declareEnum(definitionId(2), {variant("A")}, "Gone");
    after->declareEnum(colorDefinition, {variant("Red"), variant("Rgb", {longType()})}, "Colour");
    // Values made with this execution count as belonging to the earlier revision, since it is a
    // different one from the run's own.
    const auto previous = before->newExecution();
    const CoreTypePtr color = userType(5);
    const Value red = RuntimeValues::EnumValue::make(colorDefinition, color, u"Color", u"Red", {}, previous);
    const std::vector<Value> payload{integer(7)};
    const Value rgb = RuntimeValues::EnumValue::make(colorDefinition, color, u"Color", u"Rgb", payload, previous);
    auto transaction = RuntimeStateTransaction::open(run.get());

    // Unchanged variant: carried over, its name following the candidate.
    const Value carried = MigrationPolicy::migrateValue(red, *run);
    EXPECT_TRUE(carried.as<RuntimeValues::EnumValue>().enumName() == u"Colour");
    EXPECT_EQ(carried.as<RuntimeValues::EnumValue>().annotations(), run->annotationExecutionPointer());
    // A value that already belongs to the current execution comes back as the same reference, so
    // migrating twice changes nothing.
    EXPECT_TRUE(MigrationPolicy::migrateValue(carried, *run).sameReference(carried));

    // A changed payload type needs the converter.
    EXPECT_EQ(failureOf([&] { static_cast<void>(MigrationPolicy::migrateValue(rgb, *run)); }),
              "Retained enum requires an explicit state converter: " +
                  base::utf16ToUtf8Lossy(RuntimeText::textOf(rgb)));
    const auto current = run->annotationExecutionPointer();
    // The first run of the converter offers another enum and then nothing.
    const Value other = RuntimeValues::EnumValue::make(definitionId(2), color, u"Gone", u"A", {}, current);
    // The converter reads this flag by reference, so one registration serves two runs. A second
    // registration for the same type would not be found.
    bool supplyNothing = true;
    // Registered only now, because the check above needs Rgb to fail for want of a converter.
    after->convert(color, [&](MigrationContext& context) {
        if (supplyNothing) {
            // `other` has definition 2 and the value being migrated has definition 5, so it is
            // refused even though it belongs to the current execution. The converter then returns
            // without a replacement, which is a failure of its own.
            EXPECT_EQ(failureOf([&] { context.replace(other); }), "Migration replacement must be the same nominal enum");
            return;
        }
        EXPECT_TRUE(context.variant() == std::u16string(u"Rgb"));
        // Rgb has a single payload value at index 0, so index 1 is the first one outside.
        EXPECT_EQ(failureOf([&] { static_cast<void>(context.readPayload(1, integerType())); }),
                  "Migration source enum payload index is outside its schema: 1");
        // The old value cannot stand in for itself: it has the right definition but belongs to the
        // earlier execution, with an Integer payload.
        EXPECT_EQ(failureOf([&] { context.replace(rgb); }), "Migration replacement must use the candidate enum schema");
        // The Integer 7 is read with its old type and wrapped as a Long, which is what the new Rgb
        // declares.
        const std::vector<Value> wide{Value::ofLong(context.readPayload(0, integerType()).asInteger())};
        context.replace(RuntimeValues::EnumValue::make(colorDefinition, color, u"Colour", u"Rgb", wide, current));
    });
    EXPECT_EQ(failureOf([&] { static_cast<void>(MigrationPolicy::migrateValue(rgb, *run)); }),
              "Migration has not supplied an enum replacement");
    supplyNothing = false;
    const Value migrated = MigrationPolicy::migrateValue(rgb, *run);
    EXPECT_EQ(migrated.as<RuntimeValues::EnumValue>().payload()[0].asLong(), 7);

    // An enum the candidate lacks is pending, not impossible.
    const Value stranger = RuntimeValues::EnumValue::make(definitionId(2), color, u"Gone", u"A", {}, previous);
    try {
        static_cast<void>(MigrationPolicy::migrateValue(stranger, *run));
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeValues::StateMigrationPending&) {
    }
    transaction->close();
}

// ---- the retained values of a migrating object, transformed at commit

// Box and Inner each gain a field in revision 2, whose layouts the run holds
// in force; a box read under its new layout carries the values it holds to
// their types, migrating the objects among them at once.
class RetainedRootsTest : public StateMigrationTest {
protected:
    // These members are initialised after the base class, so `after` and initializer() are ready
    // for use.
    const CallTargetHandlePtr zero = initializer([](const CallArguments&) { return integer(0); });
    const CallTargetHandlePtr fromV = initializer([](const CallArguments& arguments) {
        return integer(arguments.values[0].as<ObjectValue>().rawField(key("v", innerDefinition)).asInteger() + 100);
    });
    const AggregateInfoPtr innerOld = layout(innerDefinition, "Inner", {{"v", integerType()}}, before);
    const AggregateInfoPtr innerNew =
        layout(innerDefinition, "Inner", {{"v", integerType()}, {"w", integerType(), fromV}}, after);

    // Box's layouts around one held value of type `held`; revision 2's in force.
    std::pair<AggregateInfoPtr, AggregateInfoPtr> boxLayouts(const CoreTypePtr& held) {
        const AggregateInfoPtr old = layout(boxDefinition, "Box", {{"x", integerType()}, {"held", held}}, before);
        const AggregateInfoPtr next =
            layout(boxDefinition, "Box", {{"x", integerType()}, {"held", held}, {"z", integerType(), zero}}, after);
        // Each adoption replaces the table of the one before, so a test may call this once per
        // case. It must come before the read, because nested objects find their new layout through
        // the table in force and not through the box.
        dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
            .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
                after.get(), RuntimeValues::LayoutTable::Layouts{{boxDefinition, next}, {innerDefinition, innerNew}}));
        return {old, next};
    }
    Ref<ObjectValue> inner(std::int32_t v) {
        return ObjectValue::make(innerOld, userType(6), {{key("v", innerDefinition), integer(v)}}, {});
    }
    // Whether `object` is an Inner on revision 2's layout with w = v + 100.
    void expectMigrated(const Value& object) {
        // An ASSERT leaves only this helper and not the test that called it; it keeps the cast
        // below from being tried on another kind of value.
        ASSERT_EQ(object.kind(), RuntimeValues::ValueKind::Object);
        const auto& migrated = object.as<ObjectValue>();
        EXPECT_EQ(migrated.state()->publishedInfo(), innerNew);
        EXPECT_EQ(migrated.rawField(key("w", innerDefinition), innerNew).asInteger(),
                  migrated.rawField(key("v", innerDefinition), innerNew).asInteger() + 100);
    }
};

CoreTypePtr container(const char* id, std::vector<CoreTypePtr> arguments) {
    return builtinType(id, CoreNullability::NON_NULL, std::move(arguments));
}
// The list's runtime type is built from the same element type as the field that holds it, so a
// migration can see from the type that its elements are objects.
Value listOf(const CoreTypePtr& element, std::vector<Value> elements) {
    return RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(container("std.core.List", {element})),
                                          std::move(elements));
}

TEST_F(RetainedRootsTest, HeldValuesTakeTheirNewTypesWhenTheirObjectMigrates) {
    const CoreTypePtr color = userType(5);
    // Both revisions declare the same variants, so the enum values need no converter. An Inner
    // inside a payload still has to move to its new layout.
    for (const auto& revision : {before, after}) {
        revision->declareEnum(colorDefinition, {variant("Red"), variant("Boxed", {userType(6)})}, "Color");
    }
    const auto previous = before->newExecution();
    // One object placed twice in a list. After the migration both places must still hold the same
    // reference, so it may not be turned into two.
    const Value shared = inner(2);
    struct Case {
        const char* name;
        CoreTypePtr type;
        // A function and not a value, because it is called twice in each case: once for the box's
        // first value, and once at the end for a fresh value to put in its place.
        std::function<Value()> held;
        std::function<void(const Value&)> check;  // the held value after the migration
        std::string failure;                       // empty: the migration succeeds
    };
    const std::vector<Case> cases{
        {"an object", userType(6), [&] { return Value(inner(1)); }, [&](const Value& held) { expectMigrated(held); },
         ""},
        {"a list of objects, one of them twice",
         container("std.core.List", {userType(6)}),
         [&] { return listOf(userType(6), {Value(inner(1)), shared, shared}); },
         [&](const Value& held) {
             const auto& elements = held.as<RuntimeValues::ListValue>().list().elements();
             ASSERT_EQ(elements.size(), 3U);
             expectMigrated(elements[0]);
             expectMigrated(elements[1]);
             EXPECT_TRUE(elements[1].sameReference(elements[2]));
         },
         ""},
        {"a map of objects",
         container("std.core.Map", {stringType(), userType(6)}),
         [&] {
             // The map's runtime type names both key and value types, and the objects to migrate
             // are its values.
             auto map = RuntimeValues::MapValue::make(
                 RuntimeValues::RuntimeType::of(container("std.core.Map", {stringType(), userType(6)})));
             RuntimeValues::mapPut(*map, text("a"), Value(inner(1)));
             return Value(map);
         },
         [&](const Value& held) { expectMigrated(RuntimeValues::mapGet(held.as<RuntimeValues::MapValue>(), text("a"))); },
         ""},
        {"an enum value of the earlier revision",
         color,
         [&] { return Value(RuntimeValues::EnumValue::make(colorDefinition, color, u"Color", u"Red", {}, previous)); },
         [&](const Value& held) {
             EXPECT_EQ(held.as<RuntimeValues::EnumValue>().annotations(), run->annotationExecutionPointer());
         },
         ""},
        {"an object in an enum payload in a pair",
         container("std.core.Pair", {integerType(), color}),
         [&] {
             // The object lies three levels down: the pair's second value is an enum, and its
             // payload holds the Inner.
             const std::vector<Value> payload{Value(inner(1))};
             return Value(RuntimeValues::PairValue::make(
                 RuntimeValues::RuntimeType::of(container("std.core.Pair", {integerType(), color})), integer(3),
                 RuntimeValues::EnumValue::make(colorDefinition, color, u"Color", u"Boxed", payload, previous)));
         },
         [&](const Value& held) {
             expectMigrated(held.as<RuntimeValues::PairValue>().second().as<RuntimeValues::EnumValue>().payload()[0]);
         },
         ""},
        {"the box itself, through a list",
         container("std.core.List", {userType(7)}),
         [&] { return listOf(userType(7), {}); },
         [&](const Value& held) { EXPECT_EQ(held.as<RuntimeValues::ListValue>().list().size(), 1U); },
         ""},
        {"a null among objects that cannot be null",
         container("std.core.List", {userType(6)}),
         [&] { return listOf(userType(6), {Value(inner(1)), Value::null()}); },
         nullptr,
         "State update cannot bind retained value to target type: " + userType(6)->toString()},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        const auto [old, next] = boxLayouts(each.type);
        const Value held = each.held();
        const Ref<ObjectValue> box = ObjectValue::make(old, userType(7), {{key("x"), integer(1)}, {key("held"), held}}, {});
        // The box must exist before it can be put in its own list. The case is picked by its name,
        // so changing the name in the table means changing it here too. The walk over held values
        // has to end although it comes back to the box it started from.
        if (std::string(each.name) == "the box itself, through a list") {
            held.as<RuntimeValues::ListValue>().list().add(Value(box));
        }
        const std::string failure =
            vesk::testing::messageOf<StateMigrationFailure>([&] { static_cast<void>(box->readField(key("x"), next)); });
        EXPECT_EQ(failure, each.failure.empty() ? "no failure" : each.failure);
        if (!each.failure.empty()) {
            // Nothing moved: the box, its list and the objects in it.
            EXPECT_EQ(box->state()->publishedInfo(), old);
            EXPECT_TRUE(box->rawField(key("held"), old).sameReference(held));
            // The first element was a valid object that could have migrated by itself. It must
            // still be on its old layout, since the null beside it made the whole update fail.
            EXPECT_EQ(held.as<RuntimeValues::ListValue>().list().get(0).as<ObjectValue>().state()->publishedInfo(),
                      innerOld);
            // The failing case has no check function, and calling an empty std::function would
            // throw.
            continue;
        }
        EXPECT_EQ(box->state()->publishedInfo(), next);
        each.check(box->rawField(key("held"), next));
        // Break the one cycle, so the values are freed with the test.
        box->writeRawField(key("held"), each.held(), next);
    }
}

// A nested object whose converter fails rolls back the whole update: the box
// that reached it stays as it was, and so does everything else it holds.
TEST_F(RetainedRootsTest, AFailingNestedConverterRollsBackTheWholeUpdate) {
    // Under this layout Inner's `v` becomes a Long, so the migration needs the converter below,
    // which stages a value and then refuses.
    const AggregateInfoPtr retyped = layout(innerDefinition, "Inner", {{"v", longType()}}, after);
    after->convert(userType(6), [](MigrationContext& context) {
        context.write(key("v", innerDefinition), longType(), Value::ofLong(1));
        throw StateMigrationFailure(std::string("inner refused"));
    });
    // Built here and not with boxLayouts(), which would put innerNew in force for Inner instead of
    // the retyped layout.
    const AggregateInfoPtr old =
        layout(boxDefinition, "Box", {{"x", integerType()}, {"held", container("std.core.List", {userType(6)})}}, before);
    const AggregateInfoPtr next =
        layout(boxDefinition, "Box",
               {{"x", integerType()}, {"held", container("std.core.List", {userType(6)})}, {"z", integerType(), zero}},
               after);
    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
        .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
            after.get(), RuntimeValues::LayoutTable::Layouts{{boxDefinition, next}, {innerDefinition, retyped}}));
    const Ref<ObjectValue> first = inner(1);
    const Value held = listOf(userType(6), {Value(first)});
    const Ref<ObjectValue> box = ObjectValue::make(old, userType(7), {{key("x"), integer(1)}, {key("held"), held}}, {});

    // The read is of the box, but the message is that of the converter for the Inner in its list.
    // The nested failure comes out unchanged and takes the box's own migration with it.
    EXPECT_EQ(failureOf([&] { static_cast<void>(box->readField(key("x"), next)); }), "inner refused");
    EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
    EXPECT_EQ(box->state()->publishedInfo(), old);
    EXPECT_TRUE(box->rawField(key("held"), old).sameReference(held));
    EXPECT_EQ(first->state()->publishedInfo(), innerOld);
    EXPECT_EQ(first->rawField(key("v", innerDefinition), innerOld).asInteger(), 1);
    // The program goes on with the old state.
    box->writeRawField(key("x"), integer(3), old);
    EXPECT_EQ(box->readField(key("x"), old).asInteger(), 3);
}

// Roots given to a state update directly: a list of objects is walked and
// its objects migrate at commit; an active iterator over a value type whose
// shape changes holds the update back.
TEST_F(RetainedRootsTest, AnUpdateTransformsTheRootsItIsGiven) {
    // Called for the layouts it puts in force; the pair it returns is not needed.
    static_cast<void>(boxLayouts(integerType()));
    const Ref<ObjectValue> first = inner(1);
    const Value roots[] = {listOf(userType(6), {Value(first), Value(inner(2))})};
    // This only prepares the update. The objects stay on their old layouts until commit(), and the
    // caller has to close the update afterwards.
    auto update = RuntimeValues::prepareState(roots, run.get());
    EXPECT_EQ(first->state()->publishedInfo(), innerOld);  // nothing before the commit
    update->commit();
    update->close();
    expectMigrated(Value(first));

    class Endless final : public RuntimeValues::HostIterator {
    public:
        // Never reports an end, so the iterator counts as active for as long as the test holds it.
        [[nodiscard]] bool hasNext() override { return true; }
        [[nodiscard]] Value next() override { return integer(0); }
    };
    const CoreTypePtr point = CoreType::Declared::make(
        core::CoreTypeConstructor::User::make(core::testing::external(8)), {}, core::CoreValueCategory::VALUE,
        CoreNullability::NON_NULL);
    const core::DefinitionId pointDefinition = definitionId(8);
    const AggregateInfoPtr pointOld = layout(pointDefinition, "Point", {{"x", integerType()}}, before);
    const AggregateInfoPtr pointNew = layout(pointDefinition, "Point", {{"x", longType()}}, after);
    // Replaces the table adopted above. From here on only Point has a new layout in force, and
    // Inner is no longer listed.
    dynamic_cast<RuntimeValues::LayoutsInForce&>(run->annotationExecution())
        .adoptLayouts(std::make_shared<const RuntimeValues::LayoutTable>(
            after.get(), RuntimeValues::LayoutTable::Layouts{{pointDefinition, pointNew}}));
    // Point's `x` turns from Integer to Long, and the iterator is typed to yield points. Code that
    // is halfway through it would see the element type change, so the update is put off as
    // pending.
    const Value pending[] = {
        Value(ObjectValue::make(pointOld, point, {{key("x", pointDefinition), integer(1)}}, {})),
        Value(RuntimeValues::NativeIteratorValue::make(RuntimeValues::RuntimeType::of(point),
                                                        std::make_unique<Endless>()))};
    try {
        static_cast<void>(RuntimeValues::prepareState(pending, run.get()));
        ADD_FAILURE() << "no failure";
    } catch (const RuntimeValues::StateMigrationPending& failure) {
        EXPECT_EQ(failure.message().value_or(""), "State update awaits an active iterator with an evolving element contract");
    }
    // prepareState() threw before it gave back an update to close, so it must have closed its own
    // transaction.
    EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
}

// ---- concurrency

// Two threads write fields through transactions under the run's lock while
// a third migrates the object to a new layout again and again; no write is
// lost and every value stays whole. Run under the thread sanitizer by
// scripts/tsan-state.
TEST(StateMigrationStress, TransactionalWritersAndAMigratingThread) {
    constexpr int rounds = 300;
    // Held by all three threads around their work on the box, so a migration never falls between a
    // writer's read and its write.
    std::mutex runLock;
    const auto fields = std::vector<FieldSpec>{{"x", integerType()}, {"y", integerType()}};
    const Ref<ObjectValue> box = ObjectValue::make(layout(boxDefinition, "Box", fields, nullptr), userType(7),
                                                   {{key("x"), integer(0)}, {key("y"), integer(0)}}, {});
    std::vector<AggregateInfoPtr> layouts;  // kept alive: running code may still hold one
    std::mutex layoutsLock;
    const auto writer = [&](const char* name) {
        for (int round = 0; round < rounds; ++round) {
            // Declared before the transaction, so the transaction is finished and destroyed before
            // the lock is released.
            const std::lock_guard guard(runLock);
            auto transaction = RuntimeStateTransaction::open();
            // Taken under the lock, because the migrating thread may have published another layout
            // since the last round. Reading under a layout remembered from before would ask for
            // one the box has already left.
            const AggregateInfoPtr info = box->selectedInfo();
            const std::int32_t seen = box->readField(key(name), info).asInteger();
            // A read, an add and a write in one locked transaction. Each writer has a field of its
            // own, so after 300 rounds each field must be 300, and a lost update would leave it
            // lower.
            box->writeRawField(key(name), integer(seen + 1), info);
            transaction->commit();
            transaction->close();
        }
    };
    std::thread first(writer, "x");
    std::thread second(writer, "y");
    std::thread migrator([&] {
        for (int round = 0; round < rounds; ++round) {
            AggregateInfoPtr next = layout(boxDefinition, "Box", fields, nullptr);
            {
                // This lock is released before runLock is taken. The two are never held together,
                // so their order cannot cause a deadlock.
                const std::lock_guard guard(layoutsLock);
                layouts.push_back(next);
            }
            const std::lock_guard guard(runLock);
            // The fields are the same but the layout object is new, so this read migrates the box
            // and has to carry both counters over.
            static_cast<void>(box->readField(key("x"), next));
        }
    });
    first.join();
    second.join();
    migrator.join();
    const AggregateInfoPtr info = box->state()->publishedInfo();
    EXPECT_EQ(box->readField(key("x"), info).asInteger(), rounds);
    EXPECT_EQ(box->readField(key("y"), info).asInteger(), rounds);
    // Only one thread migrates, and it adds each layout to the list before using it, so the last
    // one in the list is the last one published.
    EXPECT_EQ(info, layouts.back());
}

}  // namespace
}  // namespace vesk::truffle
