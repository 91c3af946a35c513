/*
 * Runs small hand-built node trees and closure values, and checks the argument array that reaches
 * the callee: closure calls, method calls, indexed writes and constructor calls. Most tests bind a
 * recording target or operation behind the call, run the tree through callWith with a RunState,
 * and then compare what was recorded. Order, the presence of the state and heap identity are all
 * checked, since a callee finds its inputs by position. The last tests cover constructor
 * parameters, which may be left out, and the layout checks made before such a call.
 */
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "test_support.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/construction_arguments.hpp"
#include "truffle/nodes/element_store.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/state/runtime_state_transaction.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/runtime_values.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// A host call target that keeps the array of its last call.
class RecordingTarget final : public CallTarget {
public:
    // Copies the values out of the call, so they can be inspected after it has returned. Each call
    // replaces the previous record. The fixed result 1 lets a test see that the target's answer
    // travels back through the calling node.
    [[nodiscard]] Value call(const CallArguments& arguments) const override {
        hadState = arguments.state != nullptr;
        received.assign(arguments.values.begin(), arguments.values.end());
        return Value::ofInteger(1);
    }
    [[nodiscard]] std::string toString() const override { return "recording"; }

    // Mutable because call is const, yet has to record what it saw.
    mutable bool hadState = false;
    mutable std::vector<Value> received;
};

// A value whose kind is not String, so texts shows it as a placeholder and the tests can follow
// its position in the array.
Value typeValue() { return TypeValues::of(RuntimeValues::RuntimeTypes::stringType().shared()); }

// Flattens an array to strings so that its whole order can be compared at once. Whatever is not a
// String becomes "<type>", so a match proves where the type values stand and how many there are,
// not which type each one holds.
std::vector<std::string> texts(const std::vector<Value>& values) {
    std::vector<std::string> result;
    for (const Value& value : values) {
        result.push_back(value.kind() == RuntimeValues::ValueKind::String ? textOf(value) : "<type>");
    }
    return result;
}

TEST(Invocation, ClosureCallArrayFollowsTheClosureConvention) {
    RunState state;
    const auto target = std::make_shared<RecordingTarget>();
    // Builds fresh parts for each closure, differing only in the receiver. One receiver type
    // argument and two reified arguments account for the three "<type>" entries expected at the
    // end of the array.
    auto parts = [&](Value receiver) {
        return RuntimeValues::ClosureValue::Parts{.target = target,
                              .sourceDeclaration = std::nullopt,
                              .receiver = std::move(receiver),
                              .captures = {text("c1"), text("c2")},
                              .receiverTypeArguments = {typeValue()},
                              .reifiedArguments = {typeValue(), typeValue()},
                              .functionType = RuntimeValues::RuntimeTypes::stringType().shared(),
                              .annotations = nullptr};
    };
    const Value bound = RuntimeValues::ClosureValue::make(parts(text("R")));
    const std::vector<Value> arguments{text("a1")};
    const auto prepared = RuntimeInvocation::prepareInvocation(*state, *asClosure(bound), arguments);
    EXPECT_EQ(texts(prepared.values()),
              (std::vector<std::string>{"R", "c1", "c2", "a1", "<type>", "<type>", "<type>"}));
    // One more than the seven values listed above: the state takes a place in the array but is not
    // among values().
    EXPECT_EQ(prepared.arguments().length(), 8U);

    // An empty Value means the closure has no receiver. The array then begins with the captures
    // instead of keeping a blank first entry, which leaves six values rather than seven.
    const Value free = RuntimeValues::ClosureValue::make(parts(Value()));
    static_cast<void>(RuntimeInvocation::invoke(*state, *asClosure(free), arguments));
    EXPECT_TRUE(target->hadState);
    EXPECT_EQ(texts(target->received), (std::vector<std::string>{"c1", "c2", "a1", "<type>", "<type>", "<type>"}));
}

