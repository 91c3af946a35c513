/*
 * Checks how a guest object reports reads and changes of its fields to subscribers, including
 * changes made inside lists and maps that a field holds. Writes go through FieldWriteNode and
 * container changes through the registered intrinsics, while raw field access serves to set up and
 * inspect boards without producing reports. A Recorder turns each report into a line of text, so
 * the tests can compare order, number and content. Reports name a field by its index in the board
 * layout: 0 for count, 1 for rows, 2 for index.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "test_support.hpp"
#include "truffle/intrinsics/collection_intrinsics.hpp"
#include "truffle/nodes/field_write_node.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_values.hpp"
#include "tree_kit.hpp"

namespace vesk::truffle::testing {
namespace {

using RuntimeValues::FieldKey;
using RuntimeValues::FieldObservations;
using RuntimeValues::ObjectValue;
using RuntimeValues::Ref;

const core::DefinitionId boardDefinition = definitionId(40);

FieldKey key(const char* name) { return FieldKey(boardDefinition, name); }

core::CoreTypePtr listOf(const core::CoreTypePtr& element) {
    return RuntimeValues::RuntimeTypes::builtin("std.core.List", {element}, core::CoreValueCategory::VALUE,
                                                core::CoreNullability::NON_NULL)
        .shared();
}

core::CoreTypePtr integerList() { return listOf(core::testing::integerType()); }

core::CoreTypePtr indexType() {
    return RuntimeValues::RuntimeTypes::builtin("std.core.Map", {core::testing::stringType(), integerList()},
                                                core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL)
        .shared();
}

// Board(count: Integer, rows: List<List<Integer>>, index: Map<String, List<Integer>>).
RuntimeValues::AggregateInfoPtr boardLayout() {
    // Built once and shared, so boards, subscriptions and writes all refer to the same layout
    // object.
    static const RuntimeValues::AggregateInfoPtr layout =
        objectLayout(boardDefinition, "Board",
                     {fieldPlan(boardDefinition, "count", 0, core::testing::integerType()),
                      fieldPlan(boardDefinition, "rows", 1, listOf(integerList())),
                      fieldPlan(boardDefinition, "index", 2, indexType())});
    return layout;
}

Value list(const core::CoreTypePtr& type, std::vector<Value> elements) {
    return RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(type), std::move(elements));
}

Value row(std::vector<std::int32_t> values) {
    std::vector<Value> elements;
    for (const std::int32_t value : values) {
        elements.push_back(Value::ofInteger(value));
    }
    return list(integerList(), std::move(elements));
}

// A board whose rows hold one row [1, 2].
Ref<ObjectValue> board() {
    // The raw writes fill the board before anyone can subscribe, so a new recorder starts with
    // nothing seen.
    auto object = ObjectValue::make(boardLayout(), declaredType(40));
    object->writeRawField(key("count"), Value::ofInteger(0));
    object->writeRawField(key("rows"), list(listOf(integerList()), {row({1, 2})}));
    object->writeRawField(key("index"), RuntimeValues::MapValue::make(RuntimeValues::RuntimeType::of(indexType())));
    return object;
}

// Changes a container through its bound intrinsic, as Vesk code does.
void mutate(abi::IntrinsicId id, const Value& target, std::vector<Value> arguments) {
    // Filled on the first call and reused. `id` must be one that registerCollectionIntrinsics
    // adds, since the lookup result is used at once.
    static const IntrinsicRegistry registry = [] {
        IntrinsicRegistry made;
        registerCollectionIntrinsics(made);
        return made;
    }();
    static_cast<void>(registry.find(id)->execute(
        IntrinsicCall{target, arguments, nullptr, nullptr, nullptr, nullptr, nullptr}));
}

void append(const Value& target, Value element) { mutate(abi::IntrinsicId::LIST_ADD, target, {std::move(element)}); }

// Takes the write node's path instead of writeRawField, because the reports under test come from
// that path.
void write(ObjectValue& object, const char* name, const Value& value) {
    const FieldWriteNode writer;
    const RunState state;
    writer.execute(object, key(name), value, *state, boardLayout(), boardLayout()->fields().size());
}

// What the subscribers saw, as text: "changed <index>: <previous size or value> -> <current>".
class Recorder {
public:
    // Without a field the subscription covers all of them. Both callbacks capture `this`, so the
    // recorder must outlive the subscription; the tests ensure it by declaring the recorder first,
    // as locals are destroyed in reverse order.
    FieldObservations::SubscriptionPtr subscribe(ObjectValue& object, std::optional<FieldKey> field = std::nullopt) {
        return object.observationsForWrite().subscribe(
            std::move(field), boardLayout(), [this](std::int32_t index) { seen.push_back("read " + std::to_string(index)); },
            [this](const FieldObservations::Change& change) {
                seen.push_back("changed " + std::to_string(change.field) + ": " + describe(change.previous) + " -> " +
                               describe(change.current));
            });
    }
    std::vector<std::string> seen;

private:
    static std::string describe(const Value& value) {
        if (value.kind() == RuntimeValues::ValueKind::Integer) {
            return std::to_string(value.asInteger());
        }
        if (value.kind() == RuntimeValues::ValueKind::Map) {
            return "map of " + std::to_string(value.as<RuntimeValues::MapValue>().map().size());
        }
        // Whatever is neither an integer nor a map must be a list of lists. Only the row lengths
        // are written, each followed by a space, so rows holding [1, 2] give "[2 ]", and a change
        // that keeps the lengths would look the same on both sides.
        const auto& rows = value.as<RuntimeValues::ListValue>().list().elements();
        std::string text = "[";
        for (const Value& inner : rows) {
            text += std::to_string(inner.as<RuntimeValues::ListValue>().list().size()) + " ";
        }
        return text + "]";
    }
};

TEST(FieldObservations, ReportEachChangeOnceAndNoneForAnEqualValue) {
    const auto object = board();
    Recorder all;
    Recorder count;
    const auto every = all.subscribe(*object);
    const auto one = count.subscribe(*object, key("count"));
    // Writes the value the field already has, so neither recorder may gain a line.
    write(*object, "count", Value::ofInteger(0));
    write(*object, "count", Value::ofInteger(1));
    write(*object, "rows", list(listOf(integerList()), {row({1, 2})}));  // equal by value
    EXPECT_EQ(all.seen, std::vector<std::string>{"changed 0: 0 -> 1"});
    EXPECT_EQ(count.seen, std::vector<std::string>{"changed 0: 0 -> 1"});
    // readField reports the access to subscribers, unlike rawField, which the other tests use when
    // they need an exact list of reports.
    static_cast<void>(object->readField(key("count"), boardLayout()));
    EXPECT_EQ(all.seen.back(), "read 0");
    EXPECT_EQ(count.seen.back(), "read 0");
}

TEST(FieldObservations, ANestedListChangedInPlaceIsAChangeOfItsField) {
    const auto object = board();
    Recorder recorder;
    const auto subscription = recorder.subscribe(*object);
    // Refers to the same list that sits inside `rows`, two levels below the field, so appending to
    // it changes the board without a field write.
    const Value inner = object->rawField(key("rows")).as<RuntimeValues::ListValue>().list().elements()[0];
    append(inner, Value::ofInteger(3));
    // The previous value is a copy from before the change.
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"changed 1: [2 ] -> [3 ]"});

    // Inside a transaction the report waits for the commit; a rollback drops it.
    {
        const auto transaction = RuntimeStateTransaction::open();
        append(inner, Value::ofInteger(4));
        // Still the one report from before the transaction; the append is staged and unreported.
        EXPECT_EQ(recorder.seen.size(), 1U);
        transaction->commit();
        transaction->close();
    }
    EXPECT_EQ(recorder.seen.back(), "changed 1: [3 ] -> [4 ]");
    {
        // Closed without a commit, so the list returns to four elements and the number of reports
        // stays at 2.
        const auto transaction = RuntimeStateTransaction::open();
        append(inner, Value::ofInteger(5));
        transaction->close();
    }
    EXPECT_EQ(recorder.seen.size(), 2U);

    // A list that left the field no longer reports; its replacement does.
    write(*object, "rows", list(listOf(integerList()), {row({9})}));
    // Drops the report of the replacing write, so that what follows shows the appends alone.
    recorder.seen.clear();
    append(inner, Value::ofInteger(6));
    EXPECT_TRUE(recorder.seen.empty());
    // The new row [9] grows from one element to two, which shows that the replacement was hooked
    // up when it was written.
    append(object->rawField(key("rows")).as<RuntimeValues::ListValue>().list().elements()[0], Value::ofInteger(7));
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"changed 1: [1 ] -> [2 ]"});
}

TEST(FieldObservations, ListsHeldAsMapValuesReportUntilTheirKeyIsReplaced) {
    const auto object = board();
    Recorder recorder;
    const auto subscription = recorder.subscribe(*object);
    const Value index = object->rawField(key("index"));
    const Value name = Value(RuntimeValues::string(u"a"));
    mutate(abi::IntrinsicId::MAP_PUT, index, {name, row({1})});
    EXPECT_EQ(recorder.seen, std::vector<std::string>{"changed 2: map of 0 -> map of 1"});
    const Value old = RuntimeValues::mapGet(index.as<RuntimeValues::MapValue>(), name);
    append(old, Value::ofInteger(2));
    // Just the number of reports is checked: the map has one entry before and after, so its text
    // would be the same on both sides.
    EXPECT_EQ(recorder.seen.size(), 2U);
    // Putting a new list under the same key detaches the old one, which the local `old` still
    // keeps alive for the append below.
    mutate(abi::IntrinsicId::MAP_PUT, index, {name, row({})});
    recorder.seen.clear();
    append(old, Value::ofInteger(3));
    EXPECT_TRUE(recorder.seen.empty());
}

TEST(FieldObservations, EveryFailingSubscriberRunsAndTheFirstFailureCarriesTheRest) {
    const auto object = board();
    // Captured by reference in the callbacks, and so declared before the subscriptions that hold
    // them.
    std::vector<std::string> calls;
    std::vector<FieldObservations::SubscriptionPtr> subscriptions;
    for (const char* name : {"first", "second"}) {
        subscriptions.push_back(object->observationsForWrite().subscribe(
            std::nullopt, boardLayout(), [](std::int32_t) {},
            [&calls, name](const FieldObservations::Change&) {
                calls.emplace_back(name);
                throw base::StateError(name);
            }));
    }
    try {
        // Both subscribers throw. The second must still run, and its error travels as the single
        // suppressed failure of the first.
        write(*object, "count", Value::ofInteger(5));
        FAIL() << "no failure";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(failure.message(), "first");
        ASSERT_EQ(failure.suppressed().size(), 1U);
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    // The new value stays stored: failing subscribers do not undo the write they were told about.
    EXPECT_EQ(object->rawField(key("count")).asInteger(), 5);
}

TEST(FieldObservations, ClosingTheLastSubscriptionDetachesTheContainers) {
    const auto object = board();
    Recorder recorder;
    const auto subscription = recorder.subscribe(*object);
    const Value rows = object->rawField(key("rows"));
    // Taken while the subscription is active and read again after it closes; `rows` keeps the list
    // alive meanwhile.
    const auto& hook = *rows.as<RuntimeValues::ListValue>().observations();
    EXPECT_FALSE(hook.empty());
    subscription->close();
    // Closing a second time must be harmless.
    subscription->close();
    EXPECT_TRUE(hook.empty());
    // With the subscription closed, neither a field write nor an in-place append may reach the
    // recorder.
    write(*object, "count", Value::ofInteger(2));
    append(rows, row({}));
    EXPECT_TRUE(recorder.seen.empty());
}

}  // namespace
}  // namespace vesk::truffle::testing
