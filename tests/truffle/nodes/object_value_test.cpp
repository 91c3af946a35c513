/*
 * Exercises guest objects from their stored cells up to the tree nodes that read, write and
 * construct them. Helpers build one three-field layout, a value type and an identity type over the
 * same definition, and filled objects; the first tests use these directly through raw and
 * layout-checked access. The node fixtures then put small trees over the same objects and run them
 * with the object in frame slot 0. Failures are recognised by their message text, so a new wording
 * breaks tests just as new behaviour does. Closing a transaction without a commit is what gives
 * the rollbacks checked here.
 */
#include "truffle/objects/object_value.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <thread>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "support/failures.hpp"
#include "test_support.hpp"
#include "truffle/nodes/field_update.hpp"
#include "truffle/nodes/field_write_node.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/nodes/host_application.hpp"
#include "truffle/nodes/integer_nodes.hpp"
#include "truffle/nodes/statement_nodes.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/nodes/value_nodes.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/state/state_migration_failure.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::testing {
namespace {

using vesk::testing::messageOf;

using RuntimeValues::AggregateInfoPtr;
using RuntimeValues::ConfiguredFields;
using RuntimeValues::FieldKey;
using RuntimeValues::FieldObservations;
using RuntimeValues::ObjectValue;
using RuntimeValues::Ref;

// The same number 30 goes to declaredType below, so keys, layout and types speak of one
// definition.
const core::DefinitionId pointDefinition = definitionId(30);

// The owner is fixed, so a field of another definition, such as the nested test's start, needs its
// FieldKey written out.
FieldKey key(const char* name) { return FieldKey(pointDefinition, name); }

// Serves both as the planned type of items and as the runtime type of the lists made by
// integers(), so those lists pass the field's type check.
core::CoreTypePtr listType() {
    return RuntimeValues::RuntimeTypes::builtin("std.core.List", {RuntimeValues::RuntimeTypes::integerType().shared()},
                                                core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL)
        .shared();
}

// Point(x: Integer, y: Integer, items: List<Integer>).
AggregateInfoPtr pointLayout() {
    // The number in each plan is the position that index arguments refer to later: x 0, y 1, items
    // 2. A call builds a new layout, and an object tells layouts apart by the pointer: with an
    // equal but fresh one a read migrates the object and a positional write is refused.
    return objectLayout(pointDefinition, "Point",
                        {fieldPlan(pointDefinition, "x", 0, core::testing::integerType()),
                         fieldPlan(pointDefinition, "y", 1, core::testing::integerType()),
                         fieldPlan(pointDefinition, "items", 2, listType())});
}

// The two types differ only in category, which decides how equality and copying work: by the
// fields for a value object, by the reference for an identity object.
core::CoreTypePtr valueType() { return declaredType(30, {}, core::CoreValueCategory::VALUE); }
core::CoreTypePtr identityType() { return declaredType(30); }

// Makes a fresh list on each call, so two points built from the same numbers share no list.
Value integers(std::vector<std::int32_t> values) {
    std::vector<Value> elements;
    for (std::int32_t value : values) {
        elements.push_back(Value::ofInteger(value));
    }
    return RuntimeValues::ListValue::make(RuntimeValues::RuntimeType::of(listType()), std::move(elements));
}

// A point with x, y and items [x, y].
Ref<ObjectValue> point(const AggregateInfoPtr& layout, const core::CoreTypePtr& type, std::int32_t x, std::int32_t y) {
    // make leaves the cells empty, so they are filled here before a test may read an integer or a
    // list from them.
    auto object = ObjectValue::make(layout, type);
    object->writeRawField(key("x"), Value::ofInteger(x));
    object->writeRawField(key("y"), Value::ofInteger(y));
    object->writeRawField(key("items"), integers({x, y}));
    return object;
}

// Takes the elements out as plain integers, so a list's contents can be compared with a literal
// vector.
std::vector<std::int32_t> elementsOf(const Value& list) {
    std::vector<std::int32_t> result;
    for (const Value& element : list.as<RuntimeValues::ListValue>().list().elements()) {
        result.push_back(element.asInteger());
    }
    return result;
}

TEST(ObjectValue, NewObjectHasAPresentEmptyCellPerField) {
    const AggregateInfoPtr layout = pointLayout();
    const auto object = ObjectValue::make(layout, identityType());
    EXPECT_EQ(object->cells()->size(), 3U);
    // An empty cell still counts as present: the read gives back the empty value. A key the layout
    // does not name is another case and throws, as z does below.
    for (const char* name : {"x", "y", "items"}) {
        EXPECT_TRUE(object->readField(key(name), layout).isEmpty()) << name;
    }
    EXPECT_EQ(messageOf<base::ArgumentError>([&] { static_cast<void>(object->readField(key("z"), layout)); }),
              "object field is absent: FieldKey[owner=" + pointDefinition.toString() + ", name=z]");
    // A null argument is refused with the parameter's name as the whole message, so renaming it in
    // the message breaks this check.
    EXPECT_EQ(messageOf<base::MissingValueError>([&] { static_cast<void>(ObjectValue::make(nullptr, valueType())); }),
              "info");
    EXPECT_EQ(messageOf<base::MissingValueError>([&] { static_cast<void>(ObjectValue::make(layout, nullptr)); }),
              "type");
}

TEST(ObjectValue, WritesAreValidatedAndReadBack) {
    const AggregateInfoPtr layout = pointLayout();
    const auto object = point(layout, identityType(), 1, 2);
    // Position 1 is y's own, so this hint is right. The read after it passes x's position 0 and
    // must still give 2, not x's 1.
    EXPECT_EQ(object->readField(key("y"), layout, 1).asInteger(), 2);
    // A wrong position hint only costs the keyed lookup.
    EXPECT_EQ(object->readField(key("y"), layout, 0).asInteger(), 2);
    // Without a key rawField reads the first field, which is x and so 1.
    EXPECT_EQ(object->rawField().asInteger(), 1);
    // Only the beginning of the message is compared, since the rest names the field: rfind with
    // start 0 returns 0 exactly when the text begins with the prefix. The refused write must leave
    // the old 1 in place.
    EXPECT_EQ(messageOf<RuntimeValues::StateMigrationFailure>(
                  [&] { object->writeRawField(key("x"), RuntimeValues::StringValue::fromUtf8("one")); })
                  .rfind("runtime state field value does not match its schema: ", 0),
              0U);
    EXPECT_EQ(object->rawField(key("x")).asInteger(), 1);
}

TEST(ObjectValue, ValueObjectsCompareByFieldsIdentityObjectsByIdentity) {
    const AggregateInfoPtr layout = pointLayout();
    // a and b share neither the object nor the items list, so their equality has to go down into
    // the list. c differs from them twice, in y (3 instead of 2) and in the second list element.
    const Value a = point(layout, valueType(), 1, 2);
    const Value b = point(layout, valueType(), 1, 2);
    const Value c = point(layout, valueType(), 1, 3);
    EXPECT_TRUE(RuntimeValues::equal(a, b));
    // Equal values must have equal hashes, or a hashed lookup would miss them. The hash of c is
    // not compared, because unequal values may collide.
    EXPECT_EQ(RuntimeValues::hash(a), RuntimeValues::hash(b));
    EXPECT_FALSE(RuntimeValues::equal(a, c));
    // One definition, other type arguments: other types, never equal.
    const auto valueOf = [](core::CoreTypePtr argument) {
        return declaredType(30, {std::move(argument)}, core::CoreValueCategory::VALUE);
    };
    const Value ofIntegers = point(layout, valueOf(core::testing::integerType()), 1, 2);
    const Value ofStrings = point(layout, valueOf(core::testing::stringType()), 1, 2);
    EXPECT_TRUE(RuntimeValues::equal(ofIntegers, point(layout, valueOf(core::testing::integerType()), 1, 2)));
    EXPECT_FALSE(RuntimeValues::equal(ofIntegers, ofStrings));
    EXPECT_FALSE(RuntimeValues::equal(ofStrings, ofIntegers));
    EXPECT_FALSE(RuntimeValues::equal(a, ofIntegers));

    const Value d = point(layout, identityType(), 1, 2);
    const Value e = point(layout, identityType(), 1, 2);
    EXPECT_FALSE(RuntimeValues::equal(d, e));
    EXPECT_TRUE(RuntimeValues::equal(d, d));
    EXPECT_FALSE(RuntimeValues::equal(a, d));  // a value object never equals an identity object
    // valueType() builds a new type on each call, so this compares types by content and not by
    // pointer.
    EXPECT_EQ(RuntimeValues::runtimeType(a), RuntimeValues::RuntimeType::of(valueType()));
}

TEST(ObjectValue, CopyingAValueObjectIsDeepAnIdentityObjectIsShared) {
    const AggregateInfoPtr layout = pointLayout();
    const Value source = point(layout, valueType(), 1, 2);
    const Value copied = RuntimeValues::copy(source);
    EXPECT_FALSE(copied.sameReference(source));
    EXPECT_TRUE(RuntimeValues::equal(copied, source));
    // The copy's list is its own: changing it leaves the source alone.
    const Value items = copied.as<ObjectValue>().rawField(key("items"));
    EXPECT_FALSE(items.sameReference(source.as<ObjectValue>().rawField(key("items"))));
    // The add changes the stored list in place, with no field write involved. Were the list
    // shared, the source would read [1, 2, 9] below.
    items.as<RuntimeValues::ListValue>().list().add(Value::ofInteger(9));
    copied.as<ObjectValue>().writeRawField(key("x"), Value::ofInteger(5));
    EXPECT_EQ(source.as<ObjectValue>().rawField(key("x")).asInteger(), 1);
    EXPECT_EQ(elementsOf(source.as<ObjectValue>().rawField(key("items"))), (std::vector<std::int32_t>{1, 2}));

    // An identity object gets no second instance: copy hands back the same reference.
    const Value shared = point(layout, identityType(), 1, 2);
    EXPECT_TRUE(RuntimeValues::copy(shared).sameReference(shared));
}

TEST(ObjectValue, ValueObjectsNestedInValueObjectsCompareAndCopyDeeply) {
    const core::DefinitionId line = definitionId(31);
    const AggregateInfoPtr points = pointLayout();
    // The only field of Line is itself a value object, so equality, hash and copy must go from the
    // line to the point and on to the point's list.
    const AggregateInfoPtr lines = objectLayout(line, "Line", {fieldPlan(line, "start", 0, valueType())});
    // wrap(1) gives a line whose start is the point (1, 0) with items [1, 0]. Both layouts are
    // captured and reused, so two calls with one number differ in their objects but not in layout
    // or content.
    const auto wrap = [&](std::int32_t x) {
        auto object = ObjectValue::make(lines, declaredType(31, {}, core::CoreValueCategory::VALUE));
        object->writeRawField(FieldKey(line, "start"), point(points, valueType(), x, 0));
        return Value(object);
    };
    const Value a = wrap(1);
    EXPECT_TRUE(RuntimeValues::equal(a, wrap(1)));
    EXPECT_EQ(RuntimeValues::hash(a), RuntimeValues::hash(wrap(1)));
    EXPECT_FALSE(RuntimeValues::equal(a, wrap(2)));
    const Value copied = RuntimeValues::copy(a);
    const Value inner = copied.as<ObjectValue>().rawField(FieldKey(line, "start"));
    // The inner point has to be replaced too. If the copy shared it, a write through the copy's
    // start would show up in the source.
    EXPECT_FALSE(inner.sameReference(a.as<ObjectValue>().rawField(FieldKey(line, "start"))));
    EXPECT_TRUE(RuntimeValues::equal(copied, a));
}

// A copy and its source are independent whichever side is written and
// however the copy was made: outside a transaction (the copy of the view
// the object was made with) or inside one (through its copy source), and
// with the write rolled back.
TEST(ObjectValue, ACopyAndItsSourceAreWrittenApart) {
    const AggregateInfoPtr layout = pointLayout();
    enum class Side { Source, Copy };
    // copyInTransaction chooses how the copy comes about, writeInRolledBackTransaction whether the
    // write is undone before the checks. Each of the three setups appears twice, once for either
    // side being written.
    struct Case {
        const char* name;
        bool copyInTransaction;
        bool writeInRolledBackTransaction;
        Side written;
    };
    for (const Case& row : {Case{"plain copy, source written", false, false, Side::Source},
                            Case{"plain copy, copy written", false, false, Side::Copy},
                            Case{"copy in a transaction, source written", true, false, Side::Source},
                            Case{"copy in a transaction, copy written", true, false, Side::Copy},
                            Case{"write rolled back, source written", false, true, Side::Source},
                            Case{"write rolled back, copy written", false, true, Side::Copy}}) {
        SCOPED_TRACE(row.name);
        const Value source = point(layout, valueType(), 1, 2);
        Value copied;
        if (row.copyInTransaction) {
            // The copy is made inside the transaction and used after it. commit has to come before
            // close, because close alone would roll back.
            const auto transaction = RuntimeStateTransaction::open();
            copied = RuntimeValues::copy(source);
            transaction->commit();
            transaction->close();
        } else {
            copied = RuntimeValues::copy(source);
        }
        // ASSERT ends the test here, since the later checks say nothing unless both sides start
        // out equal.
        ASSERT_TRUE(RuntimeValues::equal(copied, source));
        // References to the two locals, so the same checks serve both directions.
        const Value& written = row.written == Side::Source ? source : copied;
        const Value& other = row.written == Side::Source ? copied : source;
        // Changes a plain cell and a nested list. The first shows whether the cells are shared,
        // the second whether the list is; writing a new list into the field would replace it and
        // hide that.
        const auto write = [&] {
            written.as<ObjectValue>().writeRawField(key("x"), Value::ofInteger(5));
            // A list changed in place through a borrowed read of its field.
            written.as<ObjectValue>().rawField(key("items")).as<RuntimeValues::ListValue>().list().add(
                Value::ofInteger(9));
        };
        if (row.writeInRolledBackTransaction) {
            // This branch writes x alone and leaves out the helper above, whose second step
            // changes the list without a field write.
            const auto transaction = RuntimeStateTransaction::open();
            written.as<ObjectValue>().writeRawField(key("x"), Value::ofInteger(5));
            transaction->close();  // not committed: rolled back
            EXPECT_EQ(written.as<ObjectValue>().rawField(key("x")).asInteger(), 1);
        } else {
            write();
            EXPECT_EQ(written.as<ObjectValue>().rawField(key("x")).asInteger(), 5);
            EXPECT_EQ(elementsOf(written.as<ObjectValue>().rawField(key("items"))),
                      (std::vector<std::int32_t>{1, 2, 9}));
        }
        // The other side keeps 1 and [1, 2] in each row, whether the write lasted or was undone.
        EXPECT_EQ(other.as<ObjectValue>().rawField(key("x")).asInteger(), 1);
        EXPECT_EQ(elementsOf(other.as<ObjectValue>().rawField(key("items"))), (std::vector<std::int32_t>{1, 2}));
        // The copy is complete: every field reads without a layout change.
        EXPECT_EQ(copied.as<ObjectValue>().readField(key("y"), layout).asInteger(), 2);
        EXPECT_EQ(copied.as<ObjectValue>().state()->publishedInfo(), layout);
    }
}

TEST(ObjectValue, HostAttachesOnce) {
    struct Host final : RuntimeValues::HostObject {};
    const auto object = ObjectValue::make(pointLayout(), identityType());
    const auto first = std::make_shared<Host>();
    object->attachHost(first);
    // Attaching the same pointer again is accepted. Another host is refused, and null is refused
    // as a missing value even though a host is already there.
    object->attachHost(first);
    EXPECT_EQ(messageOf<base::StateError>([&] { object->attachHost(std::make_shared<Host>()); }),
              "runtime object already has a host value");
    EXPECT_EQ(object->host(), first);
    // No migration has come between, so the layout recorded at the attachment is still the one
    // from creation.
    EXPECT_EQ(object->attachedInfo(), object->creationInfo());
    EXPECT_EQ(messageOf<base::MissingValueError>([&] { object->attachHost(nullptr); }), "value");
}

TEST(ObjectValue, MatchingLayoutIsReadWithoutStagingAnything) {
    const AggregateInfoPtr layout = pointLayout();
    const auto object = point(layout, identityType(), 1, 2);
    const auto transaction = RuntimeStateTransaction::open();
    EXPECT_EQ(object->readField(key("x"), layout).asInteger(), 1);
    // layout is the very pointer the object was made with, so the read has nothing to migrate. The
    // null journal shows that the open transaction was not given anything to keep for it.
    EXPECT_EQ(transaction->objectJournal(), nullptr);
    transaction->close();
    // A layout the state was never prepared for is migrated to (here with
    // every cell shared), in a transaction of its own.
    const AggregateInfoPtr next = pointLayout();
    // next has the same fields but is another layout object, and that alone starts the migration.
    // The value 1 is carried over, next becomes the published layout, and no transaction stays
    // current afterwards.
    EXPECT_EQ(object->readField(key("x"), next).asInteger(), 1);
    EXPECT_EQ(object->state()->publishedInfo(), next);
    EXPECT_EQ(RuntimeStateTransaction::current(), nullptr);
}

TEST(ObjectValue, ConfiguredFieldsAreReadAndWrittenThroughTheConfiguration) {
    const AggregateInfoPtr layout = pointLayout();
    // Cells are given for x and items only. y comes from the configuration, so the object starts
    // with two cells although the layout plans three.
    RuntimeObjectState::InitialValues cells{{key("x"), Value::ofInteger(1)},
                                                           {key("items"), integers({})}};
    const auto object = ObjectValue::make(layout, valueType(), cells, ConfiguredFields({{key("y"), Value::ofInteger(7)}}));
    EXPECT_FALSE(object->cells()->containsKey(key("y")));
    // The layout check fills the absent cell from the configuration.
    EXPECT_EQ(object->readField(key("y"), layout).asInteger(), 7);
    EXPECT_EQ(object->cells()->get(key("y")).asInteger(), 7);
    // A configured field is written to the configuration, not to its cell.
    object->writeRawField(key("y"), Value::ofInteger(8));
    // From here y exists twice: the configuration says 8 while the cell keeps the 7 it was filled
    // with. rawField answers from the configuration, so the cell of a configured field must not be
    // taken for its current value.
    EXPECT_EQ(object->rawField(key("y")).asInteger(), 8);
    EXPECT_EQ(object->cells()->get(key("y")).asInteger(), 7);
    // The copy has to bring the configured 8 along; a copy of the cells alone would fall back to
    // 7.
    const Value copied = RuntimeValues::copy(Value(object));
    EXPECT_EQ(copied.as<ObjectValue>().rawField(key("y")).asInteger(), 8);
}

TEST(ObjectValue, ConfigurationWritesFollowTheTransaction) {
    const AggregateInfoPtr layout = pointLayout();
    // No cells are passed at all, so y can come from nowhere but the configuration, and the
    // rollback has to restore it there from 8 to 7.
    const auto object = ObjectValue::make(layout, valueType(), {}, ConfiguredFields({{key("y"), Value::ofInteger(7)}}));
    {
        const auto transaction = RuntimeStateTransaction::open();
        object->writeRawField(key("y"), Value::ofInteger(8));
        EXPECT_EQ(object->rawField(key("y")).asInteger(), 8);
        transaction->close();  // not committed: rolled back
    }
    EXPECT_EQ(object->rawField(key("y")).asInteger(), 7);
}

TEST(ObjectValue, FieldWritesFollowTheTransaction) {
    const AggregateInfoPtr layout = pointLayout();
    const auto object = point(layout, identityType(), 1, 2);
    {
        const auto transaction = RuntimeStateTransaction::open();
        object->writeRawField(key("x"), Value::ofInteger(5));
        // Inside the transaction its own thread already sees the staged 5. After the close without
        // commit the 1 from before is back.
        EXPECT_EQ(object->readField(key("x"), layout).asInteger(), 5);
        transaction->close();  // not committed: rolled back
    }
    EXPECT_EQ(object->readField(key("x"), layout).asInteger(), 1);
    {
        // The same steps with a commit before the close: now 6 stays.
        const auto transaction = RuntimeStateTransaction::open();
        object->writeRawField(key("x"), Value::ofInteger(6));
        transaction->commit();
        transaction->close();
    }
    EXPECT_EQ(object->readField(key("x"), layout).asInteger(), 6);
}

// Names with equal string hashes ("Aa" and "BB" collide, and so do strings
// made of such blocks), so equality is decided past the hash: in the word
// loop, in the tail, or by the owner.
TEST(FieldKeyEquality, DecidedPastAnEqualHash) {
    // Differs from pointDefinition in the member index only, so the last row has equal names and
    // is decided by the owner.
    const core::DefinitionId other = core::DefinitionId(pointDefinition.group(), pointDefinition.memberIndex() + 1);
    struct Case {
        FieldKey left;
        FieldKey right;
        bool equal;
    };
    // With the usual multiplier of 31, "Aa" hashes to 65 * 31 + 97 = 2112 and "BB" to 66 * 31 + 66
    // = 2112, and swapping such blocks in a longer name keeps its hash. Ten characters leave two
    // for the tail. Sixteen fill whole words of four or eight bytes, so that row differs in the
    // last word of the loop.
    const std::vector<Case> cases = {
        {key("Aa"), key("Aa"), true},
        {key("Aa"), key("BB"), false},
        {key("AaAaAaAaAa"), key("AaAaAaAaAa"), true},
        {key("AaAaAaAaAa"), key("BBAaAaAaAa"), false},  // in the first word
        {key("AaAaAaAaAa"), key("AaAaAaAaBB"), false},  // in the tail
        {key("AaAaAaAaAaAaAaAa"), key("AaAaAaAaAaAaAaBB"), false},
        {key("x"), FieldKey(other, "x"), false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.left.toString() + " " + each.right.toString());
        // Guards the table itself: if two names of one owner did not collide, the hash would tell
        // them apart and the name comparison would not be tested. The row with another owner is
        // skipped, as its hashes need not agree.
        if (each.left.owner() == each.right.owner()) {
            EXPECT_EQ(each.left.hashCode(), each.right.hashCode());
        }
        EXPECT_EQ(each.left == each.right, each.equal);
    }
}

// Field nodes pass the plan index; the index paths must behave as the keyed
// ones: transactions, configured fields, and a wrong index (only slower).
TEST(ObjectValue, PositionalAccessBehavesAsKeyedAccess) {
    const AggregateInfoPtr layout = pointLayout();
    // x has a cell while y lives in the configuration, so the same kind of positional call is
    // tried on both storages.
    const auto object =
        ObjectValue::make(layout, identityType(), {{key("x"), Value::ofInteger(1)}, {key("items"), integers({})}},
                          ConfiguredFields({{key("y"), Value::ofInteger(7)}}));
    EXPECT_EQ(object->readField(key("y"), layout, 1).asInteger(), 7);
    object->writeRawField(key("x"), Value::ofInteger(2), layout, 0);
    object->writeRawField(key("x"), Value::ofInteger(3), layout, 2);  // wrong index: found by key
    // Index 1 belongs to y, so this read is misdirected as well and must still find x's 3.
    EXPECT_EQ(object->readField(key("x"), layout, 1).asInteger(), 3);
    object->writeRawField(key("y"), Value::ofInteger(8), layout, 1);
    EXPECT_EQ(object->readField(key("y"), layout, 1).asInteger(), 8);
    EXPECT_EQ(object->cells()->get(key("y")).asInteger(), 7);  // the configuration took the write
    {
        const auto transaction = RuntimeStateTransaction::open();
        object->writeRawField(key("x"), Value::ofInteger(4), layout, 0);
        EXPECT_EQ(object->readField(key("x"), layout, 0).asInteger(), 4);
        // A transaction is seen only by the thread that opened it: this thread reads its staged 4,
        // the other one the published 3. join comes before the check, so the result is written
        // before it is read.
        std::int32_t seenElsewhere = 0;
        std::thread([&] { seenElsewhere = object->readField(key("x"), layout, 0).asInteger(); }).join();
        EXPECT_EQ(seenElsewhere, 3);
        transaction->close();  // not committed: rolled back
    }
    EXPECT_EQ(object->readField(key("x"), layout, 0).asInteger(), 3);
    // The writes have left the type alone: it is still the one given at creation.
    EXPECT_EQ(object->type(), object->creationType());
    // A write with a layout the object does not know fails, where a read would migrate the object
    // to it. A writer must therefore have the state brought to its layout first.
    EXPECT_EQ(messageOf<RuntimeValues::StateMigrationFailure>(
                  [&] { object->writeRawField(key("x"), Value::ofInteger(5), pointLayout(), 0); })
                  .rfind("runtime state schema has not been prepared: ", 0),
              0U);
}

// ---- the thrown-value message

struct MessageCase {
    const char* name;
    // A factory and not a finished value, so the guest object is built when its test runs and not
    // when the cases are registered.
    std::function<Value()> object;
    std::string expected;
};

class ThrownMessage : public ::testing::TestWithParam<MessageCase> {};

TEST_P(ThrownMessage, FollowsTheFirstField) {
    // value_or turns a missing message into empty text, which then shows up as an ordinary
    // mismatch.
    EXPECT_EQ(VeskThrownException(GetParam().object(), nullptr).message().value_or(""), GetParam().expected);
}

// The rows spell out one rule: a string in the first field is the message, otherwise the
// definition's name is. "boom" is such a string. An object without fields, one that begins with
// the integer x, and one whose string was never set give "Empty", "Point" and "Failure".
INSTANTIATE_TEST_SUITE_P(
    Objects, ThrownMessage,
    ::testing::Values(MessageCase{"StringFirstField", [] { return guestObject({definitionId(40)}, "boom"); }, "boom"},
                      MessageCase{"NoFields",
                                  [] {
                                      return Value(ObjectValue::make(objectLayout(definitionId(41), "Empty", {}),
                                                                     declaredType(41)));
                                  },
                                  "Empty"},
                      MessageCase{"IntegerFirstField",
                                  [] { return Value(point(pointLayout(), identityType(), 1, 2)); }, "Point"},
                      MessageCase{"UnsetStringField",
                                  [] {
                                      // The field is planned as a string, but nothing is written
                                      // after make. The planned type is not enough for a message;
                                      // the cell has to hold a value.
                                      const core::DefinitionId failure = definitionId(42);
                                      return Value(ObjectValue::make(
                                          objectLayout(failure, "Failure",
                                                       {fieldPlan(failure, "message", 0, core::testing::stringType())}),
                                          declaredType(42)));
                                  },
                                  "Failure"}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- nodes

class ObjectNodes : public ::testing::Test {
protected:
    // Builds a node that reads from the object in slot 0, where run puts its argument. index is
    // the field's position in the layout, 0 for x and 2 for items, and goes together with the
    // name.
    ExpressionPtr readField(const char* name, std::size_t index) {
        return std::make_unique<const ExpressionNodes::ReadField>(kit.at(), false, kit.read(objectSlot(0)), key(name),
                                                                  index);
    }
    Value run(StatementPtr body, Value object) {
        // The frame has two slots: slot 0 takes the single parameter, slot 1 is free for a local,
        // such as the list in the write tests. The tree is moved into the root, so a body serves
        // one run only.
        const auto root = kit.function("f", {objectSlot(0)}, std::move(body), 2);
        return callWith(*root, *state, {std::move(object)});
    }

    RunState state;
    TreeKit kit;
    // googletest builds a new fixture for each test, so objects within one test share this pointer
    // and different tests do not.
    AggregateInfoPtr layout = pointLayout();
};

TEST_F(ObjectNodes, ReadFieldOfAValueObjectGivesDistinctCopies) {
    const Value object = point(layout, valueType(), 1, 2);
    // Both runs read the same stored list. Equal contents in two different lists show that the
    // read node copies on the way out, while rawField hands out the stored list itself.
    const Value first = run(kit.block(kit.returns(readField("items", 2))), object);
    const Value second = run(kit.block(kit.returns(readField("items", 2))), object);
    EXPECT_TRUE(RuntimeValues::equal(first, second));
    EXPECT_FALSE(first.sameReference(second));
    first.as<RuntimeValues::ListValue>().list().add(Value::ofInteger(3));
    EXPECT_EQ(elementsOf(object.as<ObjectValue>().rawField(key("items"))), (std::vector<std::int32_t>{1, 2}));

}

TEST_F(ObjectNodes, ReadingAFieldNeverGivenAValueFails) {
    // Caught by hand because the error code is checked besides the message; FAIL is reached only
    // if the read returns. readField on the object gives the empty value for such a cell, and it
    // is the node that turns it into a guest exception.
    try {
        static_cast<void>(run(kit.block(kit.returns(readField("x", 0))), ObjectValue::make(layout, valueType())));
        FAIL();
    } catch (const VeskGuestException& failure) {
        EXPECT_EQ(failure.message().value_or(""), "field has not been initialized");
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION);
    }
}

TEST_F(ObjectNodes, WriteFieldStoresACopy) {
    const Value object = point(layout, valueType(), 1, 2);
    // Slot 1 goes on holding the list after the write and is read once more for the return. The
    // value therefore has another holder, and the write must copy it.
    const FrameBinding list = objectSlot(1);
    auto body = kit.block(
        kit.write(list, kit.literal(integers({5}))),
        std::make_unique<const StatementNodes::WriteField>(kit.at(), kit.read(objectSlot(0)), kit.read(list),
                                                           key("items"), 2),
        kit.returns(kit.read(list)));
    const Value assigned = run(std::move(body), object);
    // If the field had taken the local's list itself, it could read [5, 6] after this add.
    assigned.as<RuntimeValues::ListValue>().list().add(Value::ofInteger(6));
    EXPECT_EQ(elementsOf(object.as<ObjectValue>().rawField(key("items"))), (std::vector<std::int32_t>{5}));
}

// A fresh list per run, remembering which one it made last.
class FreshList final : public ExpressionNode {
public:
    // made refers to a pointer owned by the test, which must outlive the node. Through the
    // reference execute can record the list although it is const.
    FreshList(NodePosition position, const RuntimeValues::HeapObject*& made)
        : ExpressionNode(std::move(position)), made_(made) {}
    [[nodiscard]] Value execute(Frame&) const override {
        Value list = integers({5});
        // Keeps the bare address without a share in the list, so it is good for comparing but does
        // not keep the list alive.
        made_ = list.heap();
        return list;
    }

private:
    const RuntimeValues::HeapObject*& made_;
};

// A value nothing else holds (a computed one, a parameter at its one read) is
// stored as it is, not copied: a chain of nested value objects copied at
// every level made building it quadratic.
TEST_F(ObjectNodes, WriteFieldKeepsAValueHandedOver) {
    const FrameBinding list = objectSlot(1);
    const RuntimeValues::HeapObject* made = nullptr;
    // Stores the given expression's value into items of the object in slot 0. The node takes the
    // expression over, so each tree needs its own.
    auto store = [&](ExpressionPtr value) {
        return std::make_unique<const StatementNodes::WriteField>(kit.at(), kit.read(objectSlot(0)), std::move(value),
                                                                  key("items"), 2);
    };
    const Value computed = point(layout, valueType(), 1, 2);
    static_cast<void>(run(kit.block(store(std::make_unique<const FreshList>(kit.at(), made)), kit.returns(kit.integer(0))),
                          computed));
    // Equal addresses prove that no copy came between. The field still holds the list, so the
    // address cannot have passed to another one meanwhile.
    EXPECT_EQ(computed.as<ObjectValue>().rawField(key("items")).heap(), made);
    const Value taken = point(layout, valueType(), 1, 2);
    // Now the list goes through slot 1 and leaves it by TakeLocal, which counts as handing the
    // value over. A plain kit.read of the same slot leads to a copy, as the test before shows.
    static_cast<void>(run(kit.block(kit.write(list, std::make_unique<const FreshList>(kit.at(), made)),
                                    store(std::make_unique<const ExpressionNodes::TakeLocal>(kit.at(), list)),
                                    kit.returns(kit.integer(0))),
                          taken));
    EXPECT_EQ(taken.as<ObjectValue>().rawField(key("items")).heap(), made);
}

TEST_F(ObjectNodes, FieldWriteCopiesToAMirroredHostOnlyThroughTheRunsHostSide) {
    // Both structs are host values, but only Mirror derives from HostApplicationInstance, and that
    // base is what sends a field write on to the host side.
    struct Carried final : RuntimeValues::HostObject {};
    struct Mirror final : HostApplicationInstance {};
    const FieldWriteNode writer;
    const auto carrying = point(layout, identityType(), 1, 2);
    carrying->attachHost(std::make_shared<Carried>());
    writer.execute(*carrying, key("x"), Value::ofInteger(3), *state, 0);  // a carried host object is no mirror
    EXPECT_EQ(carrying->rawField(key("x")).asInteger(), 3);

    const auto mirrored = point(layout, identityType(), 1, 2);
    mirrored->attachHost(std::make_shared<Mirror>());
    // No bridge is installed in this run, so reaching the host side shows itself as this failure.
    EXPECT_EQ(messageOf<base::StateError>([&] { writer.execute(*mirrored, key("x"), Value::ofInteger(3), *state, 0); }),
              "Vesk Java application bridge is not installed");
    // The failed host step does not undo the guest write: x reads 3, not the 1 it was made with.
    EXPECT_EQ(mirrored->rawField(key("x")).asInteger(), 3);  // the guest value is stored first
    // A field missing from the layout fails at the plan lookup and does not get as far as the
    // host, as the different message shows.
    EXPECT_EQ(messageOf<base::StateError>([&] { writer.execute(*mirrored, key("z"), Value::ofInteger(3), *state, 0); }),
              "runtime field plan is absent: FieldKey[owner=" + pointDefinition.toString() + ", name=z]");
}

// Once a cell has met its own type in a plain value, the write node's direct
// path decides a plain value by its kind: every other kind, the guest null and
// a heap value still meet the type check and leave the field as it was.
TEST_F(ObjectNodes, DirectFieldWriteStillChecksValuesOfAnotherKind) {
    const FieldWriteNode writer;
    const auto object = point(layout, identityType(), 1, 2);
    writer.execute(*object, key("x"), Value::ofInteger(3), *state, 0);
    EXPECT_EQ(object->rawField(key("x")).asInteger(), 3);
    const std::string mismatch = "runtime state field value does not match its schema: FieldKey[owner=" +
                                 pointDefinition.toString() + ", name=x]";
    // The long 3 and the double 3.0 equal the stored number and are refused all the same: a write
    // does not convert between kinds.
    const Value others[] = {Value::ofLong(3), Value::ofBoolean(true), Value::ofDouble(3.0), Value::null(),
                            RuntimeValues::StringValue::fromUtf8("3")};
    // The kind is printed with a failure, since the expected message is the same for each value
    // and would not tell which one failed.
    for (const Value& other : others) {
        EXPECT_EQ(messageOf<RuntimeValues::StateMigrationFailure>(
                      [&] { writer.execute(*object, key("x"), other, *state, 0); }),
                  mismatch)
            << static_cast<int>(other.kind());
        EXPECT_EQ(object->rawField(key("x")).asInteger(), 3);
    }
    // The empty value is not Value::null(), which the loop above saw refused. Storing it puts the
    // cell back into the state of a field that was never set.
    writer.execute(*object, key("x"), Value(), *state, 0);  // the empty reference always fits
    EXPECT_TRUE(object->rawField(key("x")).isEmpty());
}

// `o.x = o.x op y` built as one in-place update and as its separate read
// and write: the same field value or failure, and the same observation
// reports, whatever path the object takes. Each form runs twice on an
// object of its own, so the direct path meets a cell that knows its type.
TEST_F(ObjectNodes, FieldUpdateBehavesAsItsSeparateReadAndWrite) {
    using ExpressionNodes::BinaryOperator;
    struct Mirror final : HostApplicationInstance {};
    constexpr std::int32_t intMax = std::numeric_limits<std::int32_t>::max();
    struct Case {
        const char* name;
        BinaryOperator op;
        // The right operand of the operator, built into the tree as a literal. It is not the
        // object's field y, which is 2 in the filled points.
        std::int32_t y;
        // A factory, because a form must start from an untouched object; on a shared one the first
        // form's result would feed the next.
        std::function<Ref<ObjectValue>()> make;
        bool inTransaction;
        const char* expected;  // the reports, then x after both runs or the first failure
    };
    // Both runs count. Direct gives 1 + 1 + 1 = 3, ValueObject 2 * 3 * 3 = 18, InTransaction 4 - 1
    // - 1 = 2 and Observed 1 + 2 + 2 = 5. Wraps goes from 2147483647 to -2147483648 and then to
    // -2147483647. The failing rows stop in their first run and expect its message.
    const std::vector<Case> cases = {
        {"Direct", BinaryOperator::Add, 1, [&] { return point(layout, identityType(), 1, 2); }, false, "3"},
        {"Wraps", BinaryOperator::Add, 1, [&] { return point(layout, identityType(), intMax, 2); }, false,
         "-2147483647"},
        {"ValueObject", BinaryOperator::Multiply, 3, [&] { return point(layout, valueType(), 2, 2); }, false, "18"},
        {"NeverSet", BinaryOperator::Add, 1, [&] { return ObjectValue::make(layout, valueType()); }, false,
         "field has not been initialized"},
        {"DivisionByZero", BinaryOperator::Divide, 0, [&] { return point(layout, identityType(), 4, 2); }, false,
         "division by zero"},
        {"InTransaction", BinaryOperator::Subtract, 1, [&] { return point(layout, identityType(), 4, 2); }, true, "2"},
        {"Observed", BinaryOperator::Add, 2, [&] { return point(layout, identityType(), 1, 2); }, false,
         "read 0; changed 0: 1 -> 3; read 0; changed 0: 3 -> 5; 5"},
        {"HostMirror", BinaryOperator::Add, 1,
         [&] {
             auto object = point(layout, identityType(), 1, 2);
             object->attachHost(std::make_shared<Mirror>());
             return object;
         },
         false, "Vesk Java application bridge is not installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fused update's right operand: the literal, or arithmetic over it (run between the read and the write).
        auto outcome = [&](bool fused, bool computedRight = false) {
            // Reports, end value and failure all go into one string, so a single comparison covers
            // what a form did and in which order.
            const Ref<ObjectValue> object = c.make();
            std::string seen;
            // Declared outside the if so that it lives until the outcome is returned; inside, it
            // would be gone before the update runs.
            FieldObservations::SubscriptionPtr subscription;
            if (std::string_view(c.name) == "Observed") {
                // Rows that do not subscribe leave seen empty, so they expect the final value or
                // message alone. With a subscription each run must report the read of index 0
                // before the change: 1 -> 3 in the first run, 3 -> 5 in the second.
                subscription = object->observationsForWrite().subscribe(
                    std::nullopt, layout, [&](std::int32_t index) { seen += "read " + std::to_string(index) + "; "; },
                    [&](const FieldObservations::Change& change) {
                        seen += "changed " + std::to_string(change.field) + ": " +
                                std::to_string(change.previous.asInteger()) + " -> " +
                                std::to_string(change.current.asInteger()) + "; ";
                    });
            }
            // The fused form gets the object, the read of x and the right operand as separate
            // parts; the other form nests the same read in an operator and that in a WriteField.
            // The computed right operand is y + 0: the same number, but from a node that has work
            // to do between read and write.
            const StatementPtr update =
                fused ? StatementNodes::makeNumericFieldWrite(
                            StatementNodes::FieldNumbers::Integer, c.op, kit.at(), kit.read(objectSlot(0)), kit.at(),
                            readField("x", 0),
                            computedRight ? ExpressionNodes::makeIntegerBinary(BinaryOperator::Add, kit.at(),
                                                                               kit.integer(c.y), kit.integer(0))
                                          : kit.integer(c.y),
                            true, key("x"), 0)
                      : std::make_unique<const StatementNodes::WriteField>(
                            kit.at(), kit.read(objectSlot(0)),
                            ExpressionNodes::makeIntegerBinary(c.op, kit.at(), readField("x", 0), kit.integer(c.y)),
                            key("x"), 0);
            // Makes sure that two kinds of node are compared. Had the factory given back a
            // WriteField, the fused form would only be tested against itself.
            EXPECT_EQ(dynamic_cast<const StatementNodes::WriteField*>(update.get()) == nullptr, fused);
            const CallArguments arguments{state.get(), {}, nullptr};
            // The frame is built by hand on one slot, so the same statement node can run twice on
            // one object without a function around it. It gets a pointer to the slot, so the slot
            // must outlive it.
            Value slot = Value(object);
            Frame frame(arguments, &slot, 1);
            try {
                // Both runs share the one transaction, so the second has to read the 3 staged by
                // the first before it stores 2. Without a transaction the pointer is null and the
                // commit is skipped.
                const auto transaction = c.inTransaction ? RuntimeStateTransaction::open() : nullptr;
                for (int run = 0; run < 2; ++run) {
                    static_cast<void>(update->executeVoid(frame));
                }
                if (transaction != nullptr) {
                    transaction->commit();
                    transaction->close();
                }
            } catch (const std::exception& failure) {
                return seen + failure.what();
            }
            return seen + std::to_string(object->rawField(key("x")).asInteger());
        };
        // The separate form is held against the written expectation, and both fused forms against
        // the separate one. A fault in the expected text thus fails on its own line and not as a
        // difference between the forms.
        const std::string separate = outcome(false);
        EXPECT_EQ(separate, c.expected);
        EXPECT_EQ(outcome(true), separate);
        EXPECT_EQ(outcome(true, true), separate);
    }
}

// An Integer operator reads a field of an object local from its direct cell;
// every other case is the field node's own read.
TEST_F(ObjectNodes, IntegerOperatorReadsAFieldAsTheFieldNodeDoes) {
    // A function, because a run uses up its tree. The sum is 10 + x.
    const auto sum = [&] {
        return kit.block(kit.returns(ExpressionNodes::makeIntegerBinary(ExpressionNodes::BinaryOperator::Add, kit.at(),
                                                                        kit.integer(10), readField("x", 0))));
    };
    EXPECT_EQ(run(sum(), point(layout, identityType(), 1, 2)).asInteger(), 11);
    const auto staged = point(layout, identityType(), 1, 2);
    {
        const auto transaction = RuntimeStateTransaction::open();
        staged->writeRawField(key("x"), Value::ofInteger(5));
        // The staged 5 must count, giving 15. Reading the published cell past the transaction
        // would give 10 + 1 = 11.
        EXPECT_EQ(run(sum(), staged).asInteger(), 15);
        transaction->close();
    }
    // An empty cell must not pass for a number: the operator has to end in the field node's own
    // failure.
    EXPECT_EQ(
        messageOf<VeskGuestException>([&] { static_cast<void>(run(sum(), ObjectValue::make(layout, valueType()))); }),
        "field has not been initialized");
}

// Point's initializer (receiver, x, y = default): x = p0; y = provided(1) ? p1 : -1; returns 99.
class Construction : public ObjectNodes {
protected:
    Construction() {
        // Slot 0 holds the object being built, slots 1 and 2 the two integer parameters.
        const FrameBinding receiver = objectSlot(0);
        const FrameBinding p0 = intSlot(1);
        const FrameBinding p1 = intSlot(2);
        auto write = [&](const char* name, std::size_t index, ExpressionPtr value) {
            return std::make_unique<const StatementNodes::WriteField>(kit.at(), kit.read(receiver), std::move(value),
                                                                      key(name), index);
        };
        // y is written in both branches, so it is set whether or not its argument came.
        // ParameterProvided counts parameters without the receiver: p1 is parameter 1 although it
        // sits in slot 2.
        auto body = kit.block(
            write("x", 0, kit.read(p0)),
            kit.ifElse(std::make_unique<const ExpressionNodes::ParameterProvided>(kit.at(), 1),
                       kit.block(write("y", 1, kit.read(p1))), kit.block(write("y", 1, kit.integer(-1)))),
            kit.returns(kit.integer(99)));
        // Declares two parameters, of which the one at index 1 may be left out. The final 3 is the
        // number of slots for receiver, p0 and p1.
        initializer = std::make_shared<const FunctionRootNode>(
            "init", "test", std::vector<FrameBinding>{receiver, p0, p1}, std::nullopt, kit.occurrence(),
            core::CoreConstructorParameters({2, {1}}), std::move(body), 3);
        // construct() passes on only the handle, so the handle has to be bound before the first
        // construction runs.
        handle->bind(initializer);
    }

    Value construct(std::vector<std::int32_t> values) {
        std::vector<ExpressionPtr> fields;
        std::vector<std::int32_t> indices;
        // Values are matched to parameters by index. {3, 4} gives the indices 0 and 1; {3} gives 0
        // alone and so leaves parameter 1 unprovided.
        for (std::size_t i = 0; i < values.size(); ++i) {
            fields.push_back(kit.integer(values[i]));
            indices.push_back(static_cast<std::int32_t>(i));
        }
        auto construct = std::make_unique<const ExpressionNodes::Construct>(
            kit.at(), 2, layout, handle,
            std::make_unique<const ExpressionNodes::TypeDescriptor>(kit.at(), valueType(), std::vector<std::int32_t>{},
                                                                    std::vector<FrameBinding>{}),
            std::move(fields), std::move(indices));
        const auto root = kit.function("caller", {}, kit.block(kit.returns(std::move(construct))), 0);
        return callWith(*root, *state, {});
    }

    // Member initializers run before the constructor's body, so the handle exists when the body
    // binds it.
    CallTargetHandlePtr handle = std::make_shared<CallTargetHandle>("init");
    std::shared_ptr<const FunctionRootNode> initializer;
};

// An initializer that keeps the owner's type arguments it was given.
class TypeArgumentsTarget final : public CallTarget {
public:
    // Reads arguments.construction without a check, so this target may only be called by a
    // construction. The values are copied out because the span is only a view. The empty result
    // does no harm, as the construct node returns the new object and not what the initializer
    // gives back.
    [[nodiscard]] Value call(const CallArguments& arguments) const override {
        const std::span<const Value> given = arguments.construction->typeArguments();
        received.assign(given.begin(), given.end());
        return Value();
    }
    [[nodiscard]] std::string toString() const override { return "init"; }
    // mutable because call is const and still has to record what it was given.
    mutable std::vector<Value> received;
};

TEST_F(ObjectNodes, ConstructionPassesTheTypesArgumentsAsTheOwners) {
    const auto target = std::make_shared<const TypeArgumentsTarget>();
    const auto initializer = std::make_shared<CallTargetHandle>("init");
    initializer->bind(target);
    // The same definition with one string argument, so exactly one type argument has to arrive.
    const core::CoreTypePtr boxed = declaredType(30, {core::testing::stringType()});
    auto construct = std::make_unique<const ExpressionNodes::Construct>(
        kit.at(), 0, layout, initializer,
        std::make_unique<const ExpressionNodes::TypeDescriptor>(kit.at(), boxed, std::vector<std::int32_t>{},
                                                                std::vector<FrameBinding>{}),
        std::vector<ExpressionPtr>{}, std::vector<std::int32_t>{});
    const auto root = kit.function("caller", {}, kit.block(kit.returns(std::move(construct))), 0);
    const Value made = callWith(*root, *state, {});
    EXPECT_EQ(RuntimeValues::runtimeType(made), RuntimeValues::RuntimeType::of(boxed));
    // Stops the test before received[0] is touched if no argument arrived.
    ASSERT_EQ(target->received.size(), 1U);
    // The argument arrives as a guest value that stands for a type; require gives back the type,
    // which is compared by content.
    EXPECT_EQ(TypeValues::require(target->received[0]), *core::testing::stringType());
}

TEST_F(Construction, ReturnsTheObjectWithDefaultsAppliedByTheInitializer) {
    const Value full = construct({3, 4});
    ASSERT_EQ(full.kind(), RuntimeValues::ValueKind::Object);  // not the initializer's 99
    EXPECT_EQ(full.as<ObjectValue>().rawField(key("x")).asInteger(), 3);
    EXPECT_EQ(full.as<ObjectValue>().rawField(key("y")).asInteger(), 4);
    // The initializer writes x and y only, so items keeps the empty cell of a new object.
    EXPECT_TRUE(full.as<ObjectValue>().rawField(key("items")).isEmpty());
    // Only x is given, so ParameterProvided is false for parameter 1 and the else branch stores
    // -1.
    const Value defaulted = construct({3});
    EXPECT_EQ(defaulted.as<ObjectValue>().rawField(key("y")).asInteger(), -1);
    EXPECT_EQ(RuntimeValues::runtimeType(defaulted), RuntimeValues::RuntimeType::of(valueType()));
}

}  // namespace
}  // namespace vesk::truffle::testing