// A closure expression copies its captures; the invoke node passes them
// ahead of the arguments.
TEST(Invocation, ClosureExpressionCapturesCopiesAndInvokeCallsIt) {
    RunState state;
    TreeKit kit;
    const auto target = std::make_shared<RecordingTarget>();
    const auto handle = std::make_shared<CallTargetHandle>("lambda");
    handle->bind(target);
    const FrameBinding captured = objectSlot(0);
    ExpressionNodes::Closure::Children children;
    children.captures.push_back(kit.read(captured));
    children.functionType = std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), RuntimeValues::RuntimeTypes::stringType().shared(), std::vector<std::int32_t>{},
        std::vector<FrameBinding>{});
    // The closure node owns the nodes that read its captures, so evaluating the expression reads
    // slot 0 of the enclosing frame and stores the result in the new closure.
    auto closure = std::make_unique<const ExpressionNodes::Closure>(
        kit.at(), handle, kit.occurrence(), std::make_shared<NoAnnotations>(), std::move(children));
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(kit.text("arg"));
    // The index list gives the parameter position of each written argument; the single argument
    // here goes to position 0.
    auto invoke = std::make_unique<const ExpressionNodes::Invoke>(
        kit.at(), std::move(closure), ExpressionNodes::CallArgumentNodes(std::move(arguments), {0}));
    // A list is used because it lives on the heap: a copy can be told from the original by
    // comparing heap pointers, while equal still compares the contents.
    const Value original = list({integer(1)});
    const auto root = kit.function("f", {captured}, kit.block(kit.returns(std::move(invoke))), 1);
    EXPECT_EQ(callWith(*root, *state, {original}).asInteger(), 1);
    // Asserted rather than expected, because the lines below index into the array. One capture and
    // one argument make two; this closure has neither a receiver nor type arguments.
    ASSERT_EQ(target->received.size(), 2U);
    EXPECT_TRUE(RuntimeValues::equal(target->received[0], original));
    EXPECT_NE(target->received[0].heap(), original.heap());
    EXPECT_EQ(textOf(target->received[1]), "arg");
}

// recv.m(b: "b", a: "a") with receiver type argument and method type argument:
// [state, receiver, a, b, receiver type, method type].
TEST(Invocation, MethodCallArrayHasReceiverArgumentsThenTypeArguments) {
    RunState state;
    TreeKit kit;
    const auto target = std::make_shared<RecordingTarget>();
    const auto handle = std::make_shared<CallTargetHandle>("m");
    handle->bind(target);
    // Makes a new node for each use, since every parent takes sole ownership of its children.
    auto typeNode = [&] {
        return std::make_unique<const ExpressionNodes::TypeDescriptor>(
            kit.at(), RuntimeValues::RuntimeTypes::stringType().shared(), std::vector<std::int32_t>{},
            std::vector<FrameBinding>{});
    };
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(kit.text("b"));
    arguments.push_back(kit.text("a"));
    std::vector<ExpressionPtr> typeArguments;
    typeArguments.push_back(typeNode());
    std::vector<ExpressionPtr> receiverTypeArguments;
    receiverTypeArguments.push_back(typeNode());
    // Arguments are listed as written, "b" then "a", and {1, 0} sends the first to parameter 1 and
    // the second to parameter 0. That is why the callee records "a" before "b".
    auto call = std::make_unique<const ExpressionNodes::MethodCall>(
        kit.at(), false, handle, kit.text("receiver"),
        ExpressionNodes::CallArgumentNodes(std::move(arguments), {1, 0}), std::move(typeArguments),
        std::move(receiverTypeArguments));
    const auto root = kit.function("caller", {}, kit.block(kit.evaluate(std::move(call))), 0);
    static_cast<void>(callWith(*root, *state, {}));
    EXPECT_EQ(texts(target->received), (std::vector<std::string>{"receiver", "a", "b", "<type>", "<type>"}));
}

// An indexed store passes the receiver and its arguments, uncopied, to its operation.
TEST(Invocation, IntrinsicWritePassesReceiverAndArguments) {
    RunState state;
    TreeKit kit;
    struct Store final : IntrinsicOperation {
        [[nodiscard]] Value execute(const IntrinsicCall& call) const override {
            receiver = call.receiver;
            arguments.assign(call.arguments.begin(), call.arguments.end());
            hadState = call.state != nullptr;
            return Value();
        }
        mutable Value receiver;
        mutable std::vector<Value> arguments;
        // Starts as true so that the final check for false also proves that execute ran and was
        // given no state.
        mutable bool hadState = true;
    };
    const auto store = std::make_shared<Store>();
    const FrameBinding container = objectSlot(0);
    std::vector<ExpressionPtr> arguments;
    arguments.push_back(kit.integer(1));
    // The container is passed both as receiver and as second argument, so one run can check both
    // paths for an unwanted copy.
    arguments.push_back(kit.read(container));
    const auto root = kit.function(
        "f", {container},
        kit.block(std::make_unique<const StatementNodes::IntrinsicWrite>(kit.at(), store, kit.read(container),
                                                                         std::move(arguments))),
        1);
    // The call is qualified because the variable being declared is already in scope in its own
    // initializer and would hide the helper of the same name.
    const Value list = testing::list({integer(7)});
    static_cast<void>(callWith(*root, *state, {list}));
    EXPECT_EQ(store->receiver.heap(), list.heap());
    ASSERT_EQ(store->arguments.size(), 2U);
    EXPECT_EQ(store->arguments[0].asInteger(), 1);
    EXPECT_EQ(store->arguments[1].heap(), list.heap());
    EXPECT_FALSE(store->hadState);
}

