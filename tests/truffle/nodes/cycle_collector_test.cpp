/*
 * Builds graphs of guest values that reference counting alone cannot free, runs the collector, and
 * checks what was reclaimed and what survived. Each object from node() carries a plain host object
 * and a resource whose constructors and destructors update a shared HostLedger, so the tests see
 * real destruction and not just the collector's own statistics. The collector is shared by the
 * whole process, so the fixture empties it before and after each test. Graphs are mostly built in
 * an inner scope or a helper, because a local that still names a node counts as an outside
 * reference and keeps its cycle alive. The later tests cover the candidate buffer and the
 * container types that the collector may skip.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/content_hash.hpp"
#include "test_support.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/cycle_collector.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/host_values.hpp"

namespace vesk::truffle::testing {
namespace {

using RuntimeValues::CycleCollector;
using RuntimeValues::FieldKey;
using RuntimeValues::ObjectValue;
using RuntimeValues::Ref;

// Field keys and the layout use this id, and the nodes are made with declaredType(40). Keep the
// two numbers equal so that layout and type name the same definition.
const core::DefinitionId nodeDefinition = definitionId(40);

FieldKey key(const char* name) { return FieldKey(nodeDefinition, name); }

core::CoreTypePtr dynamicType() { return core::CoreType::Special::make(core::CoreType::SpecialKind::DYNAMIC); }

RuntimeValues::RuntimeType hostType() {
    return RuntimeValues::RuntimeTypes::builtin("test.Host", {}, core::CoreValueCategory::IDENTITY,
                                                core::CoreNullability::NON_NULL);
}

// Counts the live host objects and open resources that guest values wrap.
struct HostLedger {
    // Rises by two for each node: one probe in its `host` field and one inside its resource.
    std::int32_t liveObjects = 0;
    std::int32_t openResources = 0;
};

// Counts itself in on construction and out on destruction. It shares ownership of the ledger, so a
// probe that outlives the fixture still has a valid counter to lower.
class ProbeObject final : public RuntimeValues::HostObject {
public:
    explicit ProbeObject(std::shared_ptr<HostLedger> ledger) : ledger_(std::move(ledger)) { ++ledger_->liveObjects; }
    ~ProbeObject() override { --ledger_->liveObjects; }

private:
    std::shared_ptr<HostLedger> ledger_;
};

// A resource closed when its last holder lets go of it.
class ProbeResource final : public RuntimeValues::HostResource {
public:
    // value_ is built from the member ledger_, because the parameter of nearly the same name has
    // already been moved from. This relies on ledger_ being declared before value_, since members
    // are initialised in declaration order.
    explicit ProbeResource(std::shared_ptr<HostLedger> ledger)
        : ledger_(std::move(ledger)), value_(std::make_shared<ProbeObject>(ledger_)) {
        ++ledger_->openResources;
    }
    ~ProbeResource() override { --ledger_->openResources; }
    [[nodiscard]] RuntimeValues::HostObjectPtr hostValue() const override { return value_; }

private:
    std::shared_ptr<HostLedger> ledger_;
    RuntimeValues::HostObjectPtr value_;
};

// A host object that keeps a guest value, as a pending callback does.
class GuestHolder final : public RuntimeValues::HostObject {
public:
    explicit GuestHolder(Value held) : held_(std::move(held)) {}

private:
    // Adds a count to the guest value that no guest field or container accounts for, so a
    // collection has to treat it as a reference from outside the graph.
    Value held_;
};

// Gives closures a target to be built with. The tests here look at what a closure captures and do
// not call it.
class NoTarget final : public CallTarget {
public:
    [[nodiscard]] Value call(const CallArguments&) const override { return Value(); }
    [[nodiscard]] std::string toString() const override { return "lambda"; }
};

// gtest makes a new fixture for each test, so the ledger starts at zero every time, while the
// collector carries its state from one test to the next.
class CycleCollectorTest : public ::testing::Test {
protected:
    // Each test starts with no candidates left by another and leaves no
    // cycle behind (the leak checker runs this suite).
    void SetUp() override { static_cast<void>(collector().collect()); }
    // Runs after the test body's locals are gone, so a cycle that a test deliberately kept alive
    // to its end is reclaimed here before the count is checked.
    void TearDown() override {
        static_cast<void>(collector().collect());
        EXPECT_EQ(liveNodes(), 0);
    }

    static CycleCollector& collector() { return CycleCollector::process(); }

public:
    // Node(next, host, resource), all of the dynamic type; host and resource
    // wrap probes of the ledger.
    [[nodiscard]] Ref<ObjectValue> node() const {
        // `next` is left unwritten for link() to fill. Objects that a test makes directly with
        // ObjectValue::make get no probes and are therefore invisible to liveNodes().
        Ref<ObjectValue> made = ObjectValue::make(layout_, declaredType(40));
        made->writeRawField(key("host"),
                            RuntimeValues::OpaqueValue::make(hostType(), std::make_shared<ProbeObject>(ledger_), u"h"));
        made->writeRawField(key("resource"),
                            RuntimeValues::OpaqueResource::make(hostType(), std::make_shared<ProbeResource>(ledger_),
                                                                u"r"));
        return made;
    }

    static void link(const Ref<ObjectValue>& from, Value to) { from->writeRawField(key("next"), to); }

    // Public, like node(), because the case lambdas call it through a CycleCollectorTest
    // reference, and C++ does not let a derived test class reach a protected member that way.
    // Storing the result in the captured node's `next` gives the cycle node -> closure -> node.
    [[nodiscard]] Value closureCapturing(Value captured) const {
        return RuntimeValues::ClosureValue::make({.target = std::make_shared<NoTarget>(),
                                                  .sourceDeclaration = std::nullopt,
                                                  .receiver = Value(),
                                                  .captures = {std::move(captured)},
                                                  .receiverTypeArguments = {},
                                                  .reifiedArguments = {},
                                                  .functionType = core::CoreType::Function::make(
                                                      dynamicType(), {}, core::CoreNullability::NON_NULL),
                                                  .annotations = nullptr});
    }

    // Puts the payload among the enum's values, so linking the result back to the payload gives
    // node -> enum value -> node.
    [[nodiscard]] static Value enumCarrying(Value payload) {
        core::ContentHash::Bytes bytes{};
        bytes[0] = 7;
        const core::DefinitionId definition(core::DefinitionGroupId(core::ContentHash::of(bytes)), 0);
        const std::vector<Value> values{std::move(payload)};
        return RuntimeValues::EnumValue::make(definition, containerType("test.Link").shared(), u"Link", u"To", values,
                                              nullptr);
    }

protected:
    // The nodes alive: every node holds one host object and one resource,
    // which holds another host object.
    [[nodiscard]] std::int32_t liveNodes() const {
        // Three live nodes must show as 6 objects and 3 resources; another ratio means some node
        // was freed in part. It is an EXPECT because gtest's ASSERT macros need a function that
        // returns void.
        EXPECT_EQ(ledger_->liveObjects, 2 * ledger_->openResources);
        return ledger_->openResources;
    }

    std::shared_ptr<HostLedger> ledger_ = std::make_shared<HostLedger>();
    // All three fields are dynamic, which lets `next` hold an object, a container, a closure or an
    // enum value without a separate layout for each case.
    RuntimeValues::AggregateInfoPtr layout_ =
        objectLayout(nodeDefinition, "Node",
                     {fieldPlan(nodeDefinition, "next", 0, dynamicType()),
                      fieldPlan(nodeDefinition, "host", 1, dynamicType()),
                      fieldPlan(nodeDefinition, "resource", 2, dynamicType())});
};

TEST_F(CycleCollectorTest, GarbageCyclesOfEveryKindAreFreedWithTheirHostObjects) {
    struct Case {
        const char* name;
        // Live nodes expected after build and before the collection.
        std::int32_t nodes;
        std::size_t reclaimed;  // nodes and the containers, closures and enum values between them
        // Must leave no reference to the graph outside the graph itself. Its locals die on return,
        // so the nodes then depend on the cycle alone.
        std::function<void(CycleCollectorTest&)> build;
    };
    const std::vector<Case> cases{
        {"two objects", 2, 2,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> first = test.node();
             const Ref<ObjectValue> second = test.node();
             link(first, second);
             link(second, first);
         }},
        {"an object and itself", 1, 1,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> self = test.node();
             link(self, self);
         }},
        {"a list field", 1, 2,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> holder = test.node();
             // Two values are reclaimed, the node and the list. The integer, the text and the
             // wrapped probes are not part of that number.
             link(holder, list({integer(1), holder, text("x")}));
         }},
        {"a map value and a map key", 2, 3,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> valued = test.node();
             const Ref<ObjectValue> keyed = test.node();
             // One map closes both cycles: `valued` is reached as a map value and `keyed` as a map
             // key, so a trace that skipped keys would miss the second. Two nodes and the map make
             // 3.
             const Value entries = map({{text("self"), valued}, {keyed, integer(1)}});
             link(valued, entries);
             link(keyed, entries);
         }},
        {"a set, a pair and a deque", 1, 4,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> holder = test.node();
             // The path is node -> set -> pair -> deque -> node, so one node accounts for four
             // reclaimed values.
             link(holder, set({pair(integer(1), deque({holder}))}));
         }},
        {"a closure capturing its holder", 1, 2,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> holder = test.node();
             link(holder, test.closureCapturing(holder));
         }},
        {"an enum payload", 1, 2,
         [](CycleCollectorTest& test) {
             const Ref<ObjectValue> holder = test.node();
             link(holder, enumCarrying(holder));
         }},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        each.build(*this);
        // Checked before collecting to prove that the case really builds a cycle. Without this, a
        // graph freed by plain counting would also end at zero live nodes.
        EXPECT_EQ(liveNodes(), each.nodes) << "reference counting alone keeps a cycle";
        const CycleCollector::Statistics collected = collector().collect();
        EXPECT_EQ(collected.reclaimed, each.reclaimed);
        EXPECT_EQ(liveNodes(), 0);
        EXPECT_EQ(ledger_->liveObjects, 0);
        // Reclaimed values must not stay listed as candidates, and an empty buffer also keeps one
        // case from affecting the `reclaimed` count of the next.
        EXPECT_EQ(collector().candidateCount(), 0U);
    }
}

TEST_F(CycleCollectorTest, ACycleReachableFromALiveLocalStays) {
    // Made without probes, so liveNodes() counts `other` alone and the expected number below is 1,
    // not 2.
    Ref<ObjectValue> held = ObjectValue::make(layout_, declaredType(40));
    {
        const Ref<ObjectValue> other = node();
        link(held, list({other}));
        link(other, held);
    }
    const CycleCollector::Statistics collected = collector().collect();
    // The three are `held`, its list and `other`. Tracing them is expected, since the collector
    // has to look at the cycle before it can tell that a local still reaches it.
    EXPECT_GE(collected.traced, 3U);
    EXPECT_EQ(collected.reclaimed, 0U);
    EXPECT_EQ(liveNodes(), 1);
    // Intact: held -> [other] -> held.
    const Value elements = held->rawField(key("next"));
    const Value other = elements.as<RuntimeValues::ListValue>().list().get(0);
    EXPECT_TRUE(other.as<ObjectValue>().rawField(key("next")).sameReference(Value(held)));

    // `elements` and `other` still refer into the cycle, and from either one the path other ->
    // held -> list -> other reaches all of it. TearDown frees it once these locals are gone.
    held = Ref<ObjectValue>();
    static_cast<void>(collector().collect());
    EXPECT_EQ(liveNodes(), 1) << "the local `other` still holds the cycle";
}

TEST_F(CycleCollectorTest, GarbageThatNamesALiveValueLeavesItWhole) {
    Ref<ObjectValue> kept = node();
    // `kept` and the unnamed node behind it stay alive through the collections; they are the two
    // live nodes expected below.
    link(kept, node());
    {
        // first <-> second through lists that also name `kept`, twice over.
        const Ref<ObjectValue> first = node();
        const Ref<ObjectValue> second = node();
        // Each of the two lists adds one count to `kept`. Freeing the garbage must give back
        // exactly two: one too few would leak `kept`, one too many would free it while the local
        // still uses it.
        link(first, list({second, kept}));
        link(second, list({first, kept}));
    }
    EXPECT_EQ(collector().collect().reclaimed, 4U) << "two nodes and their lists";
    EXPECT_EQ(liveNodes(), 2);
    EXPECT_EQ(kept->rawField(key("next")).kind(), ValueKind::Object);
    EXPECT_EQ(collector().collect().reclaimed, 0U);
    // Its count is whole again: the last local's release frees it and its tail.
    kept = Ref<ObjectValue>();
    // No collection runs in between, so the count alone must bring both nodes down. A count left
    // too high by the earlier collection would show here as 2.
    EXPECT_EQ(liveNodes(), 0);
}

TEST_F(CycleCollectorTest, AHostObjectThatHoldsAGuestValueKeepsItsCycle) {
    std::shared_ptr<GuestHolder> callback;
    {
        const Ref<ObjectValue> first = node();
        const Ref<ObjectValue> second = node();
        link(first, second);
        link(second, first);
        // After the scope ends, `first` has two holders, `second` and the callback, but following
        // guest fields accounts for just one. That difference is what keeps the pair.
        callback = std::make_shared<GuestHolder>(first);
    }
    EXPECT_EQ(collector().collect().reclaimed, 0U);
    EXPECT_EQ(liveNodes(), 2);
    // Releases the holder's reference, after which the remaining count on `first` comes from
    // inside the cycle and the next collection can reclaim both nodes.
    callback.reset();
    EXPECT_EQ(collector().collect().reclaimed, 2U);
    EXPECT_EQ(liveNodes(), 0);
}

TEST_F(CycleCollectorTest, ACollectionInsideATransactionKeepsEveryStagedValue) {
    const Ref<ObjectValue> held = node();
    // Kept in a local because `held.next` is about to be overwritten in the transaction, and the
    // list is examined both before and after the commit.
    const Value items = list({});
    link(held, items);
    {
        auto transaction = RuntimeStateTransaction::open();
        {
            // Staged only: `held.next` becomes `staged`, which points back;
            // the list gains `added` in the transaction's copy.
            const Ref<ObjectValue> staged = node();
            const Ref<ObjectValue> added = node();
            link(staged, held);
            link(held, staged);
            link(added, items);
            items.as<RuntimeValues::ListValue>().list().add(added);
        }
        // The locals `staged` and `added` are gone and nothing is committed yet, so these nodes
        // hang on staged state alone. A collector that looked at committed fields only would take
        // them for garbage; the three live nodes are `held`, `staged` and `added`.
        static_cast<void>(collector().collect());
        EXPECT_EQ(liveNodes(), 3);
        // A read inside the transaction sees the staged write, so this yields the new node and not
        // the list that was linked first.
        const Value staged = held->rawField(key("next"));
        ASSERT_EQ(staged.kind(), ValueKind::Object);
        EXPECT_TRUE(staged.as<ObjectValue>().rawField(key("next")).sameReference(Value(held)));
        EXPECT_EQ(items.as<RuntimeValues::ListValue>().list().size(), 1U);
        transaction->commit();
        transaction->close();
    }
    EXPECT_EQ(items.as<RuntimeValues::ListValue>().list().size(), 1U);
    static_cast<void>(collector().collect());
    // After the commit the cycles are held -> staged -> held and items -> added -> items, each
    // entered from a local.
    EXPECT_EQ(liveNodes(), 3) << "all reachable from the locals";
}

TEST_F(CycleCollectorTest, ACycleDroppedInsideATransactionIsFreedOnceItsJournalIsGone) {
    const Value items = list({});
    {
        auto transaction = RuntimeStateTransaction::open();
        {
            const Ref<ObjectValue> inside = node();
            link(inside, items);
            // Lands in the transaction's copy of the list, so after the scope the node is
            // reachable through the journal and not through the committed list.
            items.as<RuntimeValues::ListValue>().list().add(inside);
        }
        static_cast<void>(collector().collect());
        EXPECT_EQ(liveNodes(), 1) << "the journal's copy of the list holds it";
    }  // rolled back
    // The rollback discards both the list entry and the link. Collecting before the check means
    // the test does not depend on whether counting or the collector frees the node.
    static_cast<void>(collector().collect());
    EXPECT_EQ(liveNodes(), 0);
    EXPECT_EQ(items.as<RuntimeValues::ListValue>().list().size(), 0U);
}

TEST_F(CycleCollectorTest, ALongRingIsFreedWithoutRecursion) {
    // Deep enough that tracing or freeing the ring with one call frame per node would be likely to
    // exhaust the stack.
    constexpr std::int32_t length = 100'000;
    {
        const Ref<ObjectValue> first = node();
        Ref<ObjectValue> last = first;
        // Starts at 1 because `first` is already in the ring: 1 + 99,999 nodes. Those made here
        // have no probes, so liveNodes() sees `first` alone.
        for (std::int32_t index = 1; index < length; ++index) {
            Ref<ObjectValue> next = ObjectValue::make(layout_, declaredType(40));
            link(last, next);
            last = std::move(next);
        }
        link(last, first);
    }
    // Expects the whole ring from this single call. A collection started by allocation during the
    // build must reclaim nothing, since `first` still reaches the entire chain.
    EXPECT_EQ(collector().collect().reclaimed, static_cast<std::size_t>(length));
    EXPECT_EQ(liveNodes(), 0);
    EXPECT_EQ(collector().candidateCount(), 0U);
}

TEST_F(CycleCollectorTest, AllocationRunsCollectionsWithoutBeingAsked) {
    // Makes 40,000 nodes in garbage pairs with no explicit collection. The bound below proves
    // something only while minimumBudget is under that number, so raise this along with it.
    constexpr std::int32_t cycles = 20'000;
    for (std::int32_t index = 0; index < cycles; ++index) {
        const Ref<ObjectValue> first = node();
        const Ref<ObjectValue> second = node();
        link(first, second);
        link(second, first);
    }
    EXPECT_LT(liveNodes(), static_cast<std::int32_t>(CycleCollector::minimumBudget));
    // Had allocation started no collection, this would still describe the run made by SetUp.
    EXPECT_GT(collector().lastCollection().reclaimed, 0U);
}

TEST_F(CycleCollectorTest, CandidatesThatDieLeaveTheBuffer) {
    {
        const Ref<ObjectValue> made = node();
        // `copy` is destroyed first, taking the count from 2 to 1 and making the node a candidate.
        // `made` then takes it to 0, and the dying node must remove its own entry or the buffer
        // would point at freed memory.
        const Value copy = made;  // released to one holder: a candidate
        static_cast<void>(copy);
    }
    EXPECT_EQ(collector().candidateCount(), 0U);
    EXPECT_EQ(liveNodes(), 0);
    // Strings, numbers and the like never become candidates.
    const Value name = text("name");
    { const Value copy = name; }
    const Value numbers = list({integer(1)});
    { const Value copy = numbers; }
    // Both `name` and `numbers` were copied and released to one holder, but just the list is
    // buffered.
    EXPECT_EQ(collector().candidateCount(), 1U);
}

core::CoreTypePtr builtinType(const char* id, std::vector<core::CoreTypePtr> arguments = {},
                              core::CoreNullability nullability = core::CoreNullability::NON_NULL) {
    return RuntimeValues::RuntimeTypes::builtin(id, std::move(arguments), core::CoreValueCategory::VALUE, nullability)
        .shared();
}

RuntimeValues::RuntimeType typeOf(const core::CoreTypePtr& type) { return RuntimeValues::RuntimeType::of(type); }

// The flag may be true only when the type rules out references at every depth. Missing arguments,
// Any, dynamic, a type parameter, a function type or a declared type all make it false, even when
// nested as in Map<String, List<Node>>. NativeIterator<Integer> is false too, so harmless
// arguments are not enough by themselves.
TEST(ContainerExemption, ATypeHoldsNoReferencesOnlyWhenItsElementsCannot) {
    // A type here, hiding the value builder integer() that the other tests call.
    const core::CoreTypePtr integer = builtinType("std.core.Integer");
    const core::CoreTypePtr string = builtinType("std.core.String");
    const core::CoreTypePtr longs = builtinType("std.core.List", {builtinType("std.core.Long")});
    const struct {
        const char* name;
        core::CoreTypePtr type;
        bool holdsNoReferences;
    } cases[] = {
        {"List<Integer>", builtinType("std.core.List", {integer}), true},
        {"Map<String, List<Long>>", builtinType("std.core.Map", {string, longs}), true},
        {"Array<Boolean?>",
         builtinType("std.core.Array",
                     {builtinType("std.core.Boolean", {}, core::CoreNullability::NULLABLE)}),
         true},
        {"Pair<Integer, String>?",
         builtinType("std.core.Pair", {integer, string}, core::CoreNullability::NULLABLE), true},
        {"String", string, true},
        {"List without arguments", builtinType("std.core.List"), false},
        {"List<Any>", builtinType("std.core.List", {builtinType("std.core.Any")}), false},
        {"Set<Node>", builtinType("std.core.Set", {declaredType(40)}), false},
        {"Map<String, List<Node>>",
         builtinType("std.core.Map", {string, builtinType("std.core.List", {declaredType(40)})}), false},
        {"Deque<T>",
         builtinType("std.core.Deque", {core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL)}),
         false},
        {"List<dynamic>", builtinType("std.core.List", {dynamicType()}), false},
        {"Queue<() -> dynamic>",
         builtinType("std.core.Queue",
                     {core::CoreType::Function::make(dynamicType(), {}, core::CoreNullability::NON_NULL)}),
         false},
        {"NativeIterator<Integer>", builtinType("std.core.NativeIterator", {integer}), false},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(typeOf(each.type).holdsNoReferences(), each.holdsNoReferences) << each.name;
        EXPECT_EQ(typeOf(each.type), typeOf(each.type)) << each.name << ": interned once, flag and all";
    }
}

TEST_F(CycleCollectorTest, AContainerWhoseTypeHoldsNoReferencesIsNeitherCandidateNorTraced) {
    const auto integers = typeOf(builtinType("std.core.List", {builtinType("std.core.Integer")}));
    // Built with an explicit List<Integer> type, because the exemption is decided by the
    // container's type and not by the elements it happens to hold.
    const Value numbers = RuntimeValues::ListValue::make(integers, std::vector<Value>{integer(1), integer(2)});
    { const Value copy = numbers; }
    EXPECT_EQ(collector().candidateCount(), 0U) << "released to one holder, yet no candidate";
    {
        // first -> [second, numbers] -> ... second -> first: numbers is reached, not traced.
        const Ref<ObjectValue> first = node();
        const Ref<ObjectValue> second = node();
        link(first, list({second, numbers}));
        link(second, first);
    }
    const CycleCollector::Statistics collected = collector().collect();
    // Tracing `numbers` as well would make this 4.
    EXPECT_EQ(collected.traced, 3U) << "two nodes and the list between them";
    EXPECT_EQ(collected.reclaimed, 3U);
    EXPECT_EQ(liveNodes(), 0);
    // The garbage list had raised the count of `numbers` from 1 to 2. Skipping it while tracing
    // must not skip the release when its holder is freed.
    EXPECT_TRUE(numbers.heap()->soleReference()) << "the garbage let go of it";
    EXPECT_EQ(numbers.as<RuntimeValues::ListValue>().list().size(), 2U);
}

}  // namespace
}  // namespace vesk::truffle::testing
