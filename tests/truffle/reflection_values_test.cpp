/*
 * Tests for the runtime values that describe classes, fields and field contexts, covering how they
 * are built, compared, hashed, printed, snapshotted and handled by the generic value operations.
 * The fixture supplies one complete field description; a test takes a copy, changes a part and
 * passes it to make, so a differing result can be traced to that part. Much of the behaviour turns
 * on the binding, which pairs an annotation runtime with a frozen flag and may itself be null.
 * Failures are matched by exception type and exact message, and inputs with several faults at once
 * pin down the order of the checks.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "core/content_hash.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/objects/field_plan.hpp"
#include "truffle/values/container_iterators.hpp"
#include "truffle/values/reflection_values.hpp"
#include "truffle/values/type_display_names.hpp"
#include "value_builders.hpp"

namespace vesk::truffle::testing {
namespace {

using RuntimeValues::ClassValue;
using RuntimeValues::FieldContextValue;
using RuntimeValues::FieldValue;
using RuntimeValues::ReflectionBinding;
using RuntimeValues::ReflectionBindingPtr;

// An annotation runtime that renders no type names.
class PlainAnnotations : public execution::AnnotationRuntime {
public:
    // Hands out no execution at all, so this stub suits only tests that need the runtime's
    // identity or its type relations.
    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override { return nullptr; }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations_; }

private:
    // Kept as a member because typeRelations returns a reference, which stays valid only as long
    // as this runtime lives.
    const core::CoreTypeRelations relations_{{}};
};

// One that does, marking its texts so the test sees who rendered them.
class NamingAnnotations final : public PlainAnnotations, public RuntimeValues::TypeDisplayNames {
public:
    // The result depends on nullability alone, so differently named non-null types all give
    // "shown:plain". The prefix keeps the result distinct from a type's own text.
    [[nodiscard]] std::string displayName(const core::CoreType& type) const override {
        return "shown:" + std::string(type.isNullable() ? "nullable" : "plain");
    }
};

// Category and nullability are fixed here, so the id and arguments alone tell these types apart.
// Tests call this repeatedly for the same type and expect the separately built results to compare
// equal.
core::CoreTypePtr builtinType(const char* id, std::vector<core::CoreTypePtr> arguments = {}) {
    return RuntimeValues::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::IDENTITY,
                                                core::CoreNullability::NON_NULL)
        .shared();
}

// The type a class value itself has: std.core.Class with the reflected type as its single
// argument.
core::CoreTypePtr classOf(const core::CoreTypePtr& reflected) { return builtinType("std.core.Class", {reflected}); }

// The remaining bytes are zeroed, so the id depends on the seed alone: declaration(1) gives an
// equal id each time, and declaration(9) a different one.
core::DefinitionId declaration(std::uint8_t seed) {
    core::ContentHash::Bytes bytes{};
    bytes[0] = seed;
    return core::DefinitionId(core::DefinitionGroupId(core::ContentHash::of(bytes)), 0);
}

// Callers name Failure and let Action be deduced. An exception of an unrelated type is not caught
// here and leaves the helper, so a wrong kind of failure cannot pass as the expected one.
template <typename Failure, typename Action>
void expectFailure(const char* message, Action action) {
    try {
        action();
        ADD_FAILURE() << "accepted; expected " << message;
    } catch (const Failure& failure) {
        // Compares the whole message, since the tests use it to tell which check fired first.
        EXPECT_STREQ(failure.what(), message);
    }
}

// Runtime text is UTF-16; converting it lets the tests compare with ordinary string literals and
// toString results.
std::string textOf(const Value& value) { return base::utf16ToUtf8(RuntimeText::textOf(value)); }

// GoogleTest builds a new fixture object for each test, so the annotation runtime is shared within
// a test but not between tests.
class ReflectionValuesTest : public ::testing::Test {
protected:
    // Bindings compare runtimes by identity, so tests that expect equal bindings must reuse this
    // one object.
    const std::shared_ptr<const PlainAnnotations> annotations = std::make_shared<const PlainAnnotations>();
    const core::CoreTypePtr point = builtinType("test.Point");
    const core::CoreTypePtr integerType = builtinType("std.core.Integer");
    const core::CoreTypePtr fieldType = builtinType("std.core.Field");
    // Occurrence 2 of declaration(1). Later tests change the occurrence and the declaration
    // separately, because equality and keys treat them differently.
    const core::DefinitionOccurrenceId owner{declaration(1), 2};

    // Makes a new, unfrozen binding on every call. Two results are separate objects yet equal, as
    // they hold the same runtime and flag.
    [[nodiscard]] ReflectionBindingPtr live() const { return ReflectionBinding::make(annotations, false); }

    // Returned by value, so a test can alter or move from its copy without affecting the next
    // call. The designated initializers must stay in the order in which Parts declares its
    // members.
    [[nodiscard]] FieldValue::Parts parts() const {
        return FieldValue::Parts{.type = fieldType,
                                 .ownerType = point,
                                 .owner = owner,
                                 .name = "x",
                                 .index = 0,
                                 .fieldType = integerType,
                                 .binding = live()};
    }
};

TEST_F(ReflectionValuesTest, ClassValueConstructionChecksInOrder) {
    // Both types are null here, so the message "type" proves that the value's own type is checked
    // before the reflected one.
    expectFailure<base::MissingValueError>("type",
                                           [&] { static_cast<void>(ClassValue::make(nullptr, nullptr, live())); });
    expectFailure<base::MissingValueError>(
        "reflectedType", [&] { static_cast<void>(ClassValue::make(classOf(point), nullptr, live())); });
    // With all three arguments null the runtime is reported, so ofAnnotations checks it before
    // either type. The next case supplies the runtime and reaches the type check.
    expectFailure<base::MissingValueError>(
        "annotations", [&] { static_cast<void>(ClassValue::ofAnnotations(nullptr, nullptr, nullptr)); });
    expectFailure<base::MissingValueError>(
        "type", [&] { static_cast<void>(ClassValue::ofAnnotations(nullptr, point, annotations)); });

    const auto unbound = ClassValue::make(classOf(point), point, nullptr);  // the binding is not tested
    EXPECT_EQ(unbound->binding(), nullptr);

    const auto fromAnnotations = ClassValue::ofAnnotations(classOf(point), point, annotations);
    ASSERT_NE(fromAnnotations->binding(), nullptr);
    EXPECT_EQ(fromAnnotations->binding()->annotations(), annotations);
    EXPECT_FALSE(fromAnnotations->binding()->frozen());
    EXPECT_TRUE(fromAnnotations->type() == RuntimeValues::RuntimeType::of(classOf(point)));
    EXPECT_TRUE(fromAnnotations->reflectedType() == RuntimeValues::RuntimeType::of(point));
}

TEST_F(ReflectionValuesTest, ClassValuesCompareByReflectedTypeAsGuestValuesAndByAllComponentsAsRecords) {
    const auto base = ClassValue::make(classOf(point), point, live());
    // Each of the next four values differs from base in one component: its own type, the frozen
    // flag, the runtime or the presence of a binding. All of them still reflect point.
    const auto otherOwnType = ClassValue::make(builtinType("std.core.Class"), point, live());
    const auto frozen = ClassValue::make(classOf(point), point, ReflectionBinding::make(annotations, true));
    const auto otherRuntime = ClassValue::ofAnnotations(classOf(point), point, std::make_shared<PlainAnnotations>());
    const auto unbound = ClassValue::make(classOf(point), point, nullptr);
    for (const auto& other : {otherOwnType, frozen, otherRuntime, unbound}) {
        // Guest equality and hash look at the reflected type only, while operator== on the
        // pointed-to records also sees the component that differs.
        EXPECT_TRUE(RuntimeValues::equal(base, other));
        EXPECT_EQ(RuntimeValues::hash(base), RuntimeValues::hash(other));
        EXPECT_FALSE(*base == *other);
    }
    // The hash is exactly that of the reflected type, which keeps it consistent with guest
    // equality.
    EXPECT_EQ(RuntimeValues::hash(base), point->hashCode());

    // Equal bindings made separately are the same record.
    const auto twin = ClassValue::make(classOf(point), point, live());
    EXPECT_TRUE(*base == *twin);
    EXPECT_EQ(base->hashCode(), twin->hashCode());

    const auto otherReflected = ClassValue::make(classOf(point), integerType, live());
    EXPECT_FALSE(RuntimeValues::equal(base, otherReflected));
    // A map keyed by class values holds one entry per reflected type.
    EXPECT_EQ(RuntimeValues::size(map({{base, integer(1)}, {frozen, integer(2)}, {otherReflected, integer(3)}})), 2);
}

TEST_F(ReflectionValuesTest, ClassValueTextIsTheDisplayNameOfTheReflectedType) {
    const auto naming = std::make_shared<const NamingAnnotations>();
    EXPECT_EQ(textOf(ClassValue::ofAnnotations(classOf(point), point, naming)), "shown:plain");
    // The value's own type still has the non-null point as its argument, so "nullable" can only
    // come from the reflected type.
    EXPECT_EQ(textOf(ClassValue::ofAnnotations(classOf(point), point->asNullable(), naming)), "shown:nullable");
    // A runtime without display names: the type's own text.
    EXPECT_EQ(textOf(ClassValue::ofAnnotations(classOf(point), point, annotations)), point->toString());

    // Construction accepts a null binding, so its absence surfaces only when the text is
    // requested. The same holds below for a binding without a runtime.
    const Value unbound = ClassValue::make(classOf(point), point, nullptr);
    expectFailure<base::MissingValueError>("binding", [&] { static_cast<void>(textOf(unbound)); });
    const Value withoutAnnotations = ClassValue::make(classOf(point), point, ReflectionBinding::make(nullptr, false));
    expectFailure<base::MissingValueError>("annotations", [&] { static_cast<void>(textOf(withoutAnnotations)); });
}

TEST_F(ReflectionValuesTest, FieldValueConstructionChecksPresenceBeforeTheIndex) {
    // Holds the expected message and the edit that provokes it. The first two edits also clear a
    // part that is checked later, so the message shows which check runs first.
    struct Case {
        const char* missing;
        std::function<void(FieldValue::Parts&)> change;
    };
    const std::vector<Case> cases{
        {"type",
         [](FieldValue::Parts& p) {
             p.type = nullptr;
             p.ownerType = nullptr;
         }},
        {"ownerType",
         [](FieldValue::Parts& p) {
             p.ownerType = nullptr;
             p.fieldType = nullptr;
         }},
        {"fieldType", [](FieldValue::Parts& p) { p.fieldType = nullptr; }},
    };
    for (const Case& testCase : cases) {
        FieldValue::Parts broken = parts();
        broken.index = -1;  // the presence checks come first
        testCase.change(broken);
        // The lambda moves from broken, which is fine because expectFailure runs its action once
        // and each pass builds new parts.
        expectFailure<base::MissingValueError>(testCase.missing,
                                               [&] { static_cast<void>(FieldValue::make(std::move(broken))); });
    }
    // Everything else is valid here, so the index check is finally reached. Zero, used just below,
    // is accepted.
    FieldValue::Parts negative = parts();
    negative.index = -1;
    expectFailure<base::ArgumentError>("field index must not be negative",
                                       [&] { static_cast<void>(FieldValue::make(std::move(negative))); });

    FieldValue::Parts unbound = parts();
    unbound.binding = nullptr;  // the binding is not tested
    const auto first = FieldValue::make(std::move(unbound));
    EXPECT_EQ(first->index(), 0);
    EXPECT_EQ(first->binding(), nullptr);
}

TEST_F(ReflectionValuesTest, FieldValueTextNamesEveryComponent) {
    FieldValue::Parts components = parts();
    components.index = 3;
    // Passed without std::move, so components stays whole and can be reused with other bindings
    // below.
    const Value field = FieldValue::make(components);
    // Stops before the binding and leaves the outer bracket open; each expectation adds its own
    // binding text and the closing bracket.
    const std::string head = "FieldValue[type=" + fieldType->toString() + ", ownerType=" + point->toString() +
                             ", owner=" + owner.toString() + ", name=x, index=3, fieldType=" + integerType->toString();
    // The runtime prints as the fixed word AnnotationRuntime, not as the name of the stub class.
    // The two closing brackets end the binding and then the field value.
    EXPECT_EQ(textOf(field), head + ", binding=ReflectionBinding[annotations=AnnotationRuntime, frozen=false]]");
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(owner.toString().rfind("DefinitionOccurrenceId[representative=", 0), 0u);

    // A null runtime, and then a null binding, print as "null". Class value text differs: there
    // both raise MissingValueError.
    components.binding = ReflectionBinding::make(nullptr, true);
    EXPECT_EQ(textOf(FieldValue::make(components)),
              head + ", binding=ReflectionBinding[annotations=null, frozen=true]]");
    components.binding = nullptr;
    EXPECT_EQ(textOf(FieldValue::make(components)), head + ", binding=null]");
}

TEST_F(ReflectionValuesTest, FieldValuesCompareByAllSevenComponents) {
    const Value base = FieldValue::make(parts());
    const Value twin = FieldValue::make(parts());  // a separate but equal binding
    EXPECT_TRUE(RuntimeValues::equal(base, twin));
    EXPECT_EQ(RuntimeValues::hash(base), RuntimeValues::hash(twin));
    EXPECT_TRUE(base.as<FieldValue>() == twin.as<FieldValue>());
    EXPECT_EQ(RuntimeValues::hash(base), base.as<FieldValue>().hashCode());

    // The label is only printed on failure, to show which row of the table broke.
    struct Case {
        const char* component;
        std::function<void(FieldValue::Parts&)> change;
    };
    // Ten rows cover the seven components: owner is varied in two ways, binding in three, and the
    // other five once each. A new component in Parts needs a row here.
    const std::vector<Case> cases{
        {"type", [](FieldValue::Parts& p) { p.type = builtinType("std.core.FieldHandle"); }},
        {"ownerType", [](FieldValue::Parts& p) { p.ownerType = builtinType("test.Other"); }},
        {"owner occurrence", [&](FieldValue::Parts& p) { p.owner = core::DefinitionOccurrenceId(declaration(1), 3); }},
        {"owner definition", [&](FieldValue::Parts& p) { p.owner = core::DefinitionOccurrenceId(declaration(9), 2); }},
        {"name", [](FieldValue::Parts& p) { p.name = "y"; }},
        {"index", [](FieldValue::Parts& p) { p.index = 1; }},
        {"fieldType", [](FieldValue::Parts& p) { p.fieldType = builtinType("std.core.Long"); }},
        {"frozen binding", [&](FieldValue::Parts& p) { p.binding = ReflectionBinding::make(annotations, true); }},
        {"other runtime",
         [](FieldValue::Parts& p) {
             // A second runtime of the same class still makes the bindings unequal, because the
             // runtime object itself is what counts.
             p.binding = ReflectionBinding::make(std::make_shared<PlainAnnotations>(), false);
         }},
        {"no binding", [](FieldValue::Parts& p) { p.binding = nullptr; }},
    };
    for (const Case& testCase : cases) {
        FieldValue::Parts changed = parts();
        testCase.change(changed);
        const Value other = FieldValue::make(std::move(changed));
        // Unlike class values, field values give the same answer for guest equality and for record
        // equality.
        EXPECT_FALSE(RuntimeValues::equal(base, other)) << testCase.component;
        EXPECT_FALSE(base.as<FieldValue>() == other.as<FieldValue>()) << testCase.component;
    }
}

TEST_F(ReflectionValuesTest, FieldValueKeyIsTheKeyOfTheObjectFieldItDescribes) {
    // Uses the same owner, name, index and field type as parts(), so the plan and the field value
    // describe one and the same field.
    const RuntimeValues::FieldPlan plan(RuntimeValues::FieldPlan::Parts{.owner = owner,
                                                                        .name = "x",
                                                                        .index = 0,
                                                                        .publicField = true,
                                                                        .interceptors = {},
                                                                        .type = integerType,
                                                                        .initializer = nullptr});
    const auto field = FieldValue::make(parts());
    EXPECT_TRUE(field->key() == plan.key());
    EXPECT_EQ(field->key().hashCode(), plan.key().hashCode());
    // Another occurrence of the same declaration names the same field.
    FieldValue::Parts otherOccurrence = parts();
    // Occurrence 7 replaces 2 and the key stays the same, although such a change makes the field
    // values themselves unequal.
    otherOccurrence.owner = core::DefinitionOccurrenceId(declaration(1), 7);
    EXPECT_TRUE(FieldValue::make(std::move(otherOccurrence))->key() == plan.key());
    EXPECT_EQ(field->name(), "x");
}

TEST_F(ReflectionValuesTest, SnapshotsFreezeTheBinding) {
    const auto field = FieldValue::make(parts());
    // Yields a field value whose binding is frozen but keeps the same runtime. The original keeps
    // its live binding, which is why the two are unequal while their keys match.
    const auto snapshot = field->snapshot();
    ASSERT_NE(snapshot->binding(), nullptr);
    EXPECT_TRUE(snapshot->binding()->frozen());
    EXPECT_EQ(snapshot->binding()->annotations(), annotations);
    EXPECT_FALSE(RuntimeValues::equal(Value(field), Value(snapshot)));  // the live binding differs
    EXPECT_TRUE(field->key() == snapshot->key());
    EXPECT_EQ(snapshot->index(), field->index());

    // A frozen binding is its own snapshot, so the snapshot of a snapshot is equal to it.
    const auto again = snapshot->snapshot();
    // Compares pointers: the frozen binding object is reused, not rebuilt. The field values around
    // it are compared only by content.
    EXPECT_EQ(again->binding(), snapshot->binding());
    EXPECT_TRUE(RuntimeValues::equal(Value(snapshot), Value(again)));
    EXPECT_EQ(RuntimeValues::hash(Value(snapshot)), RuntimeValues::hash(Value(again)));

    // Freezing a live binding requires a runtime, so a field built without one fails when the
    // snapshot is taken, not at construction. A missing binding is reported separately, as
    // "binding".
    FieldValue::Parts withoutAnnotations = parts();
    withoutAnnotations.binding = ReflectionBinding::make(nullptr, false);
    const auto orphan = FieldValue::make(std::move(withoutAnnotations));
    expectFailure<base::MissingValueError>("annotations", [&] { static_cast<void>(orphan->snapshot()); });
    FieldValue::Parts unbound = parts();
    unbound.binding = nullptr;
    const auto bare = FieldValue::make(std::move(unbound));
    expectFailure<base::MissingValueError>("binding", [&] { static_cast<void>(bare->snapshot()); });
}

TEST_F(ReflectionValuesTest, ReflectionBindingIsARecordOverItsRuntimeAndFlag) {
    const auto binding = live();
    EXPECT_TRUE(*binding == *live());
    EXPECT_EQ(binding->hashCode(), live()->hashCode());
    EXPECT_FALSE(*binding == *ReflectionBinding::make(annotations, true));
    EXPECT_FALSE(*binding == *ReflectionBinding::make(std::make_shared<PlainAnnotations>(), false));
    // With no runtime the hash depends on the flag alone, giving 1237 for false and 1231 for true,
    // so exact values can be tested. Bindings with a runtime are only compared with each other.
    EXPECT_EQ(ReflectionBinding::make(nullptr, false)->hashCode(), 1237);
    EXPECT_EQ(ReflectionBinding::make(nullptr, true)->hashCode(), 1231);

    const auto frozen = binding->snapshot();
    // Pointer comparisons: a live binding yields a new object, and a frozen one returns itself.
    EXPECT_NE(frozen, binding);
    EXPECT_EQ(frozen->snapshot(), frozen);
    EXPECT_EQ(ReflectionBinding::make(nullptr, true)->snapshot()->annotations(), nullptr);  // frozen: no check
    EXPECT_EQ(frozen->toString(), "ReflectionBinding[annotations=AnnotationRuntime, frozen=true]");
}

TEST_F(ReflectionValuesTest, FieldContextValuesAreRecordsOfTypeAndField) {
    expectFailure<base::MissingValueError>(
        "type", [&] { static_cast<void>(FieldContextValue::make(nullptr, FieldValue::make(parts()))); });
    // The empty braces make a null field pointer. Here point passes as the type, so the type is
    // checked for presence and not for being a field context.
    expectFailure<base::MissingValueError>("field", [&] { static_cast<void>(FieldContextValue::make(point, {})); });

    const core::CoreTypePtr contextType = builtinType("std.core.FieldContext", {point});
    const Value context = FieldContextValue::make(contextType, FieldValue::make(parts()));
    EXPECT_EQ(textOf(context), "FieldContextValue[type=" + contextType->toString() +
                                   ", field=" + FieldValue::make(parts())->toString() + "]");

    const Value twin = FieldContextValue::make(contextType, FieldValue::make(parts()));
    EXPECT_TRUE(RuntimeValues::equal(context, twin));
    EXPECT_EQ(RuntimeValues::hash(context), RuntimeValues::hash(twin));
    // Signed overflow is undefined in C++, so the sum is done in unsigned arithmetic, which wraps,
    // and is converted back at the end. For example, a type hash of 100000000 and a field hash of
    // 0 give 3100000000, which becomes -1194967296.
    const auto wrapped = [](std::int32_t n) { return static_cast<std::uint32_t>(n); };
    EXPECT_EQ(RuntimeValues::hash(context), static_cast<std::int32_t>(31 * wrapped(contextType->hashCode()) +
                                                                      wrapped(FieldValue::make(parts())->hashCode())));
    const Value otherType = FieldContextValue::make(builtinType("std.core.FieldContext"), FieldValue::make(parts()));
    // The snapshot differs from the field only in its frozen binding, which is enough to make the
    // two contexts unequal.
    const Value otherField = FieldContextValue::make(contextType, FieldValue::make(parts())->snapshot());
    EXPECT_FALSE(RuntimeValues::equal(context, otherType));
    EXPECT_FALSE(RuntimeValues::equal(context, otherField));
}

TEST_F(ReflectionValuesTest, GenericOperationsShareReflectionValuesAndReportTheirTypes) {
    const core::CoreTypePtr contextType = builtinType("std.core.FieldContext", {point});
    // Pairs one value of each kind with the type it must report as its own. For the class value
    // that is std.core.Class of point, not point.
    const std::vector<std::pair<Value, core::CoreTypePtr>> values{
        {ClassValue::ofAnnotations(classOf(point), point, annotations), classOf(point)},
        {FieldValue::make(parts()), fieldType},
        {FieldContextValue::make(contextType, FieldValue::make(parts())), contextType},
    };
    for (const auto& [value, type] : values) {
        const std::string name = type->toString();
        // Copying hands back the same object, so these values are shared and not duplicated.
        EXPECT_TRUE(RuntimeValues::copy(value).sameReference(value)) << name;
        EXPECT_TRUE(RuntimeValues::runtimeType(value) == RuntimeValues::RuntimeType::of(type)) << name;
        // Dereferencing builtinId needs a built-in type, which holds because all three types come
        // from the builtinType helper above.
        EXPECT_TRUE(RuntimeValues::builtinType(value) == *RuntimeValues::RuntimeType::of(type).builtinId()) << name;
        // Size and iteration must raise StateError for these values, rather than report zero or an
        // empty iterator.
        expectFailure<base::StateError>("value has no size", [&] { static_cast<void>(RuntimeValues::size(value)); });
        expectFailure<base::StateError>("value is not iterable",
                                        [&] { static_cast<void>(RuntimeValues::nativeIteratorOf(value)); });
        // Kinds never equal each other, and a copied container shares them.
        for (const auto& [other, otherType] : values) {
            // Both loops bind references into the same vector, so equal addresses mean the same
            // row. Of the nine comparisons, only the three of a row with itself may be true.
            EXPECT_EQ(RuntimeValues::equal(value, other), &other == &value) << name;
        }
        // Copies a one-element list to show that the element inside remains the very same object,
        // while the copy still equals a newly built list.
        const Value copied = RuntimeValues::copy(list({value}));
        EXPECT_TRUE(copied.as<RuntimeValues::ListValue>().list().get(0).sameReference(value)) << name;
        EXPECT_TRUE(RuntimeValues::equal(copied, list({value})));
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