// The element store of a list stores a plain value over a plain element at
// an index in range itself; a heap value, a heap element, an index out of
// range, an open transaction, an observed list and a receiver of another
// kind go to the operation.
TEST(Invocation, ElementStoreStoresAListElementItselfOnlyWhenNothingElseIsNeeded) {
    RunState state;
    TreeKit kit;
    // Only counts its calls and leaves the list alone, so a changed element can only come from the
    // node itself.
    struct Store final : IntrinsicOperation {
        [[nodiscard]] Value execute(const IntrinsicCall&) const override {
            ++calls;
            return Value();
        }
        [[nodiscard]] ArgumentUse argumentUse() const override { return ArgumentUse::Read; }
        mutable int calls = 0;
    };
    struct Case {
        const char* name;
        Value receiver;
        std::int32_t index;
        Value value;
        bool inTransaction;
        bool observed;
        // Whether the operation is expected to run; false means that the node does the store
        // alone.
        bool operated;
    };
    const Case cases[] = {
        {"in place", testing::list({integer(7), integer(8)}), 1, integer(9), false, false, false},
        {"heap value", testing::list({integer(7), integer(8)}), 1, testing::list({}), false, false, true},
        {"heap element", testing::list({integer(7), testing::list({})}), 1, integer(9), false, false, true},
        {"past the end", testing::list({integer(7), integer(8)}), 2, integer(9), false, false, true},
        {"negative", testing::list({integer(7), integer(8)}), -1, integer(9), false, false, true},
        {"transaction", testing::list({integer(7), integer(8)}), 1, integer(9), true, false, true},
        {"observed", testing::list({integer(7), integer(8)}), 1, integer(9), false, true, true},
        {"not a list", Value::ofInteger(3), 1, integer(9), false, false, true},
    };
    for (const Case& c : cases) {
        // A new store for each case, so its count starts at zero and the check below is exactly 0
        // or 1.
        const auto store = std::make_shared<Store>();
        const FrameBinding container = objectSlot(0);
        const FrameBinding element = objectSlot(1);
        const auto root = kit.function("f", {container, element},
                                       kit.block(StatementNodes::storeElement<RuntimeValues::ValueKind::List>(
                                           kit.at(), store, kit.read(container), kit.integer(c.index),
                                           kit.read(element))),
                                       2);
        // Asking for the observations is what makes the list observed, so it must happen before
        // the call. It is limited to the cases that want it, as the receiver in another case is no
        // container.
        if (c.observed) {
            static_cast<void>(c.receiver.as<RuntimeValues::ContainerValue>().observationsForWrite());
        }
        // The transaction has to be open while the tree runs, and is closed straight afterwards so
        // that the next case starts without one.
        const auto transaction = c.inTransaction ? RuntimeStateTransaction::open() : nullptr;
        static_cast<void>(callWith(*root, *state, {c.receiver, c.value}));
        if (transaction != nullptr) {
            transaction->close();
        }
        EXPECT_EQ(store->calls, c.operated ? 1 : 0) << c.name;
        if (!c.operated) {
            // The case and the call share one heap list, so the store is visible here: element 1
            // was 8 and must now be 9.
            EXPECT_EQ(c.receiver.as<RuntimeValues::ListValue>().list().get(1).asInteger(), 9) << c.name;
        }
    }
}

// A constructor (p0, p1 = default, p2 = default) whose body answers
// p0 * 100 + p1 * 10 + (provided(2) ? 1 : 0).
class ConstructorFixture : public ::testing::Test {
protected:
    // Parameter i lives in slot i + 1, because slot 0 comes before the constructor's own
    // parameters; slot 4 holds the result, giving five slots. The provided check takes a parameter
    // index, so its 2 means p2 in slot 3. The root is built directly, not through kit.function,
    // because it needs the constructor parameter description: three parameters, of which 1 and 2
    // have defaults.
    ConstructorFixture() {
        const FrameBinding p0 = intSlot(1);
        const FrameBinding p1 = intSlot(2);
        auto provided = std::make_unique<const ExpressionNodes::ParameterProvided>(kit.at(), 2);
        const FrameBinding result = intSlot(4);
        auto body = kit.block(
            kit.write(result, kit.binary(BinaryOperator::Add,
                                         kit.binary(BinaryOperator::Multiply, kit.read(p0), kit.integer(100)),
                                         kit.binary(BinaryOperator::Multiply, kit.read(p1), kit.integer(10)))),
            kit.ifElse(std::move(provided),
                       kit.block(kit.write(result, kit.binary(BinaryOperator::Add, kit.read(result), kit.integer(1)))),
                       kit.block()),
            kit.returns(kit.read(result)));
        root = std::make_shared<const FunctionRootNode>(
            "init", "test", std::vector<FrameBinding>{objectSlot(0), p0, p1, intSlot(3)}, std::nullopt,
            kit.occurrence(), core::CoreConstructorParameters({3, {1, 2}}), std::move(body), 5);
        handle->bind(root);
    }

