/*
 * Exercises the storage behind guest objects. A layout and a declared type give a schema, and a
 * RuntimeObjectState publishes one view of cells for it. Moving to another layout prepares a
 * candidate view that shares the cells of unchanged fields, and publishing it retires the cells
 * that were replaced. Inside a transaction, writes and staged migrations stay in a journal seen by
 * the owning thread until the outermost commit. The tests follow values along that path, check
 * which writes are refused, and run readers against concurrent writers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/definition.hpp"
#include "core/fixtures.hpp"
#include "core/relations/type_relations.hpp"
#include "support/failures.hpp"
#include "truffle/objects/aggregate_info.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/object_journal.hpp"
#include "truffle/state/runtime_object_state.hpp"
#include "truffle/state/shared_room.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/state/state_schema_services.hpp"
#include "value_builders.hpp"

namespace vesk::truffle {
namespace {

using namespace vesk::testing;
using core::CoreNullability;
using core::CoreType;
using core::CoreTypePtr;
using core::testing::builtinType;
using core::testing::integerType;
using core::testing::stringType;
using RuntimeValues::AggregateInfo;
using RuntimeValues::AggregateInfoPtr;
using RuntimeValues::FieldKey;
using RuntimeValues::StateMigrationFailure;
using RuntimeValues::Value;
using Schema = RuntimeObjectState::Schema;
using testing::integer;
using testing::text;

// The text form is the group, a colon and the member number, so definitionId(7) parses the string
// that boxText spells out below.
core::DefinitionId definitionId(std::int32_t member) {
    return core::DefinitionId::parse(core::testing::groupHex + ":" + std::to_string(member));
}

const core::DefinitionId boxDefinition = definitionId(7);
// The owner as failure messages print it, kept as text to build the expected messages.
const std::string boxText = core::testing::groupHex + ":7";

// A key is an owner together with a name. The same name under another owner, such as type 9, is a
// different key and lies outside the schema of type 7.
FieldKey key(const char* name) { return FieldKey(boxDefinition, name); }

CoreTypePtr nullableInteger() { return builtinType("std.core.Integer", CoreNullability::NULLABLE); }
CoreTypePtr dynamicType() { return CoreType::Special::make(CoreType::SpecialKind::DYNAMIC); }
CoreTypePtr parameter(std::int32_t index, CoreNullability nullability = CoreNullability::NON_NULL) {
    return CoreType::Parameter::make(index, nullability);
}
CoreTypePtr userType(std::int32_t member, std::vector<CoreTypePtr> arguments = {}) {
    return CoreType::Declared::make(core::CoreTypeConstructor::User::make(core::testing::external(member)),
                                    std::move(arguments), core::CoreValueCategory::IDENTITY,
                                    CoreNullability::NON_NULL);
}
CoreTypePtr listOf(CoreTypePtr element) {
    return builtinType("std.core.List", CoreNullability::NON_NULL, {std::move(element)});
}

// The declared type of the objects: user type 7 with the given arguments.
CoreTypePtr boxType(std::vector<CoreTypePtr> arguments = {}) { return userType(7, std::move(arguments)); }

// A layout of type 7 whose fields are declared by type 7 itself.
AggregateInfoPtr layout(const std::vector<std::pair<const char*, CoreTypePtr>>& fields,
                        std::shared_ptr<const execution::AnnotationRuntime> annotations = nullptr) {
    // Every call makes a new layout. Two layouts with equal fields are still different ones to the
    // schemas, which go by layout identity, so tests keep the pointer when they mean the same
    // layout.
    std::vector<RuntimeValues::FieldPlan> plans;
    for (const auto& [name, type] : fields) {
        // The index is the number of plans made so far, so fields get 0, 1, 2 in the order given.
        // Positional reads and writes in the tests rely on that order.
        plans.emplace_back(RuntimeValues::FieldPlan::Parts{.owner = core::DefinitionOccurrenceId(boxDefinition, 0),
                                                           .name = name,
                                                           .index = static_cast<std::int32_t>(plans.size()),
                                                           .publicField = true,
                                                           .interceptors = {},
                                                           .type = type,
                                                           .initializer = nullptr});
    }
    // Initializers in braces are evaluated in the order written, so fieldCount reads the size
    // before std::move(plans) empties the vector.
    return AggregateInfo::make(AggregateInfo::Parts{.definition = boxDefinition,
                                                    .name = "Box",
                                                    .fieldCount = static_cast<std::int32_t>(plans.size()),
                                                    .fields = std::move(plans),
                                                    .dispatch = {},
                                                    .ancestors = {boxDefinition},
                                                    .annotations = std::move(annotations)});
}

// The definitions of the program the annotation runtimes serve: interface 8
// and class 9, which conforms to it.
const core::DefinitionId namedDefinition = definitionId(8);
const core::DefinitionId personDefinition = definitionId(9);

// The two records give type relations something to decide on: Person lists userType(8) as a
// conformance, and that entry alone lets a value of class 9 into a field typed as interface 8.
std::vector<core::CoreDefinitionRecord> programRecords() {
    using core::CoreDefinition;
    const auto nominal = [](const char* name) {
        return core::CoreNominalTypeKey{coordinates::ModuleCoordinate("app", 1), "app", name, core::CoreVisibility::PUBLIC,
                                        std::nullopt};
    };
    return {
        core::CoreDefinitionRecord(namedDefinition, CoreDefinition::Interface::make({.nominalType = nominal("Named")})),
        core::CoreDefinitionRecord(
            personDefinition,
            CoreDefinition::Aggregate::make({.nominalType = nominal("Person"),
                                             .kind = core::CoreAggregateKind::CLASS,
                                             .valueCategory = core::CoreValueCategory::IDENTITY,
                                             .conformances = {core::CoreConformance({userType(8)})}})),
    };
}

// The annotation runtime of that program, offering no schema services: the
// one every layout of a real program carries today.
class ProgramRuntime final : public execution::AnnotationRuntime {
public:
    // Returns null, so this runtime serves the tests purely as a source of type relations.
    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override { return nullptr; }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations_; }

private:
    const core::CoreTypeRelations relations_{programRecords()};
};

// An annotation runtime that offers the schema services: fingerprints carry
// the contracts given per type.
class ServicesRuntime final : public execution::AnnotationRuntime, public StateSchemaServices {
public:
    using Contract = core::CoreRuntimeSchema::TypeContract;

    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override { return nullptr; }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations_; }
    // Collects the contracts registered for a type equal to the one asked for; types are compared
    // by value, not by pointer. Whatever the type is, a contract is filed under type 7. A type
    // with no registration gets a fingerprint without contracts.
    [[nodiscard]] FingerprintPtr typeFingerprint(const CoreTypePtr& type) const override {
        core::CoreRuntimeSchema::TypeFingerprint::Contracts contracts;
        for (const auto& [contractType, contract] : contracts_) {
            if (*contractType == *type) {
                contracts.emplace(boxDefinition, contract);
            }
        }
        return std::make_shared<const core::CoreRuntimeSchema::TypeFingerprint>(type, std::move(contracts));
    }
    // The contract of type 7 seen in the fingerprint of `type`.
    void contract(CoreTypePtr type, Contract contract) { contracts_.emplace_back(std::move(type), std::move(contract)); }

private:
    const core::CoreTypeRelations relations_{{}};
    std::vector<std::pair<CoreTypePtr, Contract>> contracts_;
};

core::CoreRuntimeSchema::TypeContract contract(std::vector<core::CoreTypeParameter> parameters,
                                               std::vector<CoreTypePtr> parents,
                                               std::vector<CoreTypePtr> conformances = {}) {
    return core::CoreRuntimeSchema::TypeContract(core::CoreRuntimeSchema::TypeKind::CLASS,
                                                 core::CoreValueCategory::IDENTITY, std::move(parameters),
                                                 std::move(parents), {}, {}, std::move(conformances), {});
}

// An object of class 9, which conforms to interface 8 under the program's relations.
Value personObject() {
    // The object's own layout has no annotation runtime. Whether a field typed as interface 8
    // takes the object therefore depends on the runtime of the layout being written to, which is
    // what the write checks vary.
    return RuntimeValues::ObjectValue::make(
        AggregateInfo::make(AggregateInfo::Parts{.definition = personDefinition,
                                                 .name = "Person",
                                                 .fieldCount = 0,
                                                 .fields = {},
                                                 .dispatch = {},
                                                 .ancestors = {personDefinition, namedDefinition},
                                                 .annotations = nullptr}),
        userType(9));
}

// One object of type 7 with fields x and y, both Integer.
class ObjectStateTest : public ::testing::Test {
protected:
    // Members are initialized in declaration order, and each one here uses those above it: the
    // state needs info and type, and the view needs the state. Moving them around would read
    // members before they are set.
    AggregateInfoPtr info = layout({{"x", integerType()}, {"y", integerType()}});
    CoreTypePtr type = boxType();
    // x starts at 1 and y gets no initial value, so each test begins with one present and one
    // absent field.
    std::shared_ptr<RuntimeObjectState> state = RuntimeObjectState::make(info, type, {{key("x"), integer(1)}});
    RuntimeObjectState::ViewPtr view = RuntimeValues::stateView(*state);

    // Prepares `next` and publishes the candidate view as it was prepared,
    // without the converter's coverage a transaction's commit asks for
    // (state_migration_test.cpp covers that); returns the new view.
    RuntimeObjectState::ViewPtr migrate(const AggregateInfoPtr& next, const CoreTypePtr& nextType) {
        // The context that prepare returns is a temporary; the candidate view is held by its own
        // pointer and outlives it. Publishing happens at once, since no transaction is open in the
        // tests that call this.
        RuntimeObjectState::ViewPtr candidate = state->prepare(Value::null(), next, nextType)->candidateView();
        state->publish(candidate);
        return candidate;
    }
};

// The migration failure's message, as the tables compare it.
std::string failureOf(const std::function<void()>& action) {
    // An action that throws nothing gives the text "no failure", so accepted and refused writes
    // can be compared in one expression.
    return vesk::testing::messageOf<StateMigrationFailure>(action);
}

TEST_F(ObjectStateTest, FieldsWithoutInitialValueAreAbsent) {
    EXPECT_TRUE(view->containsKey(key("x")));
    EXPECT_EQ(view->get(key("x")).asInteger(), 1);
    EXPECT_FALSE(view->containsKey(key("y")));
    // An absent field reads as the empty value, which is not the same as null. size and entrySet
    // count present fields only.
    EXPECT_TRUE(view->get(key("y")).isEmpty());
    EXPECT_EQ(view->size(), 1U);
    const auto entries = view->entrySet();
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].first, key("x"));

    // Outside the schema: absent, no failure.
    EXPECT_FALSE(view->containsKey(FieldKey(definitionId(9), "x")));
    EXPECT_TRUE(view->get(FieldKey(definitionId(9), "x")).isEmpty());
}

// A new object is one allocation: its state (which keeps its published record
// in place), cells and first view all fit in the room the object opens (a short room would still
// work, each piece it cannot hold allocated on its own, but slower and larger).
TEST(ObjectStateRoom, ANewObjectsPiecesShareItsRoom) {
    const std::vector<std::pair<const char*, CoreTypePtr>> fields{
        {"a", integerType()}, {"b", stringType()}, {"c", nullableInteger()}, {"d", integerType()}, {"e", integerType()}};
    // Runs from no fields up to all five, bounds included, so the room's size is checked for each
    // number of cells.
    for (std::size_t count = 0; count <= fields.size(); ++count) {
        SCOPED_TRACE(count);
        const std::vector<std::pair<const char*, CoreTypePtr>> some(fields.begin(), fields.begin() + count);
        const auto object = RuntimeValues::ObjectValue::make(layout(some), boxType());
        // The room is found from the address of the object, which is its first piece. The other
        // pieces are then checked for lying inside it.
        const SharedRoom& room = SharedRoom::ofFirstPiece(object.get());
        const std::shared_ptr<RuntimeObjectState>& state = object->state();
        const RuntimeObjectState::ViewPtr view = state->publishedView();
        EXPECT_TRUE(room.holds(state.get()));
        EXPECT_TRUE(room.holds(view.get()));
        ASSERT_EQ(view->cells().size(), count);
        for (const RuntimeObjectState::CellPtr& cell : view->cells()) {
            EXPECT_TRUE(room.holds(cell.get()));
        }
        // A view without cells need not have storage for them, so there is no address to check
        // when count is 0.
        if (count > 0) {
            EXPECT_TRUE(room.holds(view->cells().data()));
        }
    }
}

TEST_F(ObjectStateTest, PutReturnsThePreviousValueAndEntrySetIsASnapshot) {
    // Taken before the writes and inspected after them. Had the entries referred to the cells, x
    // would show 2 here instead of 1.
    const auto before = view->entrySet();
    EXPECT_EQ(view->put(key("x"), integer(2)).asInteger(), 1);
    // y was absent, so the previous value is the empty one.
    EXPECT_TRUE(view->put(key("y"), integer(3)).isEmpty());
    EXPECT_EQ(before.size(), 1U);
    EXPECT_EQ(before[0].second.asInteger(), 1);
    const auto after = view->entrySet();
    ASSERT_EQ(after.size(), 2U);
    EXPECT_EQ(after[0].second.asInteger(), 2);
    EXPECT_EQ(after[1].second.asInteger(), 3);
}

TEST_F(ObjectStateTest, EmptyReferenceWriteMakesTheFieldPresentWithoutTypeCheck) {
    // The empty value is no Integer, yet the write succeeds. Reading y gives an empty value both
    // before and after, so containsKey and size are what tell a present empty field from an absent
    // one.
    view->put(key("y"), Value());
    EXPECT_TRUE(view->containsKey(key("y")));
    EXPECT_TRUE(view->get(key("y")).isEmpty());
    EXPECT_EQ(view->size(), 2U);
}

// Without an annotation runtime the value's run-time type must equal the
// field's type; with one, the program's type relations decide.
TEST(ObjectStateWriteCheck, ValuesAgainstFieldTypes) {
    const std::string mismatch = "runtime state field value does not match its schema: FieldKey[owner=" + boxText +
                                 ", name=f]";
    // One object serves the interface case and the unrelated class case, so only the field's type
    // differs between them.
    const Value person = personObject();
    struct Case {
        const char* what;
        CoreTypePtr fieldType;
        Value value;
        bool acceptedWithout;  // no annotation runtime
        bool acceptedWith;     // the program's annotation runtime
    };
    // The two flags differ where equality is too strict: the run-time type Integer is not equal to
    // Integer?, and class 9 is not equal to interface 8, while the relations accept both. An
    // unbound parameter takes nothing either way, as boxType() has no argument to replace it.
    const std::vector<Case> cases = {
        {"null into non-null", integerType(), Value::null(), false, false},
        {"null into nullable", nullableInteger(), Value::null(), true, true},
        {"integer into dynamic", dynamicType(), integer(4), true, true},
        {"text into dynamic", dynamicType(), text("a"), true, true},
        {"null into dynamic", dynamicType(), Value::null(), true, true},
        {"integer into integer", integerType(), integer(4), true, true},
        {"text into integer", integerType(), text("a"), false, false},
        {"integer into nullable integer", nullableInteger(), integer(4), false, true},
        {"text into nullable integer", nullableInteger(), text("a"), false, false},
        {"text into nullable text", stringType()->asNullable(), text("a"), false, true},
        {"object into its interface", userType(8), person, false, true},
        {"object into another class", boxType(), person, false, false},
        {"integer into unbound parameter", parameter(0), integer(4), false, false},
    };
    const auto runtime = std::make_shared<ProgramRuntime>();
    for (const Case& each : cases) {
        for (const bool annotated : {false, true}) {
            SCOPED_TRACE(std::string(each.what) + (annotated ? ", annotation runtime" : ", no annotation runtime"));
            const bool accepted = annotated ? each.acceptedWith : each.acceptedWithout;
            // A new layout and state per case and mode, so no answer learned by one write can
            // influence the next.
            const AggregateInfoPtr info = layout({{"f", each.fieldType}}, annotated ? runtime : nullptr);
            const auto state = RuntimeObjectState::make(info, boxType(), {});
            const auto view = RuntimeValues::stateView(*state);
            const std::string failure = failureOf([&] { view->put(key("f"), each.value); });
            EXPECT_EQ(failure, accepted ? "no failure" : mismatch);
            // A refused write must leave the field absent; throwing alone would not be enough.
            EXPECT_EQ(view->containsKey(key("f")), accepted);
        }
    }
}

// Cells of one schema field share what their writes learned, so a new
// object's first write is checked like a later one; an answer of one layout's
// type relations stays with that layout's schema, also in a cell another
// layout's view shares after a migration.
TEST(ObjectStateWriteCheck, RemembersRelationsAnswersPerSchema) {
    const std::string mismatch = "runtime state field value does not match its schema: FieldKey[owner=" + boxText +
                                 ", name=f]";
    const Value person = personObject();
    // This pointer is kept and used for both states below, so they share one layout and thereby
    // one schema.
    const AggregateInfoPtr conforming = layout({{"f", userType(8)}}, std::make_shared<ProgramRuntime>());
    const auto state = RuntimeObjectState::make(conforming, boxType(), {});
    const auto view = RuntimeValues::stateView(*state);
    EXPECT_EQ(failureOf([&] { view->put(key("f"), person); }), "no failure");
    // The schema has just accepted a Person for this field. That answer holds for the Person's
    // type and must not let a String through.
    EXPECT_EQ(failureOf([&] { view->put(key("f"), text("a")); }), mismatch);
    const auto another = RuntimeObjectState::make(conforming, boxType(), {});
    // First write to a cell of a second object, checked under the same schema as the first
    // object's cell.
    EXPECT_EQ(failureOf([&] { RuntimeValues::stateView(*another)->put(key("f"), person); }), "no failure");

    // Relations under which class 9 conforms to nothing.
    const AggregateInfoPtr unrelated = layout({{"f", userType(8)}}, std::make_shared<ServicesRuntime>());
    // The field's type is unchanged, so the candidate takes over the existing cell. That puts one
    // cell under two schemas whose relations disagree about class 9.
    const RuntimeObjectState::ViewPtr candidate = state->prepare(Value::null(), unrelated, boxType())->candidateView();
    state->publish(candidate);
    // Without this shared cell the checks below would prove nothing, so the test stops here if the
    // cells differ.
    ASSERT_EQ(candidate->cells().front(), view->cells().front());
    EXPECT_EQ(failureOf([&] { candidate->put(key("f"), person); }), mismatch);
    // The refusal under the second layout must not replace the acceptance remembered for the
    // first.
    EXPECT_EQ(failureOf([&] { RuntimeValues::stateView(*another)->put(key("f"), person); }), "no failure");
}

TEST_F(ObjectStateTest, KeyOutsideTheSchemaFailsBeforeAnyOtherCheck) {
    // An empty value passes the type check for fields within the schema, so a failure here can
    // only come from looking up the key, and the message names that reason.
    EXPECT_EQ(failureOf([&] { view->put(FieldKey(definitionId(9), "z"), Value()); }),
              "field is outside runtime state schema: FieldKey[owner=" + core::testing::groupHex + ":9, name=z]");
}

TEST_F(ObjectStateTest, CommittedUpdateSharesUnchangedCellsAndRetiresChangedOnes) {
    // y must hold a value, so that its absence in the new view shows a dropped value and not a
    // field that was empty anyway.
    view->put(key("y"), integer(2));
    // x keeps its type, y goes from Integer to String, and z exists only in the new layout: one
    // field for each outcome of a migration.
    const AggregateInfoPtr next = layout({{"x", integerType()}, {"y", stringType()}, {"z", integerType()}});
    const auto updated = migrate(next, type);

    EXPECT_EQ(RuntimeValues::stateView(*state), updated);
    EXPECT_EQ(state->publishedInfo(), next);
    // x kept its cell: writes through either view are seen through both.
    EXPECT_EQ(updated->get(key("x")).asInteger(), 1);
    view->put(key("x"), integer(5));
    EXPECT_EQ(updated->get(key("x")).asInteger(), 5);
    updated->put(key("x"), integer(6));
    EXPECT_EQ(view->get(key("x")).asInteger(), 6);
    // y changed to a type the value cannot migrate to: it starts absent and the
    // old cell is retired, still readable with its value.
    EXPECT_FALSE(updated->containsKey(key("y")));
    // The value 3 would fit the old Integer field, so the refusal is due to the cell being retired
    // and not to its type.
    EXPECT_EQ(failureOf([&] { view->put(key("y"), integer(3)); }),
              "retired runtime state field is read only: FieldKey[owner=" + boxText + ", name=y]");
    EXPECT_EQ(view->get(key("y")).asInteger(), 2);
    // z is new.
    EXPECT_FALSE(updated->containsKey(key("z")));

    // Two layouts have the same location for a key when their views hold the same cell. x kept its
    // cell and y received another. w is in neither layout, which gives false and no failure.
    EXPECT_TRUE(state->sameLocation(info, next, type, key("x")));
    EXPECT_FALSE(state->sameLocation(info, next, type, key("y")));
    EXPECT_FALSE(state->sameLocation(next, info, type, key("w")));
}

TEST_F(ObjectStateTest, PositionalWriteFindsTheCellByPositionElseByKey) {
    // The position is a shortcut that is confirmed against the key. Position 0 belongs to x, and
    // position 9 lies beyond both fields, yet the two writes meant for y end in y, and x keeps 4.
    view->write(key("x"), 0, integer(4));
    view->write(key("y"), 0, integer(5));  // the field at 0 is x: found by key
    view->write(key("y"), 9, integer(6));
    EXPECT_EQ(view->get(key("x")).asInteger(), 4);
    EXPECT_EQ(view->get(key("y")).asInteger(), 6);
    // A right position, a wrong one and the lookup by key must all give the same cell. An unknown
    // key gives null even where position 0 is valid.
    EXPECT_EQ(view->cellAt(key("y"), 1), view->cell(key("y")));
    EXPECT_EQ(view->cellAt(key("y"), 0), view->cell(key("y")));
    EXPECT_EQ(view->cellAt(FieldKey(definitionId(9), "x"), 0), nullptr);
    EXPECT_EQ(failureOf([&] { view->write(FieldKey(definitionId(9), "x"), 0, integer(1)); }),
              "field is outside runtime state schema: FieldKey[owner=" + core::testing::groupHex + ":9, name=x]");
    // Finding the cell by position does not skip the type check.
    EXPECT_EQ(failureOf([&] { view->write(key("x"), 0, text("a")); }),
              "runtime state field value does not match its schema: FieldKey[owner=" + boxText + ", name=x]");
}

// The published mark is what lets writes skip the retired check outside a
// transaction; it follows the published record, and a transaction's own view
// still decides inside one.
TEST_F(ObjectStateTest, PublishedMarkFollowsThePublishedView) {
    // The state's first view carries the mark from the start.
    EXPECT_TRUE(view->isPublishedBy(*state));
    const AggregateInfoPtr next = layout({{"x", integerType()}, {"y", stringType()}});
    {
        auto transaction = RuntimeStateTransaction::open();
        // Staging puts the migration into the transaction's journal and leaves the published
        // record alone. The old view thus still counts as published, although this thread already
        // sees y as retired and may not write it.
        transaction->objectJournalForWrite().stageMigration(state->prepare(Value::null(), next, type));
        EXPECT_TRUE(view->isPublishedBy(*state));
        EXPECT_EQ(failureOf([&] { view->write(key("y"), 1, integer(3)); }),
                  "retired runtime state field is read only: FieldKey[owner=" + boxText + ", name=y]");
        view->write(key("x"), 0, integer(3));  // shared with the candidate view
        // Closing without a commit drops the staged migration and the write of 3. x reads 1 again
        // afterwards, and y accepts a write once more.
        transaction->close();
    }
    EXPECT_EQ(view->get(key("x")).asInteger(), 1);
    view->write(key("y"), 1, integer(3));

    // The same change, this time really published, so the mark moves from the old view to the new
    // one.
    const auto updated = migrate(next, type);
    EXPECT_FALSE(view->isPublishedBy(*state));
    EXPECT_TRUE(updated->isPublishedBy(*state));
    EXPECT_EQ(failureOf([&] { view->write(key("y"), 1, integer(4)); }),
              "retired runtime state field is read only: FieldKey[owner=" + boxText + ", name=y]");
    // x has the same type in both layouts, so its cell is shared and stays writable through the
    // replaced view.
    view->write(key("x"), 0, integer(7));
    EXPECT_EQ(updated->get(key("x")).asInteger(), 7);

    // A view of another state is not this state's.
    const auto other = RuntimeObjectState::make(info, type, {});
    // Layout and type are the same here; it is the state that differs, and the mark has to notice
    // that.
    EXPECT_FALSE(RuntimeValues::stateView(*other)->isPublishedBy(*state));
}

// Run under ThreadSanitizer: readers on other threads while the owning thread
// writes plain and heap values and publishes a new view.
TEST(ObjectStateAccess, ReadersOnOtherThreadsSeeWholeValues) {
    constexpr std::int32_t rounds = 2000;
    const AggregateInfoPtr info = layout({{"x", integerType()}, {"y", stringType()}});
    const auto state = RuntimeObjectState::make(info, boxType(), {{key("x"), integer(0)}, {key("y"), text("a")}});
    const auto view = RuntimeValues::stateView(*state);
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 2; ++reader) {
        // Each round fetches the published view anew, so a reader may hold the old or the new
        // view, depending on timing. Only the kinds are checked, since the exact values depend on
        // timing too.
        readers.emplace_back([&state] {
            for (std::int32_t round = 0; round < rounds; ++round) {
                const auto seen = RuntimeValues::stateView(*state);
                EXPECT_EQ(seen->get(key("x")).kind(), RuntimeValues::ValueKind::Integer);
                EXPECT_EQ(seen->get(key("y")).kind(), RuntimeValues::ValueKind::String);
            }
        });
    }
    for (std::int32_t round = 0; round < rounds; ++round) {
        // These writes happen outside a transaction and go straight into cells that the readers
        // are using.
        view->write(key("x"), 0, integer(round));
        view->write(key("y"), 1, text(round % 2 == 0 ? "b" : "c"));
    }
    {
        auto transaction = RuntimeStateTransaction::open();
        // The new layout has the same two fields with the same types, so nothing is dropped and
        // the commit goes through without a converter's work.
        transaction->objectJournalForWrite().stageMigration(state->prepare(
            Value::null(), layout({{"x", integerType()}, {"y", stringType()}}), boxType()));
        transaction->commit();
        transaction->close();
    }
    // Written through the new view. The old view reads the same value below because the migration
    // kept the cell of x.
    RuntimeValues::stateView(*state)->write(key("x"), 0, integer(rounds));
    // The readers use local variables by reference, so they have to end before those go out of
    // scope.
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(view->get(key("x")).asInteger(), rounds);
}

// Run under ThreadSanitizer: readers of one cell while two writers put plain
// values, fresh heap values and the absent value into it. A plain read takes
// no lock, so a read torn between two writes, or a copy of a string a writer
// is releasing, would show here as a wrong value, a wrong flag or a report.
TEST(ObjectStateAccess, OneCellReadWhileWritersSwapPlainAndHeapValues) {
    constexpr std::int32_t rounds = 20000;
    using Cell = RuntimeObjectState::Cell;
    using CellValue = RuntimeObjectState::CellValue;
    // A dynamic field type suits every kind the writers store. The cell is used directly here,
    // without a view, a schema or a transaction.
    const RuntimeObjectState::CellType type(dynamicType());
    Cell cell(type, CellValue::of(RuntimeValues::Value::ofLong(0)));
    // The readers run for as long as this is true. Mismatches are counted and asserted once at the
    // end, so a bad run gives one message and not thousands.
    std::atomic<bool> writing{true};
    std::atomic<std::int32_t> wrong{0};
    // Accepts exactly the shapes the writers produce. An absent cell must have an empty value: a
    // presence flag taken from one write and a value from another would fail here.
    const auto whole = [](const CellValue& seen) {
        const Value& value = seen.value();
        if (!seen.present()) {
            return value.isEmpty();
        }
        const double number = value.asDouble();
        switch (value.kind()) {
            case RuntimeValues::ValueKind::Long:
                return value.asLong() >= 0 && value.asLong() < rounds;
            case RuntimeValues::ValueKind::Double:
                // The writers store whole numbers below 20000 as doubles, so the value must
                // survive a round trip through an integer. A value mixed from the bits of two
                // writes is unlikely to pass.
                return number >= 0 && number < rounds &&
                       number == static_cast<double>(static_cast<std::int64_t>(number));
            case RuntimeValues::ValueKind::String:
                return value.as<RuntimeValues::StringValue>().text() == u"s";
            default:  // a kind no writer stores
                return false;
        }
    };
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 2; ++reader) {
        readers.emplace_back([&] {
            // The check comes before the test of the flag, so each reader looks at least once even
            // if the writers finish before it starts.
            do {
                if (!whole(cell.stored())) {
                    wrong.fetch_add(1);
                }
            } while (writing.load());
        });
    }
    const auto writer = [&cell] {
        for (std::int32_t round = 0; round < rounds; ++round) {
            // Goes through Long, Double, String and absent in turn, so successive writes of one
            // writer switch between plain and heap values. Round 8 stores the Long 8, round 9 the
            // Double 9.0, round 10 a new string and round 11 nothing.
            switch (round % 4) {
                case 0:
                    cell.store(CellValue::of(Value::ofLong(round)));
                    break;
                case 1:
                    cell.store(CellValue::of(Value::ofDouble(round)));
                    break;
                case 2:
                    cell.store(CellValue::of(text("s")));
                    break;
                default:
                    cell.store(CellValue::absent());
                    break;
            }
        }
    };
    std::thread first(writer);
    std::thread second(writer);
    first.join();
    second.join();
    // Cleared only after both writers have ended, so the readers cover the whole writing phase.
    writing.store(false);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    // Each writer's last round is 19999, and 19999 % 4 is 3, which stores the absent value.
    // Whichever writer finishes last, the cell ends up absent.
    EXPECT_FALSE(cell.stored().present());
}

TEST_F(ObjectStateTest, MigratableTypeChangeCopiesTheValueIntoANewCell) {
    // The type argument inside the list's element type changes from Integer to String. Unlike the
    // change from Integer to String itself, this one lets the old value be carried over.
    const AggregateInfoPtr from = layout({{"items", listOf(userType(3, {integerType()}))}, {"gone", integerType()}});
    const Value items = testing::list({integer(1), integer(2)});
    // Replaces the fixture's state, so the view made by the fixture no longer belongs to it and a
    // new one is fetched.
    state = RuntimeObjectState::make(from, type, {{key("items"), items}, {key("gone"), integer(9)}});
    const auto old = RuntimeValues::stateView(*state);
    const AggregateInfoPtr to = layout({{"items", listOf(userType(3, {stringType()}))}});
    const auto updated = migrate(to, type);

    ASSERT_TRUE(updated->containsKey(key("items")));
    const Value copied = updated->get(key("items"));
    EXPECT_TRUE(RuntimeValues::equal(copied, items));
    // Equal content under a different reference proves a copy. Sharing the list would let changes
    // made through one view show in the other.
    EXPECT_FALSE(copied.sameReference(items));
    // The dropped field has no cell in the new view, while the old view can still read its 9.
    EXPECT_EQ(updated->cell(key("gone")), nullptr);
    EXPECT_EQ(old->get(key("gone")).asInteger(), 9);
    EXPECT_FALSE(state->sameLocation(from, to, type, key("items")));
    // The old cell was replaced by a copy and is retired, so it refuses even the value it already
    // holds.
    EXPECT_THROW(old->put(key("items"), items), StateMigrationFailure);
}

TEST_F(ObjectStateTest, WritesInsideATransactionAreSeenOnlyThroughItUntilCommit) {
    auto transaction = RuntimeStateTransaction::open();
    view->put(key("x"), integer(2));
    EXPECT_EQ(view->get(key("x")).asInteger(), 2);
    // stored() reads the cell itself and passes over the journal. It shows the committed value
    // while the view shows the pending one.
    const RuntimeObjectState::CellPtr& cell = *view->cell(key("x"));
    EXPECT_EQ(cell->stored().value().asInteger(), 1);
    std::int32_t seenElsewhere = 0;
    // A transaction belongs to the thread that opened it, so a view used on another thread reads
    // the committed 1. The join makes the result available before it is compared.
    std::thread([&] { seenElsewhere = view->get(key("x")).asInteger(); }).join();
    EXPECT_EQ(seenElsewhere, 1);

    {
        auto nested = RuntimeStateTransaction::open();
        // The nested transaction has written nothing yet and sees the pending 2 of the outer one.
        EXPECT_EQ(view->get(key("x")).asInteger(), 2);
        view->put(key("x"), integer(3));
        // A nested commit hands its write to the outer transaction: the view reads 3 from then on,
        // but the cell keeps 1 until the outer commit below.
        nested->commit();
        nested->close();
    }
    EXPECT_EQ(view->get(key("x")).asInteger(), 3);
    EXPECT_EQ(cell->stored().value().asInteger(), 1);
    transaction->commit();
    transaction->close();
    EXPECT_EQ(cell->stored().value().asInteger(), 3);
}

TEST_F(ObjectStateTest, RolledBackTransactionLeavesCellsAndViewsAsTheyWere) {
    const AggregateInfoPtr next = layout({{"x", integerType()}});
    {
        auto transaction = RuntimeStateTransaction::open();
        transaction->objectJournalForWrite().stageMigration(state->prepare(Value::null(), next, type));
        // With a migration staged, this thread gets the candidate view, although the state still
        // publishes the old one.
        const auto candidate = RuntimeValues::stateView(*state);
        EXPECT_NE(candidate, view);
        candidate->put(key("x"), integer(4));
        EXPECT_EQ(view->get(key("x")).asInteger(), 4);  // the shared cell, seen through the journal
        std::shared_ptr<RuntimeObjectState::ViewMap> elsewhere;
        // Another thread has no part in the transaction, so it gets the published view.
        std::thread([&] { elsewhere = RuntimeValues::stateView(*state); }).join();
        EXPECT_EQ(elsewhere, view);
        // There was no commit, so closing discards both the staged view and the pending write.
        transaction->close();
    }
    EXPECT_EQ(RuntimeValues::stateView(*state), view);
    EXPECT_EQ(view->get(key("x")).asInteger(), 1);
    // The rolled back layout leaves no registration behind, so a later lookup does not find a view
    // that was never published.
    EXPECT_FALSE(state->hasView(next, type));
}

TEST_F(ObjectStateTest, NestedMigrationPublishesOnlyAtTheOutermostCommit) {
    // Drops y, so the commit needs to know that the field was dealt with; the removal below tells
    // it.
    const AggregateInfoPtr next = layout({{"x", integerType()}});
    auto outer = RuntimeStateTransaction::open();
    {
        auto nested = RuntimeStateTransaction::open();
        auto context = state->prepare(Value::null(), next, type);
        context->remove(key("y"));  // what a converter does for a dropped field
        nested->objectJournalForWrite().stageMigration(std::move(context));
        nested->commit();
        nested->close();
    }
    // The nested transaction is closed, but its migration now belongs to the outer one. stateView
    // therefore gives the candidate, while publishedView ignores the journal and gives the old
    // view.
    const auto candidate = RuntimeValues::stateView(*state);
    EXPECT_NE(candidate, view);
    EXPECT_EQ(state->publishedView(), view);
    outer->commit();
    outer->close();
    // The view published is the same candidate that was visible inside the transaction, not a
    // rebuilt one.
    EXPECT_EQ(state->publishedView(), candidate);
}

TEST_F(ObjectStateTest, ViewAndSchemaLookups) {
    // The current view's own layout: whatever type is asked for.
    EXPECT_EQ(state->view(info, boxType({stringType()})), view);
    // The lookup for the current layout goes by the layout alone, so the String argument is
    // ignored and the existing schema comes back.
    EXPECT_EQ(state->schema(info, boxType({stringType()})), view->schema());

    // A layout no view of the state has: the layout's schema (kept there, so
    // the same each time), unregistered, and no view.
    const AggregateInfoPtr stranger = layout({{"x", integerType()}});
    // Asking for a schema creates it if need be but does not register it with the state, which is
    // why hasView stays false.
    const auto fresh = state->schema(stranger, type);
    EXPECT_EQ(fresh, state->schema(stranger, type));
    EXPECT_FALSE(state->hasView(stranger, type));
    std::ostringstream expected;
    // The message ends in the schema's hash code as unsigned 32-bit hex. The expected text is
    // built from the schema itself, since the hash is not known in advance.
    expected << "runtime state schema has not been prepared: dev.orlec.vesk.truffle.RuntimeObjectState$Schema@"
             << std::hex << static_cast<std::uint32_t>(fresh->hashCode());
    EXPECT_EQ(failureOf([&] { static_cast<void>(state->view(stranger, type)); }), expected.str());
    // Comparing locations needs a view for both layouts, so an unprepared one is a failure and not
    // merely a difference.
    EXPECT_THROW(static_cast<void>(state->sameLocation(info, stranger, type, key("x"))), StateMigrationFailure);

    // Declared types compare by value.
    EXPECT_TRUE(state->hasView(info, boxType()));
    EXPECT_TRUE(state->schemaMatches(info, boxType()));
    // hasView and schemaMatches take the type into account, unlike view and schema above: the same
    // layout with another type argument is not found.
    EXPECT_FALSE(state->hasView(info, boxType({stringType()})));
    EXPECT_FALSE(state->schemaMatches(info, boxType({stringType()})));
    EXPECT_FALSE(state->shapeChanges(info, type));
    // Changing to this layout drops y, whereas the state's own layout and type change nothing.
    EXPECT_TRUE(state->shapeChanges(stranger, type));
}

TEST_F(ObjectStateTest, ReplacedViewStaysRegisteredAndReachable) {
    const AggregateInfoPtr next = layout({{"x", integerType()}, {"y", nullableInteger()}});
    const auto updated = migrate(next, type);
    EXPECT_EQ(state->view(info, type), view);
    EXPECT_EQ(state->view(next, type), updated);
    EXPECT_TRUE(state->hasView(info, type));

    {
        // The block limits the life of source, which holds strong references to the view and the
        // layout. If it lived on, the replaced view could not expire at the end of the test.
        const auto source = state->copySource(info, type);
        EXPECT_EQ(source.values, view);
        EXPECT_EQ(source.info, info);
        EXPECT_EQ(*source.type, *type);
    }
    EXPECT_EQ(state->copySource(next, type).values, updated);
    const AggregateInfoPtr stranger = layout({});
    // A layout the state has never seen falls back to the current view as the source to copy from.
    EXPECT_EQ(state->copySource(stranger, type).values, updated);

    // The lease set of the old layout keeps the replaced view alive; it goes
    // with the layout.
    const std::weak_ptr<RuntimeObjectState::ViewMap> replaced = view;
    // The fixture's pointer was the last one in this test, so what still holds the view is the
    // lease set.
    view.reset();
    EXPECT_FALSE(replaced.expired());
    // Drops the last strong reference to the old layout. Its lease set goes with it, and then the
    // view, while the state itself lives on.
    info.reset();
    EXPECT_TRUE(replaced.expired());
}

TEST_F(ObjectStateTest, PublishingThePublishedViewAgainKeepsIt) {
    // The view replaces itself, so nothing is retired and it must not be treated as a replaced
    // view.
    state->publish(view);
    EXPECT_EQ(state->publishedView(), view);
    EXPECT_EQ(state->publishedInfo(), info);
    EXPECT_EQ(state->view(info, type), view);
    EXPECT_TRUE(state->hasView(info, type));

    // Not leased: the view goes with its state, although its layout lives on.
    const std::weak_ptr<RuntimeObjectState::ViewMap> published = view;
    // With this pointer gone the state alone holds the view, so resetting the state has to end it.
    // A lease made by the repeated publish would have kept it alive through info.
    view.reset();
    state.reset();
    EXPECT_TRUE(published.expired());
}

TEST_F(ObjectStateTest, SameFieldType) {
    const AggregateInfoPtr next = layout({{"x", integerType()}, {"y", stringType()}, {"z", integerType()}});
    // The second layout was not prepared for this state. Unlike sameLocation, this comparison
    // needs no view and looks at the field types alone.
    EXPECT_TRUE(state->sameFieldType(info, next, type, key("x")));
    EXPECT_FALSE(state->sameFieldType(info, next, type, key("y")));
    EXPECT_FALSE(state->sameFieldType(info, next, type, key("z")));  // only in the second
    EXPECT_FALSE(state->sameFieldType(info, next, type, key("w")));  // in neither
}

TEST(StateSchema, EqualityFollowsLayoutIdentity) {
    // Not const, because the test releases the layout further down to see what becomes of its
    // schema.
    AggregateInfoPtr info = layout({{"x", integerType()}});
    const AggregateInfoPtr twin = layout({{"x", integerType()}});
    const auto first = Schema::of(info, boxType());
    // One schema per layout and equal type, kept by the layout.
    EXPECT_EQ(first, Schema::of(info, boxType()));
    // Equal schemas have equal hash codes, as hashed containers require.
    EXPECT_EQ(first->hashCode(), Schema::of(info, boxType())->hashCode());
    // The twin has the same fields but is another layout, so the schemas differ. On the next line
    // the layout is the same and the declared type differs.
    EXPECT_NE(*first, *Schema::of(twin, boxType()));
    EXPECT_NE(*first, *Schema::of(info, boxType({integerType()})));
    // Compares pointers: the layout also keeps a schema for a second type, next to the first one.
    EXPECT_EQ(Schema::of(info, boxType({integerType()})), Schema::of(info, boxType({integerType()})));

    // The kept schema holds its layout weakly; a later layout, even at the
    // same address, has schemas of its own.
    info.reset();
    EXPECT_TRUE(first->layout().expired());
    // A schema stays equal to itself after its layout is gone, so equality cannot rest on the
    // layout being alive.
    EXPECT_EQ(*first, *first);
    EXPECT_NE(*first, *Schema::of(layout({{"x", integerType()}}), boxType()));
}

TEST(StateSchema, TypeArgumentsReplaceParameters) {
    const AggregateInfoPtr info = layout({{"a", parameter(0)},
                                          {"b", parameter(1)},
                                          {"c", parameter(1, CoreNullability::NULLABLE)},
                                          {"d", listOf(parameter(0))}});
    // One type argument is given, so parameter 0 becomes String, also inside the list of field d.
    // Parameter 1 has no argument and stays as written, including its nullability.
    const auto schema = Schema::of(info, boxType({stringType()}));
    ASSERT_EQ(schema->fields().size(), 4U);
    EXPECT_EQ(*schema->fields()[0].type, *stringType());
    EXPECT_EQ(*schema->fields()[1].type, *parameter(1));
    EXPECT_EQ(*schema->fields()[2].type, *parameter(1, CoreNullability::NULLABLE));
    EXPECT_EQ(*schema->fields()[3].type, *listOf(stringType()));
    // Not a declared type: no arguments at all.
    EXPECT_EQ(*Schema::of(info, dynamicType())->fields()[0].type, *parameter(0));
    // Without an annotation runtime a fingerprint has no contracts.
    EXPECT_TRUE(schema->fields()[0].fingerprint->contracts().empty());
    // Contracts come from an annotation runtime that offers schema services; this layout has none,
    // so there is no contract to return.
    EXPECT_EQ(schema->contract(), nullptr);
}

TEST(StateSchema, TypePlanIsNeededForDroppedParentsConformancesAndChangedParameters) {
    const CoreTypePtr parent = userType(20);
    const CoreTypePtr otherParent = userType(21);
    // Two versions of parameter 0: one without a bound and one bounded by Integer.
    const core::CoreTypeParameter plain(0, std::nullopt, std::nullopt);
    const core::CoreTypeParameter bounded(0, integerType(), std::nullopt);
    struct Case {
        const char* what;
        core::CoreRuntimeSchema::TypeContract from;
        core::CoreRuntimeSchema::TypeContract to;
        bool needed;
    };
    // Gaining a parent or a conformance, or losing a bound, asks nothing of existing objects.
    // Losing a parent or conformance, adding a bound or adding a parameter may break what they
    // rely on, so a plan is needed.
    const std::vector<Case> cases = {
        {"unchanged", contract({plain}, {parent}), contract({plain}, {parent}), false},
        {"parent gained", contract({plain}, {}), contract({plain}, {parent}), false},
        {"parent dropped", contract({plain}, {parent, otherParent}), contract({plain}, {parent}), true},
        {"conformance dropped", contract({}, {}, {parent}), contract({}, {}, {}), true},
        {"conformance gained", contract({}, {}, {}), contract({}, {}, {parent}), false},
        {"bound added", contract({plain}, {}), contract({bounded}, {}), true},
        {"bound dropped", contract({bounded}, {}), contract({plain}, {}), false},
        {"parameter added", contract({}, {}), contract({plain}, {}), true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        // Both contracts are for the same type and differ only in their runtime, so each side
        // needs a runtime and a layout of its own. They are registered before the schemas are
        // made.
        const auto fromRuntime = std::make_shared<ServicesRuntime>();
        fromRuntime->contract(boxType(), each.from);
        const auto toRuntime = std::make_shared<ServicesRuntime>();
        toRuntime->contract(boxType(), each.to);
        // The layout is a temporary and is gone after this statement. The schema refers to it
        // weakly, so the comparison below works from what the schema itself holds.
        const auto from = Schema::of(layout({}, fromRuntime), boxType());
        const auto to = Schema::of(layout({}, toRuntime), boxType());
        // Without a contract the answer would be false for an unchanged type, and the cases that
        // expect false would pass for the wrong reason.
        ASSERT_NE(from->contract(), nullptr);
        EXPECT_EQ(from->requiresTypePlan(*to), each.needed);
    }
    // A changed declared type always needs one; a missing contract otherwise never.
    const AggregateInfoPtr plain0 = layout({});
    // Same layout on both sides, so the added type argument is the only difference.
    EXPECT_TRUE(Schema::of(plain0, boxType())->requiresTypePlan(*Schema::of(plain0, boxType({integerType()}))));
    // Here the layouts differ but the type is equal and neither side has a contract, so no plan is
    // needed.
    EXPECT_FALSE(Schema::of(plain0, boxType())->requiresTypePlan(*Schema::of(layout({}), boxType())));
}

TEST(ObjectStatePublish, ReclaimedLayoutFailsAfterRegistering) {
    AggregateInfoPtr info = layout({{"x", integerType()}});
    const auto state = RuntimeObjectState::make(info, boxType(), {});
    AggregateInfoPtr next = layout({{"x", integerType()}});
    // The view is put together by hand, with one cell for the layout's one field. No other owner
    // of the next layout comes into being this way, which the reset below depends on.
    const auto view = std::make_shared<RuntimeObjectState::ViewMap>(
        state, Schema::of(next, boxType()),
        std::vector{RuntimeObjectState::Cell::withOwnType(integerType(), RuntimeObjectState::CellValue::absent())});
    // Releases the layout before publishing, so the weak reference in the schema leads nowhere
    // when publish looks for the owner.
    next.reset();
    const auto failure = vesk::testing::failureOf<base::MissingValueError>([&] { state->publish(view); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "current runtime state schema owner");
    // A failed publish must leave the old layout and view in place, so the object stays usable.
    EXPECT_EQ(state->publishedInfo(), info);
    EXPECT_NE(state->publishedView(), view);
}

// A view does not keep its object state alive; once the state is gone no
// current view shares its cells, so they take no more writes.
TEST(ObjectStateAccess, ViewOfAStateThatIsGoneIsReadOnly) {
    const AggregateInfoPtr info = layout({{"f", integerType()}});
    // The state is a temporary that ends with this statement. The view holds its cells and remains
    // readable.
    const auto view = RuntimeValues::stateView(*RuntimeObjectState::make(info, boxType(), {{key("f"), integer(1)}}));
    EXPECT_EQ(view->owner(), nullptr);
    EXPECT_EQ(view->get(key("f")).asInteger(), 1);
    // The value fits the field's type, so the missing state is what makes the write fail.
    EXPECT_THROW(view->put(key("f"), integer(2)), StateMigrationFailure);
}

TEST(ObjectStateAccess, CellWritesOutsideATransactionAreStoredAtOnce) {
    const auto cell = RuntimeObjectState::Cell::withOwnType(integerType(), RuntimeObjectState::CellValue::absent());
    // With no transaction open there is no journal to hold the write back, so the cell has the
    // value as soon as the call returns.
    RuntimeValues::stateCellWrite(cell, RuntimeObjectState::CellValue::of(integer(8)));
    EXPECT_EQ(cell->stored().value().asInteger(), 8);
    // Outside a transaction the view of a cell and its stored content are the same.
    EXPECT_EQ(RuntimeValues::stateCellView(*cell), cell->stored());
    EXPECT_EQ(cell->stored(), RuntimeObjectState::CellValue(true, integer(8)));
    // Equality of cell values includes the presence flag: the same 8 marked as not present is a
    // different cell value.
    EXPECT_NE(cell->stored(), RuntimeObjectState::CellValue(false, integer(8)));
}

}  // namespace
}  // namespace vesk::truffle
