/*
 * Checks how a call site finds the target for a slot and what that target receives. Recording
 * targets stand in for methods: they keep the values of their latest call and return a fixed
 * result. A dispatch node takes guest objects through their layout and builtin values through a
 * table keyed by type, and one node is used over many receivers to show that remembered lookups do
 * not mix. The remaining tests cover the records behind dispatch, host receivers, argument order
 * and method references.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "base/failure.hpp"
#include "dispatch_support.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/function_root.hpp"
#include "truffle/nodes/host_application.hpp"
#include "truffle/nodes/method_dispatch.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/value_builders.hpp"
#include "support/failures.hpp"

namespace vesk::truffle::testing {
namespace {

using vesk::testing::messageOf;

using core::testing::integerType;
using core::testing::stringType;
using RuntimeValues::FieldKey;
using RuntimeValues::FieldPlan;

// The slot that the dispatch nodes here look up. The other one serves to fill a layout or table
// entry that must not match.
const core::DefinitionId slot = definitionId(40);
const core::DefinitionId otherSlot = definitionId(41);

core::CoreTypePtr listOf(core::CoreTypePtr element) {
    return core::testing::builtinType("std.core.List", core::CoreNullability::NON_NULL, {std::move(element)});
}

// Type arguments arrive as ordinary values. Comparing their text avoids depending on whether two
// equal types are the same object.
std::string describedText(const Value& value) { return TypeValues::require(value).toString(); }

TEST(DispatchRecords, FieldKeysOfInheritedFieldsAreTheDeclaringTypes) {
    const core::DefinitionId owner = definitionId(7, 2);
    // The owner is given as occurrence 3 of the definition, yet the expected key is built from the
    // definition alone: the occurrence does not enter the key.
    const FieldPlan plan(FieldPlan::Parts{.owner = core::DefinitionOccurrenceId(owner, 3),
                                          .name = "message",
                                          .index = 0,
                                          .publicField = true,
                                          .interceptors = {},
                                          .type = stringType(),
                                          .initializer = nullptr});
    EXPECT_EQ(plan.key(), FieldKey(owner, "message"));
    EXPECT_EQ(plan.key().hashCode(), FieldKey(owner, "message").hashCode());
    EXPECT_NE(plan.key(), FieldKey(owner, "code"));
    EXPECT_EQ(plan.key().toString(), "FieldKey[owner=" + owner.toString() + ", name=message]");
    // A plan without a type is refused when it is made, and the failure names the missing part.
    EXPECT_EQ(messageOf<base::MissingValueError>([&] {
                  static_cast<void>(FieldPlan(FieldPlan::Parts{.owner = core::DefinitionOccurrenceId(owner, 0),
                                                               .name = "x",
                                                               .index = 0,
                                                               .publicField = false,
                                                               .interceptors = {},
                                                               .type = nullptr,
                                                               .initializer = nullptr}));
              }),
              "type");
}

TEST(DispatchRecords, AggregateInfoRefusesAnInconsistentLayout) {
    // The name repeats the index, so the message about a misplaced field tells which field it was.
    const auto field = [](std::int32_t index) {
        return FieldPlan(FieldPlan::Parts{.owner = core::DefinitionOccurrenceId(definitionId(7), 0),
                                          .name = "f" + std::to_string(index),
                                          .index = index,
                                          .publicField = false,
                                          .interceptors = {},
                                          .type = integerType(),
                                          .initializer = nullptr});
    };
    // Takes the count apart from the fields so that the two can disagree. When nothing is thrown,
    // messageOf answers "no failure", which the last check uses for the valid layout.
    const auto make = [&](std::int32_t count, std::vector<FieldPlan> fields) {
        return messageOf<base::ArgumentError>([&] {
            static_cast<void>(AggregateInfo::make(AggregateInfo::Parts{.definition = definitionId(7),
                                                                       .name = "Thing",
                                                                       .fieldCount = count,
                                                                       .fields = std::move(fields),
                                                                       .dispatch = {},
                                                                       .ancestors = {},
                                                                       .annotations = nullptr}));
        });
    };
    EXPECT_EQ(make(2, {field(0)}), "aggregate field count does not match its fields");
    // The count is right here, but the second field says index 0 while it stands at position 1, so
    // the message names f0.
    EXPECT_EQ(make(2, {field(0), field(0)}), "field index does not match its position: f0");
    EXPECT_EQ(make(2, {field(0), field(1)}), "no failure");
}

TEST(DispatchRecords, TargetsCompareComponentByComponent) {
    const auto target = std::make_shared<const RecordingTarget>();
    const CallTargetHandlePtr handle = handleOf(target);
    // Builds a new record on each call over the same handle, so the comparisons below are between
    // separately made records.
    const auto callable = [&](bool specialized) {
        return DispatchTarget::Callable::make(handle, {listOf(integerType())}, specialized);
    };
    EXPECT_EQ(*callable(true), *callable(true));
    EXPECT_EQ(callable(true)->hashCode(), callable(true)->hashCode());
    EXPECT_FALSE(*callable(true) == *callable(false));
    // Only the handle differs: a second handle to the same target is enough to make the records
    // unequal.
    EXPECT_FALSE(*callable(true) == *DispatchTarget::Callable::make(handleOf(target), {listOf(integerType())}, true));
    EXPECT_EQ(callable(true)->toString(),
              "Callable[target=recording, receiverTypeArguments=[" + listOf(integerType())->toString() +
                  "], specializedReceiverTypeArguments=true]");
    EXPECT_EQ(*DispatchTarget::HostMethod::make(slot), *DispatchTarget::HostMethod::make(slot));
    EXPECT_EQ(DispatchTarget::HostMethod::make(slot)->toString(), "HostMethod[definition=" + slot.toString() + "]");
    // Records of different kinds are unequal as well.
    EXPECT_FALSE(*DispatchTarget::HostMethod::make(slot) == *callable(true));
    const IntrinsicOperationPtr operation = intrinsicOperation([](const IntrinsicCall&) { return Value(); });
    EXPECT_EQ(DispatchTarget::Intrinsic::make(abi::IntrinsicId::LIST_ITERATOR, operation)->toString(),
              "Intrinsic[intrinsic=LIST_ITERATOR, operation=IntrinsicOperation]");
    // A callable without a handle is refused when it is made, not at its first call.
    EXPECT_EQ(messageOf<base::MissingValueError>([] { static_cast<void>(DispatchTarget::Callable::make(nullptr, {}, true)); }),
              "target");
}

// class Box<T> : Base<List<T>>: Base's method, called on a Box<Integer>,
// receives List<Integer> as its owner's type argument.
TEST(MethodDispatch, CallableReceivesTheOwnersTypeArgumentsDerivedFromTheReceiver) {
    RunState state;
    const auto method = std::make_shared<const RecordingTarget>(Value::ofInteger(42));
    // Type parameter 0 stands for T. Put in place of it, the receiver's first type argument
    // Integer turns List<T> into List<Integer>.
    const core::CoreTypePtr listOfT = listOf(core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL));
    const Value box = objectOf(layout(definitionId(9), {{slot, callableOf(method, {listOfT})}}),
                               userType(9, {integerType()}));
    const MethodDispatchNode dispatch(slot, noBuiltins());
    const std::vector<Value> arguments{integer(1), integer(2)};
    const std::vector<Value> typeArguments{TypeValues::of(stringType())};
    EXPECT_EQ(dispatch.execute(*state, box, arguments, typeArguments, dispatch).asInteger(), 42);
    // The order is the receiver, the arguments, the owner's type arguments, then the method's own:
    // 1 + 2 + 1 + 1 = 5 values.
    ASSERT_EQ(method->received.size(), 5U);
    EXPECT_TRUE(method->received[0].sameReference(box));
    EXPECT_EQ(method->received[1].asInteger(), 1);
    EXPECT_EQ(method->received[2].asInteger(), 2);
    EXPECT_EQ(describedText(method->received[3]), listOf(integerType())->toString());
    EXPECT_EQ(describedText(method->received[4]), stringType()->toString());

    // Without specialization the receiver's own type arguments are the owner's.
    const auto plain = DispatchTarget::Callable::make(handleOf(method), {listOfT}, false);
    const std::vector<Value> owners = MethodDispatchNode::ownerTypeArguments(
        plain->as<DispatchTarget::Callable>(), userType(9, {integerType(), stringType()}));
    ASSERT_EQ(owners.size(), 2U);
    EXPECT_EQ(describedText(owners[0]), integerType()->toString());
    EXPECT_EQ(describedText(owners[1]), stringType()->toString());
    // A receiver type without type arguments gives none, not a failure.
    EXPECT_TRUE(
        MethodDispatchNode::ownerTypeArguments(plain->as<DispatchTarget::Callable>(), RuntimeValues::RuntimeTypes::stringType())
            .empty());
}

// One site meets more receiver types than it remembers owner type arguments
// for, in turns, and layouts whose targets substitute the same receiver type
// into other templates (List<T>, T, unspecialized): each call gets those of
// its own receiver type and target, remembered or made.
TEST(MethodDispatch, ASiteOfManyGenericReceiversPassesEachItsOwnersTypeArguments) {
    RunState state;
    const MethodDispatchNode dispatch(slot, noBuiltins());
    const auto method = std::make_shared<const RecordingTarget>();
    const core::CoreTypePtr t = core::CoreType::Parameter::make(0, core::CoreNullability::NON_NULL);
    // Pairs a layout with the type argument its target should receive for a given element type.
    struct Shape {
        AggregateInfoPtr layout;
        std::function<core::CoreTypePtr(core::CoreTypePtr)> expected;
    };
    // The three layouts share definition 9 and meet the same receiver types, so the receiver type
    // alone does not decide the result. For Box<Integer> the first target expects List<Integer>,
    // the second and third Integer.
    const std::vector<Shape> shapes{
        {layout(definitionId(9), {{slot, callableOf(method, {listOf(t)})}}), listOf},
        {layout(definitionId(9), {{slot, callableOf(method, {t})}}), [](core::CoreTypePtr type) { return type; }},
        {layout(definitionId(9), {{slot, callableOf(method, {listOf(t)}, false)}}),
         [](core::CoreTypePtr type) { return type; }},
    };
    const std::vector<core::CoreTypePtr> elements{integerType(), stringType(), listOf(integerType()),
                                                  listOf(stringType()), listOf(listOf(integerType()))};
    // Each round makes 3 * 5 = 15 pairs of layout and receiver type. The later rounds meet each
    // pair again after the others have come between.
    for (int round = 0; round < 3; ++round) {
        for (const Shape& shape : shapes) {
            for (const core::CoreTypePtr& element : elements) {
                const Value box = objectOf(shape.layout, userType(9, {element}));
                static_cast<void>(dispatch.execute(*state, box, {}, {}, dispatch));
                // The receiver and one owner type argument. The count stays 2 because the target
                // keeps only the values of its latest call.
                ASSERT_EQ(method->received.size(), 2U);
                EXPECT_EQ(describedText(method->received[1]), shape.expected(element)->toString());
            }
        }
    }
}

// Guest objects, builtin values, a value without builtin type.
TEST(MethodDispatch, ReceiversWithoutTheSlotFail) {
    RunState state;
    const auto method = std::make_shared<const RecordingTarget>();
    RuntimeValues::BuiltinDispatch builtins;
    // List has an entry in the table but only for the other slot, and Array has none at all. Both
    // end in the same failure.
    builtins["std.core.List"].emplace(otherSlot, callableOf(method));
    const MethodDispatchNode dispatch(slot, std::make_shared<const RuntimeValues::BuiltinDispatch>(std::move(builtins)));
    // Asks only for the target and calls nothing, so the failure belongs to the lookup.
    const auto absent = [&](const Value& receiver) {
        return messageOf<base::StateError>([&] { static_cast<void>(dispatch.target(receiver, *state)); });
    };
    EXPECT_EQ(absent(objectOf(layout(definitionId(9), {{otherSlot, callableOf(method)}}), userType(9))),
              "verified method dispatch slot is absent");
    EXPECT_EQ(absent(list({integer(1)})), "verified method dispatch slot is absent");
    EXPECT_EQ(absent(array({integer(1)})), "verified method dispatch slot is absent");
    // Null cannot be looked up by type, so it fails with a message of its own rather than as an
    // absent slot.
    EXPECT_EQ(absent(Value::null()), "interface receiver has no builtin type");
    EXPECT_TRUE(method->received.empty());
}

// The builtin table is keyed by the builtin type id text.
TEST(MethodDispatch, BuiltinReceiversRunTheirIntrinsic) {
    RunState state;
    const IntrinsicOperationPtr size = intrinsicOperation([](const IntrinsicCall& call) {
        // The receiver is kept apart from the arguments, so index 0 is the first written argument.
        // A list of 2 elements and the argument 3 give 2 * 10 + 3 = 23.
        return Value::ofInteger(RuntimeValues::size(call.receiver) * 10 + call.arguments[0].asInteger());
    });
    RuntimeValues::BuiltinDispatch builtins;
    builtins["std.core.List"].emplace(slot, DispatchTarget::Intrinsic::make(abi::IntrinsicId::SIZE, size));
    const MethodDispatchNode dispatch(slot, std::make_shared<const RuntimeValues::BuiltinDispatch>(std::move(builtins)));
    const std::vector<Value> arguments{integer(3)};
    EXPECT_EQ(dispatch.execute(*state, list({integer(1), integer(2)}), arguments, {}, dispatch).asInteger(), 23);
}

// One call site meeting more builtin types than it remembers, in turns: every
// call reaches its own type's target, remembered or probed, and a type
// without the slot keeps failing.
TEST(MethodDispatch, ASiteOfManyBuiltinTypesCallsEachTypesTarget) {
    RunState state;
    const std::vector<std::pair<const char*, Value>> receivers{
        {"std.core.List", list({})},   {"std.core.Array", array({})}, {"std.core.Map", map({})},
        {"std.core.Set", set({})},     {"std.core.Stack", stack({})}, {"std.core.Queue", queue({})},
        {"std.core.Deque", deque({})},
    };
    // A handle does not keep its target alive: the test does.
    std::vector<std::shared_ptr<const RecordingTarget>> targets;
    RuntimeValues::BuiltinDispatch builtins;
    for (std::size_t i = 0; i < receivers.size(); ++i) {
        // Each target returns its own position, so a result taken from the wrong type's target
        // shows up as a wrong number.
        targets.push_back(std::make_shared<const RecordingTarget>(integer(static_cast<std::int32_t>(i))));
        builtins[receivers[i].first].emplace(slot, callableOf(targets.back()));
    }
    // Pair is in the table, but only with the other slot, so its lookup finds the type and still
    // fails.
    targets.push_back(std::make_shared<const RecordingTarget>());
    builtins["std.core.Pair"].emplace(otherSlot, callableOf(targets.back()));
    const MethodDispatchNode dispatch(slot, std::make_shared<const RuntimeValues::BuiltinDispatch>(std::move(builtins)));
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            // Seven types in turn, three times over. From the second round on, a type may be
            // remembered or may have been pushed out by the others, and the answer has to be the
            // same.
            EXPECT_EQ(dispatch.execute(*state, receivers[i].second, {}, {}, dispatch).asInteger(), static_cast<int>(i));
        }
        // Repeated in each round, so neither the failure itself nor the types remembered before it
        // may make a later lookup succeed.
        EXPECT_EQ(messageOf<base::StateError>(
                      [&] { static_cast<void>(dispatch.target(pair(integer(1), integer(2)), *state)); }),
                  "verified method dispatch slot is absent");
    }
}

// Host methods and host-dispatched objects go through the run's host side,
// which a run without the host binding runtime lacks; the receiver checks
// come first.
TEST(MethodDispatch, HostTargetsNeedTheHostBridge) {
    RunState state;
    const auto method = std::make_shared<const RecordingTarget>();
    const auto host = std::make_shared<HostApplicationInstance>();
    const MethodDispatchNode dispatch(slot, noBuiltins());
    const auto run = [&](const Value& receiver) { return dispatch.execute(*state, receiver, {}, {}, dispatch); };
    // The slot leads to a host method, so this layout needs a host instance whatever the object's
    // flag says.
    const AggregateInfoPtr hostMethods = layout(definitionId(9), {{slot, DispatchTarget::HostMethod::make(otherSlot)}});
    EXPECT_EQ(messageOf<base::StateError>([&] { static_cast<void>(run(objectOf(hostMethods, userType(9)))); }),
              "managed method receiver has no host instance");
    // An object that is there but is not a host application instance is refused with the same
    // message as a missing one.
    EXPECT_EQ(messageOf<base::StateError>([&] {
                  static_cast<void>(run(objectOf(hostMethods, userType(9), std::make_shared<RuntimeValues::HostObject>())));
              }),
              "managed method receiver has no host instance");
    // Now the receiver passes its checks, and the failure comes from the run, which has no bridge.
    EXPECT_EQ(messageOf<base::StateError>([&] { static_cast<void>(run(objectOf(hostMethods, userType(9), host))); }),
              "Vesk Java application bridge is not installed");
    // The slot has an ordinary callable here. With a host instance and the flag set, the call
    // still goes to the host side, so the method records nothing.
    const AggregateInfoPtr vesk = layout(definitionId(9), {{slot, callableOf(method)}});
    EXPECT_EQ(messageOf<base::StateError>([&] { static_cast<void>(run(objectOf(vesk, userType(9), host, true))); }),
              "Vesk Java application bridge is not installed");
    EXPECT_TRUE(method->received.empty());
    // Without a host instance the flag does not apply.
    static_cast<void>(run(objectOf(vesk, userType(9), nullptr, true)));
    EXPECT_EQ(method->received.size(), 1U);
}

// One call site meeting more layouts than it remembers, in turns: every call
// reaches its own layout's target, remembered or probed.
TEST(MethodDispatch, ASiteOfManyLayoutsCallsEachLayoutsTarget) {
    RunState state;
    const MethodDispatchNode dispatch(slot, noBuiltins());
    // Keeps the targets alive for the whole test, since the handles in the layouts do not.
    std::vector<std::shared_ptr<const RecordingTarget>> methods;
    std::vector<Value> receivers;
    for (std::int32_t i = 0; i < 7; ++i) {
        methods.push_back(std::make_shared<const RecordingTarget>(integer(i)));
        // Definitions 20 to 26 give seven separate layouts, and each target returns its own
        // number.
        receivers.push_back(objectOf(layout(definitionId(20 + i), {{slot, callableOf(methods.back())}}),
                                     userType(20 + i)));
    }
    for (int round = 0; round < 3; ++round) {
        for (std::size_t i = 0; i < receivers.size(); ++i) {
            EXPECT_EQ(dispatch.execute(*state, receivers[i], {}, {}, dispatch).asInteger(), static_cast<int>(i));
        }
    }
}

// A layout that is gone may leave its address to a new one: the site must
// call the new layout's target, not the one it remembered at that address.
TEST(MethodDispatch, ALayoutMadeAfterAnotherIsGoneGetsItsOwnTarget) {
    RunState state;
    const MethodDispatchNode dispatch(slot, noBuiltins());
    const auto first = std::make_shared<const RecordingTarget>(integer(1));
    const auto second = std::make_shared<const RecordingTarget>(integer(2));
    // Layout and object live only inside this function. What comes out is a weak reference, which
    // can tell whether the layout is gone without keeping it.
    const std::weak_ptr<const AggregateInfo> gone = [&] {
        const AggregateInfoPtr info = layout(definitionId(9), {{slot, callableOf(first)}});
        EXPECT_EQ(dispatch.execute(*state, objectOf(info, userType(9)), {}, {}, dispatch).asInteger(), 1);
        return std::weak_ptr<const AggregateInfo>(info);
    }();
    // The target still holds the receiver of the last call, and through it the layout. Without
    // this the layout would not expire.
    first->received.clear();
    // Also shows that the call site does not keep a layout alive by remembering it.
    ASSERT_TRUE(gone.expired());
    // The same definition and slot as before but another target, so only the layout itself tells
    // the two receivers apart.
    const Value receiver = objectOf(layout(definitionId(9), {{slot, callableOf(second)}}), userType(9));
    EXPECT_EQ(dispatch.execute(*state, receiver, {}, {}, dispatch).asInteger(), 2);
}

// The callee's array shows the receiver without a reference of its own: once
// the callee has let go of what it kept, the caller's is the only one again.
TEST(MethodDispatch, TheReceiverIsLentToTheCallee) {
    RunState state;
    const auto method = std::make_shared<const RecordingTarget>();
    const Value receiver = objectOf(layout(definitionId(9), {{slot, callableOf(method)}}), userType(9));
    const MethodDispatchNode dispatch(slot, noBuiltins());
    const std::vector<Value> arguments{integer(1)};
    static_cast<void>(dispatch.execute(*state, receiver, arguments, {}, dispatch));
    ASSERT_EQ(method->received.size(), 2U);
    EXPECT_TRUE(method->received[0].sameReference(receiver));
    // The recording target still holds its copy of the receiver, so the caller's reference is not
    // the only one.
    EXPECT_FALSE(receiver.heap()->soleReference());
    method->received.clear();
    // Had the call left a reference behind, in the argument array or in the node, this would still
    // be false after the target's copies are gone.
    EXPECT_TRUE(receiver.heap()->soleReference());
}

// Named arguments: o.m(b = <2>, a = <1>) evaluates 2 then 1 and passes (1, 2).
TEST(DispatchedCall, EvaluatesArgumentsInWrittenOrderAndPassesThemByPosition) {
    RunState state;
    TreeKit kit;
    const auto method = std::make_shared<const RecordingTarget>(Value::ofInteger(7));
    const auto recorder = std::make_shared<Recorder>();
    // An argument that notes its value when it is evaluated and then yields it, so the order of
    // evaluation can be checked apart from the order of passing.
    const auto recorded = [&](std::int32_t value) {
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(kit.integer(value));
        return kit.intrinsic(recorder, nullptr, std::move(arguments));
    };
    // Builds a new function around the call each time, with the receiver expression and the
    // null-safe flag as the only differences.
    const auto call = [&](bool nullSafe, ExpressionPtr receiver) {
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(recorded(2));
        arguments.push_back(recorded(1));
        // The arguments are written as 2, 1. The positions {1, 0} send the first written one to
        // parameter 1 and the second to parameter 0.
        auto node = std::make_unique<const ExpressionNodes::DispatchedCall>(
            kit.at(), nullSafe, std::make_unique<const MethodDispatchNode>(slot, noBuiltins()), std::move(receiver),
            ExpressionNodes::CallArgumentNodes(std::move(arguments), {1, 0}), std::vector<ExpressionPtr>{});
        return kit.function("f", {objectSlot(0)}, kit.block(kit.returns(std::move(node))), 1);
    };
    const AggregateInfoPtr info = layout(definitionId(9), {{slot, callableOf(method)}});
    const Value object = objectOf(info, userType(9));
    const auto root = call(false, kit.read(objectSlot(0)));
    EXPECT_EQ(callWith(*root, *state, {object}).asInteger(), 7);
    EXPECT_EQ(recorder->seen, (std::vector<std::int32_t>{2, 1}));
    // Receiver, a and b. The method sees 1 before 2 although 2 was evaluated first.
    ASSERT_EQ(method->received.size(), 3U);
    EXPECT_EQ(method->received[1].asInteger(), 1);
    EXPECT_EQ(method->received[2].asInteger(), 2);

    // A receiver without the slot fails before any argument is evaluated.
    recorder->seen.clear();
    // Its layout has no slots at all. The same root is used again, after a call that succeeded.
    const Value stranger = objectOf(layout(definitionId(10), {}), userType(10));
    EXPECT_EQ(messageOf<base::StateError>([&] { static_cast<void>(callWith(*root, *state, {stranger})); }),
              "verified method dispatch slot is absent");
    EXPECT_TRUE(recorder->seen.empty());

    // A null-safe call on null answers null and evaluates nothing.
    const auto nullSafe = call(true, kit.null());
    EXPECT_TRUE(callWith(*nullSafe, *state, {object}).isNull());
    EXPECT_TRUE(recorder->seen.empty());
}

// A closure over (state, receiver, a, b, r1, r2, m1) with two receiver type
// arguments and one method type argument dispatches (a, b) with (m1).
TEST(MethodReference, PassesTheCallArgumentsAndTheMethodsTypeArguments) {
    RunState state;
    const auto method = std::make_shared<const RecordingTarget>(Value::ofInteger(5));
    const Value object = objectOf(layout(definitionId(9), {{slot, callableOf(method)}}), userType(9));
    // The 2 and 1 are the numbers of receiver and method type arguments. The root needs them to
    // split its flat list of values, since nothing else marks where the call arguments end.
    const auto root = std::make_shared<const MethodReferenceRootNode>(slot, core::DefinitionOccurrenceId(slot, 0), 2, 1);
    const Value r = TypeValues::of(integerType());
    const Value m = TypeValues::of(stringType());
    // Six values come in. Without the receiver, two receiver type arguments and one method type
    // argument, 6 - 1 - 2 - 1 = 2 call arguments remain.
    EXPECT_EQ(callWith(*root, *state, {object, integer(1), integer(2), r, r, m}).asInteger(), 5);
    // Receiver, two arguments and the method's type argument. The two receiver type arguments are
    // not passed on, and the owner's part is empty because the object's type has no type
    // arguments.
    ASSERT_EQ(method->received.size(), 4U);
    EXPECT_EQ(method->received[1].asInteger(), 1);
    EXPECT_EQ(method->received[2].asInteger(), 2);
    EXPECT_EQ(describedText(method->received[3]), stringType()->toString());
    EXPECT_EQ(root->toString(), "MethodReference[slot=" + slot.toString() + "]");

    // Its builtin table is empty: a list receiver has no slot.
    EXPECT_EQ(messageOf<base::StateError>([&] { static_cast<void>(callWith(*root, *state, {list({}), r, r, m})); }),
              "verified method dispatch slot is absent");
    // Three values are fewer than 1 + 2 + 1 = 4, so the call is refused on its count, even though
    // the receiver has the slot.
    EXPECT_EQ(messageOf<base::StateError>([&] { static_cast<void>(callWith(*root, *state, {object, r, r})); }),
              "method reference called without its receiver and type arguments");
}

}  // namespace
}  // namespace vesk::truffle::testing