    // Supplies the first values.size() parameters in order and leaves the rest out, so a shorter
    // list stands for a call that relies on defaults. The local root is the caller; the
    // constructor is reached through the bound handle.
    Value construct(std::vector<std::int32_t> values) {
        std::vector<ExpressionPtr> arguments;
        std::vector<std::int32_t> indices;
        for (std::size_t i = 0; i < values.size(); ++i) {
            arguments.push_back(kit.integer(values[i]));
            indices.push_back(static_cast<std::int32_t>(i));
        }
        auto call = std::make_unique<const ExpressionNodes::ConstructorCall>(
            kit.at(), 3, handle, kit.null(), std::move(arguments), std::vector<ExpressionPtr>{}, std::move(indices));
        const auto root = kit.function("caller", {}, kit.block(kit.returns(std::move(call))), 0);
        return callWith(*root, *state, {});
    }

    RunState state;
    TreeKit kit;
    CallTargetHandlePtr handle = std::make_shared<CallTargetHandle>("init");
    std::shared_ptr<const FunctionRootNode> root;
};

TEST_F(ConstructorFixture, DefaultedParametersStayUnwrittenAndUnprovided) {
    // 3 * 100 + 4 * 10 = 340, with p2 left out. Supplying p2 below adds exactly 1 whatever its
    // value, since the body asks only whether it was provided.
    EXPECT_EQ(construct({3, 4}).asInteger(), 340);
    EXPECT_EQ(construct({3, 4, 5}).asInteger(), 341);
}

TEST_F(ConstructorFixture, AbsentRequiredParameterFails) {
    try {
        // Parameter 0 is not among the defaulted ones, so leaving it out fails, whereas 1 and 2
        // may be absent.
        static_cast<void>(construct({}));
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_STREQ(failure.what(), "required constructor parameter is absent");
    }
}

TEST_F(ConstructorFixture, ParameterProvidedOutsideAConstructorFails) {
    auto provided = std::make_unique<const ExpressionNodes::ParameterProvided>(kit.at(), 0);
    // A plain function carries no constructor parameter description, so there is no binding to
    // ask. This is reported as a StateError, unlike the ArgumentError for a missing argument.
    const auto root = kit.function("plain", {}, kit.block(kit.returns(std::move(provided))), 0);
    try {
        static_cast<void>(callWith(*root, *state, {}));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "constructor requires typed argument binding");
    }
}

TEST(ConstructionArguments, SuppliedLayoutIsChecked) {
    const std::vector<Value> two{integer(1), integer(2)};
    const std::vector<std::int32_t> twice{1, 1};
    const std::vector<std::int32_t> one{0};
    // Turns the outcome into text so each check is one comparison. Only ArgumentError is caught;
    // any other exception escapes and fails the test.
    auto message = [](auto&& make) {
        try {
            static_cast<void>(make());
        } catch (const base::ArgumentError& failure) {
            return std::string(failure.what());
        }
        return std::string("no failure");
    };
    // The first call names parameter 1 twice; the second gives one index for two values. Each is
    // refused with its own message.
    EXPECT_EQ(message([&] { return ConstructionArguments::supplied(2, twice, two, {}); }),
              "invalid provided constructor parameter");
    EXPECT_EQ(message([&] { return ConstructionArguments::supplied(2, one, two, {}); }),
              "invalid constructor argument layout");
    const std::vector<std::int32_t> second{1};
    const std::vector<Value> value{integer(9)};
    // The value is placed by its parameter index, not by its position in the supplied list: 9 is
    // the only value given, yet it is found at values()[1], and parameter 0 counts as not
    // provided.
    const auto laidOut = ConstructionArguments::supplied(2, second, value, {});
    EXPECT_FALSE(laidOut.isProvided(0));
    EXPECT_TRUE(laidOut.isProvided(1));
    EXPECT_EQ(laidOut.values()[1].asInteger(), 9);
    // With two parameters the valid indices are 0 and 1, so asking about 2 fails instead of
    // answering false.
    EXPECT_EQ(message([&] { return laidOut.isProvided(2); }), "constructor parameter is outside its binding");
}

}  // namespace
}  // namespace vesk::truffle::testing
