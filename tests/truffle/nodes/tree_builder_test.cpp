/*
 * Builds small functions out of core IR, turns them into executable node trees with TreeBuilder,
 * runs those trees through callWith and checks both the result and the side effects. A fake set of
 * services answers the builder's questions about links, layouts, intrinsics and annotations, and
 * tests fill in its public fields before they build. The usual order is callable, services, root,
 * then a bind of the shared handle when the tree calls through it, and at last the call. Node
 * indexes are chosen by hand, so the helpers that make several nodes take a first index and count
 * up from it.
 */
#include <gtest/gtest.h>

#include <map>

#include "base/failure.hpp"
#include "core/fixtures.hpp"
#include "dispatch_support.hpp"
#include "test_support.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/nodes/runtime_text.hpp"
#include "truffle/nodes/tree_builder.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/values/container_iterators.hpp"
#include "truffle/values/enum_value.hpp"

namespace vesk::truffle::testing {
namespace {

using core::CoreExpression;
using core::CoreStatement;
using core::testing::block;
using core::testing::integerType;
using core::testing::literal;
using core::testing::localRead;
using core::testing::stringType;
using Callable = core::CoreDefinition::Callable;

// Every link names the one function under test.
class OneFunction final : public TreeBuilderServices {
public:
    // The link is ignored, so a call, whatever it names, goes through one handle. What the test
    // binds to that handle decides what runs: the Fibonacci test binds the root itself to get
    // recursion, the construction test binds a stand-alone initializer.
    [[nodiscard]] CallTargetHandlePtr callTarget(const core::CoreDefinitionLink&) const override { return handle; }
    [[nodiscard]] core::DefinitionOccurrenceId declaration(const core::CoreDefinitionLink&) const override {
        return occurrence;
    }
    [[nodiscard]] core::DefinitionId definition(const core::CoreDefinitionLink& link) const override {
        return static_cast<const core::DefinitionReference::External&>(link).definition();  // the tests link externally
    }
    // A fixed id for any type, which is enough here because no test in this file has a catch
    // clause.
    [[nodiscard]] core::DefinitionId caughtType(const core::CoreType&) const override { return definitionId(9); }
    [[nodiscard]] const IntrinsicRegistry& intrinsics() const override { return registry; }
    [[nodiscard]] const RuntimeValues::BuiltinDispatchPtr& builtinDispatch() const override { return builtins; }
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations; }
    [[nodiscard]] const std::shared_ptr<const execution::AnnotationRuntime>& annotations() const override {
        return annotationRuntime;
    }
    // Layouts are looked up by the definition the link names, so a test registers type 60 under
    // slotOf(60) to serve external(60). An unregistered definition gives null, and the field test
    // relies on the builder answering that with a StateError.
    [[nodiscard]] RuntimeValues::AggregateInfoPtr aggregate(const core::CoreDefinitionLink& link) const override {
        const auto found = layouts.find(definition(link));
        return found != layouts.end() ? found->second : nullptr;
    }
    // One count for any link. The construction test sets it to 1 to agree with the single argument
    // it passes.
    [[nodiscard]] std::int32_t parameterCount(const core::CoreDefinitionLink&) const override { return parameters; }
    [[nodiscard]] bool isConstructor(const core::CoreDefinitionLink&) const override { return false; }
    // The enum test expects this name in the text of its value, Color.Red(3).
    [[nodiscard]] std::string typeName(const core::CoreDefinitionLink&) const override { return "Color"; }

    std::map<core::DefinitionId, RuntimeValues::AggregateInfoPtr> layouts;
    std::int32_t parameters = 0;
    // Starts out unbound. A tree may be built while it is still unbound, but a test whose tree
    // calls through it has to bind it before running that tree.
    CallTargetHandlePtr handle = std::make_shared<CallTargetHandle>("f");
    core::DefinitionOccurrenceId occurrence{definitionId(1), 0};
    IntrinsicRegistry registry;
    // The iteration test replaces this before it builds its tree, since a list has no layout of
    // its own to dispatch through.
    RuntimeValues::BuiltinDispatchPtr builtins = noBuiltins();
    core::CoreTypeRelations relations{{}};
    std::shared_ptr<const execution::AnnotationRuntime> annotationRuntime = std::make_shared<NoAnnotations>();
};

// The result type defaults to Integer, which suits arithmetic. A comparison has to pass its own
// type, as n < 2 does with booleanType() below.
core::CoreExpressionPtr binary(std::int32_t index, core::CoreExpressionPtr left, core::CoreBinaryOperator op,
                               core::CoreExpressionPtr right, core::CoreTypePtr type = integerType()) {
    return CoreExpression::Binary::make(
        {.nodeIndex = index, .left = std::move(left), .operator_ = op, .right = std::move(right), .type = std::move(type)});
}

core::CoreStatementPtr returns(std::int32_t index, core::CoreExpressionPtr value) {
    return CoreStatement::ReturnStatement::make({.nodeIndex = index, .value = std::move(value)});
}

// f(n: Integer): Integer with the given body.
std::shared_ptr<const Callable> function(core::CoreBlockPtr body) {
    // The parameter and local 0 are the same variable: localIndex ties n to the entry in locals,
    // so localRead(i, 0) in a body reads the argument.
    return Callable::make({.parameters = {core::CoreCallableParameter({.name = "n", .type = integerType(), .localIndex = 0})},
                           .returnType = integerType(),
                           .locals = {core::CoreLocal({.index = 0, .type = integerType(), .kind = core::CoreLocalKind::PARAMETER})},
                           .body = std::move(body)});
}

// fib(n) = if n < 2 { return n }; return fib(n - 1) + fib(n - 2)
TEST(TreeBuilder, FibonacciFromCoreIr) {
    using Op = core::CoreBinaryOperator;
    // Uses four node indexes from `index` on: the call, the subtraction, the read of n and the
    // literal. recurse(12, 1) therefore takes 12 to 15 and recurse(20, 2) takes 20 to 23; the gap
    // between them does no harm, but an overlap would give two nodes one index.
    auto recurse = [](std::int32_t index, std::int32_t minus) {
        return CoreExpression::Call::make(
            {.nodeIndex = index,
             .target = core::testing::recursive(0),
             .receiver = std::nullopt,
             .arguments = {core::CoreArgument(
                 {.value = binary(index + 1, localRead(index + 2, 0), Op::SUBTRACT, literal(index + 3, minus)),
                  .parameterIndex = 0})},
             .type = integerType()});
    };
    // The else block is empty, so for n of 2 or more control falls out of the if and reaches the
    // second return.
    const auto callable = function(block(
        1, {CoreStatement::IfStatement::make({.nodeIndex = 2,
                                              .condition = binary(3, localRead(4, 0), Op::LESS, literal(5, 2),
                                                                  core::testing::booleanType()),
                                              .thenBlock = block(6, {returns(7, localRead(8, 0))}),
                                              .elseBlock = block(9)}),
            returns(10, binary(11, recurse(12, 1), Op::ADD, recurse(20, 2)))}));
    OneFunction services;
    // Building comes first and binding second: the recursive calls hold the handle and not the
    // root, so the tree can refer to itself before it exists. The bind must come before the first
    // call.
    const auto root = TreeBuilder(services, services.occurrence, *callable).root("fib", "test", std::nullopt, std::nullopt);
    services.handle->bind(root);
    // The Integer parameter is bound as an unboxed Int in slot 0, its local index, and not as an
    // Object.
    EXPECT_EQ(root->parameters(), (std::vector<FrameBinding>{intSlot(0)}));
    RunState state;
    // 20 is deep enough to go through both recursive calls many times: fib(18) + fib(19) = 2584 +
    // 4181 = 6765.
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(20)}).asInteger(), 6765);
}

// -n is n * -1: it wraps for the most negative integer.
TEST(TreeBuilder, NegationWraps) {
    const auto callable = function(block(
        1, {returns(2, CoreExpression::Unary::make({.nodeIndex = 3,
                                                     .operator_ = core::CoreUnaryOperator::NEGATE,
                                                     .operand = localRead(4, 0),
                                                     .type = integerType()}))}));
    OneFunction services;
    const auto root = TreeBuilder(services, services.occurrence, *callable).root("neg", "test", std::nullopt, std::nullopt);
    RunState state;
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(5)}).asInteger(), -5);
    // The true result, 2147483648, is one more than a 32-bit integer can hold, so the product
    // wraps round to -2147483648, the operand itself.
    EXPECT_EQ(callWith(*root, *state, {Value::ofInteger(std::numeric_limits<std::int32_t>::min())}).asInteger(),
              std::numeric_limits<std::int32_t>::min());
}

// Returning the address of a local would make the reference a value in its own right, which the
// builder rejects. The same AddressLocal node is accepted further down, where a dereference or a
// reference assignment consumes it directly.
TEST(TreeBuilder, AReferenceKeptAsAValueIsRefusedByName) {
    const auto callable = function(block(
        1, {returns(2, CoreExpression::AddressLocal::make(
                           {.nodeIndex = 3, .localIndex = 0, .type = core::CoreType::Reference::make(integerType())}))}));
    OneFunction services;
    try {
        // The refusal comes while the tree is built, so no run state is needed. The cast discards
        // a result the test has no use for.
        static_cast<void>(TreeBuilder(services, services.occurrence, *callable).root("f", "test", std::nullopt, std::nullopt));
        // Reached when building succeeds. An exception of another type passes the handler below
        // and fails the test as well.
        FAIL();
    } catch (const base::UnsupportedOperationError& failure) {
        // The whole message is compared, because the node kind at its end is what tells a reader
        // which construct was refused.
        EXPECT_STREQ(failure.what(), "runtime node kind is not supported yet: AddressLocal");
    }
}

TEST(TreeBuilder, SlotKindsFollowTheLocalsTypes) {
    namespace Types = RuntimeValues::RuntimeTypes;
    EXPECT_EQ(TreeBuilder::slotKind(*Types::integerType().shared()), SlotKind::Int);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::longType().shared()), SlotKind::Long);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::doubleType().shared()), SlotKind::Double);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::booleanType().shared()), SlotKind::Boolean);
    EXPECT_EQ(TreeBuilder::slotKind(*Types::stringType().shared()), SlotKind::Object);
    // Nullability outweighs the type: a nullable Integer must be able to hold null, so it gets an
    // Object slot where the plain Integer above gets an Int slot.
    EXPECT_EQ(TreeBuilder::slotKind(*core::testing::builtinType("std.core.Integer", core::CoreNullability::NULLABLE)),
              SlotKind::Object);
}

// The dispatch slots of the calls below, as the links name them.
core::DefinitionId slotOf(std::int32_t member) {
    // Parses the group's text, a colon and the member number, which yields the id that
    // external(member) links to. Methods and layouts registered under slotOf(40) or slotOf(60) are
    // found by the nodes built from those links because the two agree. The ids from definitionId
    // are made another way and serve for the types.
    return core::DefinitionId::parse(core::testing::groupHex + ":" + std::to_string(member));
}

// f(o: Thing, ...) with the given body; locals after the first are Integer
// unless listed in `objects`.
std::shared_ptr<const Callable> objectFunction(core::CoreBlockPtr body, std::int32_t localCount,
                                               std::vector<std::int32_t> objects = {}) {
    // Local 0 is the parameter o, so localCount includes it: 1 means o alone, and 2 adds one
    // Integer variable at index 1.
    std::vector<core::CoreLocal> locals{
        core::CoreLocal({.index = 0, .type = userType(9).shared(), .kind = core::CoreLocalKind::PARAMETER})};
    for (std::int32_t i = 1; i < localCount; ++i) {
        // Listed locals get an object type and with it an Object slot. With localCount 4 and
        // objects {1}, locals 0 and 1 hold objects while 2 and 3 are Integers.
        const bool object = std::find(objects.begin(), objects.end(), i) != objects.end();
        locals.push_back(core::CoreLocal(
            {.index = i, .type = object ? userType(9).shared() : integerType(), .kind = core::CoreLocalKind::VARIABLE}));
    }
    // The declared result is Integer whatever the body returns. Later tests send a closure, a new
    // object and a copy through the same signature.
    return Callable::make(
        {.receiverType = std::nullopt,
         .parameters = {core::CoreCallableParameter({.name = "o", .type = userType(9).shared(), .localIndex = 0})},
         .returnType = integerType(),
         .locals = std::move(locals),
         .body = std::move(body)});
}

std::vector<core::CoreArgument> three(std::int32_t index) {
    // One positional argument, the literal 3, which takes the node index passed in.
    return {core::CoreArgument({.value = literal(index, 3), .parameterIndex = 0})};
}

// o.m(3) as a virtual call and as an interface call: both dispatch slot 40 on o.
TEST(TreeBuilder, VirtualAndInterfaceCallsDispatchOnTheReceiver) {
    // Both calls are null-safe and name slot 40, so the two node kinds can share the expectations
    // in the loop.
    const std::vector<std::pair<const char*, core::CoreExpressionPtr>> calls{
        {"virtual Call", CoreExpression::Call::make({.nodeIndex = 3,
                                                     .target = core::testing::external(40),
                                                     .receiver = localRead(4, 0, userType(9).shared()),
                                                     .arguments = three(5),
                                                     .virtual_ = true,
                                                     .nullSafe = true,
                                                     .type = integerType()})},
        {"InterfaceCall", CoreExpression::InterfaceCall::make({.nodeIndex = 3,
                                                               .requirement = core::testing::external(40),
                                                               .receiver = localRead(4, 0, userType(9).shared()),
                                                               .arguments = three(5),
                                                               .nullSafe = true,
                                                               .type = integerType()})},
    };
    for (const auto& [kind, call] : calls) {
        SCOPED_TRACE(kind);
        // Fresh services, method and run state for both kinds, so what the first call recorded
        // can't satisfy the checks of the second.
        OneFunction services;
        const auto root = TreeBuilder(services, services.occurrence, *objectFunction(block(1, {returns(2, call)}), 1))
                              .root("f", "test", std::nullopt, std::nullopt);
        const auto method = std::make_shared<const RecordingTarget>(Value::ofInteger(42));
        // The layout maps slot 40 to the recording method. The call finds its target through the
        // object at run time; the services' handle stays unbound and plays no part.
        const Value object = objectOf(layout(definitionId(9), {{slotOf(40), callableOf(method)}}), userType(9));
        RunState state;
        EXPECT_EQ(callWith(*root, *state, {object}).asInteger(), 42);
        // The receiver comes first and the argument after it. The assertion ends the test on a
        // wrong count, before the elements are indexed.
        ASSERT_EQ(method->received.size(), 2U);
        EXPECT_TRUE(method->received[0].sameReference(object));
        EXPECT_EQ(method->received[1].asInteger(), 3);
        // With a null receiver there is no layout to dispatch through. The null-safe call gives
        // null as its result, even though the result type is Integer.
        EXPECT_TRUE(callWith(*root, *state, {Value::null()}).isNull());
    }
}

// s = 0; for x in o (the Iterable protocol) { s = s + x }; return s, over a list.
TEST(TreeBuilder, InterfaceForLoopDispatchesTheIterableProtocol) {
    using Op = core::CoreBinaryOperator;
    OneFunction services;
    // One operation serves the eight kinds because nativeIteratorOf works from the receiver alone.
    for (const abi::IntrinsicId id : {abi::IntrinsicId::LIST_ITERATOR, abi::IntrinsicId::ARRAY_ITERATOR,
                                      abi::IntrinsicId::MAP_ITERATOR, abi::IntrinsicId::SET_ITERATOR,
                                      abi::IntrinsicId::STACK_ITERATOR, abi::IntrinsicId::QUEUE_ITERATOR,
                                      abi::IntrinsicId::DEQUE_ITERATOR, abi::IntrinsicId::RANGE_ITERATOR}) {
        services.registry.add(id, intrinsicOperation([](const IntrinsicCall& call) {
                                  return Value(RuntimeValues::nativeIteratorOf(call.receiver));
                              }));
    }
    services.registry.add(abi::IntrinsicId::ITERATOR_HAS_NEXT, intrinsicOperation([](const IntrinsicCall& call) {
                              return Value::ofBoolean(const_cast<RuntimeValues::NativeIteratorValue&>(
                                                          call.receiver.as<RuntimeValues::NativeIteratorValue>())
                                                          .hasNext());
                          }));
    // Taking an element moves the iterator on, but the receiver arrives as const, so the cast is
    // what lets the operation change the iterator in place. The loop then sees the progress at its
    // next test.
    services.registry.add(abi::IntrinsicId::ITERATOR_NEXT, intrinsicOperation([](const IntrinsicCall& call) {
                              return const_cast<RuntimeValues::NativeIteratorValue&>(
                                         call.receiver.as<RuntimeValues::NativeIteratorValue>())
                                  .next();
                          }));
    // The registry is filled above because the dispatch is made from it. Slots 41, 42 and 43 have
    // to stand in the same order as the three links of the loop's Interface iteration below, or
    // the loop would call the wrong operation.
    services.builtins = std::make_shared<const RuntimeValues::BuiltinDispatch>(
        RuntimeValues::builtinIterationDispatch(services.registry, slotOf(41), slotOf(42), slotOf(43)));
    // Local 1 holds the iterator, local 2 the current element and local 3 the sum.
    const auto loop = CoreStatement::ForStatement::make(
        {.nodeIndex = 4,
         .iteratorLocal = 1,
         .variableLocal = 2,
         .iterable = localRead(5, 0, userType(9).shared()),
         .body = block(6, {CoreStatement::LocalAssignment::make(
                              {.nodeIndex = 7, .localIndex = 3, .value = binary(8, localRead(9, 3), Op::ADD, localRead(10, 2))})}),
         .iteration = core::CoreIteration::Interface::make(
             {core::testing::external(41), core::testing::external(42), core::testing::external(43)})});
    // Of the four locals, number 1 is listed as an object because it holds the iterator; an
    // Integer slot could not. Declaring local 3 with 0 before the loop gives the first addition a
    // value to read.
    const auto callable = objectFunction(
        block(1, {CoreStatement::LocalDeclaration::make({.nodeIndex = 2, .localIndex = 3, .initializer = literal(3, 0)}),
                  loop, returns(11, localRead(12, 3))}),
        4, {1});
    const auto root = TreeBuilder(services, services.occurrence, *callable).root("f", "test", std::nullopt, std::nullopt);
    RunState state;
    // The argument is a list although the parameter is declared with type 9. Slots 41 to 43 are
    // then resolved by the built-in dispatch and not by an object's layout.
    const Value list = RuntimeValues::ListValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.List", {integerType()}, core::CoreValueCategory::VALUE,
                                             core::CoreNullability::NON_NULL),
        std::vector<Value>{integer(1), integer(2), integer(3)});
    // The sum goes from 0 through 1 and 3 to 6.
    EXPECT_EQ(callWith(*root, *state, {list}).asInteger(), 6);
}

// A closure over the virtual method m<R>(Integer) of o, with two receiver
// type arguments and one reified one: invoking it dispatches m on o with the
// argument and the reified type only.
TEST(TreeBuilder, VirtualClosureDispatchesThroughAMethodReference) {
    OneFunction services;
    const auto constant = [](core::CoreTypePtr type) { return core::CoreRuntimeType(std::move(type), {}); };
    // The three kinds of input are kept apart here: the receiver, the reified argument String, and
    // the two receiver type arguments, both Integer. Using different types makes it visible below
    // which of them reaches the method.
    const auto closure = CoreExpression::Closure::make(
        {.nodeIndex = 3,
         .target = core::testing::external(40),
         .receiver = localRead(4, 0, userType(9).shared()),
         .reifiedArguments = {constant(stringType())},
         .receiverTypeArguments = {constant(integerType()), constant(integerType())},
         .virtual_ = true,
         .type = core::CoreType::Function::make(integerType(), {integerType()}, core::CoreNullability::NON_NULL)});
    const auto root = TreeBuilder(services, services.occurrence, *objectFunction(block(1, {returns(2, closure)}), 1))
                          .root("f", "test", std::nullopt, std::nullopt);
    const auto method = std::make_shared<const RecordingTarget>(Value::ofInteger(42));
    const Value object = objectOf(layout(definitionId(9), {{slotOf(40), callableOf(method)}}), userType(9));
    RunState state;
    // Running the tree makes the closure and nothing more; the method is called later, by the
    // invoke below.
    const Value function = callWith(*root, *state, {object});
    ASSERT_NE(asClosure(function), nullptr);
    // The closure refers to the slot and not to the method found in it, so the choice of method is
    // left to the receiver when the closure is invoked.
    EXPECT_EQ(asClosure(function)->target().toString(), "MethodReference[slot=" + slotOf(40).toString() + "]");
    // The closure's annotations are those of its declaration's program.
    EXPECT_EQ(&asClosure(function)->annotations(), services.annotationRuntime.get());
    const std::vector<Value> arguments{integer(3)};
    EXPECT_EQ(RuntimeInvocation::invoke(*state, *asClosure(function), arguments).asInteger(), 42);
    // Receiver, argument and one type make three. Had the receiver type arguments been passed on
    // too, the count would be 5.
    ASSERT_EQ(method->received.size(), 3U);
    EXPECT_TRUE(method->received[0].sameReference(object));
    EXPECT_EQ(method->received[1].asInteger(), 3);
    // A reified type travels as an ordinary value. It is turned back into a type and compared by
    // its text, since it need not be the same type object.
    EXPECT_EQ(TypeValues::require(method->received[2]).toString(), stringType()->toString());
}

// Layout 60: a (0) and b (1), both Integer, declared by type 60.
RuntimeValues::AggregateInfoPtr counterLayout() {
    // The numbers are ordinals, and a field link carries the ordinal alone, so they must agree
    // with the order of the list. Raw access from a test goes by the declaring type and the name
    // instead.
    return objectLayout(slotOf(60), "Counter",
                        {fieldPlan(slotOf(60), "a", 0, integerType()), fieldPlan(slotOf(60), "b", 1, integerType())});
}

// Takes a position in layout 60, not a name: 0 is a and 1 is b. The layout must be registered
// under slotOf(60) before a tree that uses the reference is built.
core::CoreFieldReference fieldNamed(std::int32_t ordinal) {
    return core::CoreFieldReference({.owner = core::testing::external(60), .ordinal = ordinal});
}

// o.b = o.a + 1; return o.b
TEST(TreeBuilder, FieldReadsAndAssignmentsUseTheDeclaringLayout) {
    using Op = core::CoreBinaryOperator;
    // Takes two node indexes, the read itself and its receiver at index + 1.
    const auto read = [](std::int32_t index, std::int32_t ordinal) {
        return CoreExpression::FieldRead::make({.nodeIndex = index,
                                                .receiver = localRead(index + 1, 0, userType(9).shared()),
                                                .field = fieldNamed(ordinal),
                                                .nullSafe = false,
                                                .type = integerType()});
    };
    const auto assign = CoreStatement::FieldAssignment::make({.nodeIndex = 2,
                                                              .receiver = localRead(3, 0, userType(9).shared()),
                                                              .field = fieldNamed(1),
                                                              .value = binary(4, read(5, 0), Op::ADD, literal(7, 1))});
    OneFunction services;
    // Registered before building, because the builder resolves the field links while it makes the
    // nodes.
    services.layouts.emplace(slotOf(60), counterLayout());
    const auto root =
        TreeBuilder(services, services.occurrence, *objectFunction(block(1, {assign, returns(8, read(9, 1))}), 1))
            .root("f", "test", std::nullopt, std::nullopt);
    const auto object = RuntimeValues::ObjectValue::make(services.layouts.at(slotOf(60)), declaredType(60));
    // Gives a its starting value without going through the tree. Field b is left alone, so the 42
    // found there later must come from the assignment, 41 + 1.
    object->writeRawField(RuntimeValues::FieldKey(slotOf(60), "a"), integer(41));
    RunState state;
    EXPECT_EQ(callWith(*root, *state, {object}).asInteger(), 42);
    // Looks into the object itself, which shows that the assignment reached the caller's object
    // and not just the value returned.
    EXPECT_EQ(object->rawField(RuntimeValues::FieldKey(slotOf(60), "b")).asInteger(), 42);

    // A layout the program does not have, or an ordinal outside it, is refused when built.
    OneFunction without;
    EXPECT_THROW(static_cast<void>(TreeBuilder(without, without.occurrence,
                                               *objectFunction(block(1, {returns(8, read(9, 1))}), 1))
                                       .root("f", "test", std::nullopt, std::nullopt)),
                 base::StateError);
    // Layout 60 ends at ordinal 1, so 2 is the first position outside it.
    EXPECT_THROW(static_cast<void>(TreeBuilder(services, services.occurrence,
                                               *objectFunction(block(1, {returns(8, read(9, 2))}), 1))
                                       .root("f", "test", std::nullopt, std::nullopt)),
                 base::StateError);
}

// The initializer of a construction: keeps the receiver and the construction
// arguments it was called with and answers 7.
class InitializerTarget final : public CallTarget {
public:
    [[nodiscard]] Value call(const CallArguments& arguments) const override {
        // Reads the construction arguments through a pointer without testing it, so this target
        // has to be called by a construction. callWith passes null there and can't be used on it
        // directly.
        receiver = arguments.values[0];
        provided = arguments.construction->isProvided(0);
        value = arguments.construction->values()[0];
        // A value the construction must drop: the test expects the new object as the result, and a
        // 7 would show that the initializer's answer had leaked through.
        return integer(7);
    }
    [[nodiscard]] std::string toString() const override { return "init"; }

    // Mutable because call is const and the test holds the target through a pointer to const.
    mutable Value receiver;
    mutable bool provided = false;
    mutable Value value;
};

// return Counter(5)
TEST(TreeBuilder, ConstructionMakesTheLayoutsObjectAndRunsItsInitializer) {
    OneFunction services;
    services.layouts.emplace(slotOf(60), counterLayout());
    services.parameters = 1;
    // Link 60 leads to the layout of the new object, while link 61 is the initializer and resolves
    // to the shared handle.
    const auto construct = CoreExpression::Construct::make(
        {.nodeIndex = 3,
         .target = core::testing::external(60),
         .initializer = core::testing::external(61),
         .runtimeType = core::CoreRuntimeType(declaredType(60), {}),
         .arguments = {core::CoreArgument({.value = literal(4, 5), .parameterIndex = 0})},
         .type = declaredType(60)});
    const auto root = TreeBuilder(services, services.occurrence, *objectFunction(block(1, {returns(2, construct)}), 1))
                          .root("f", "test", std::nullopt, std::nullopt);
    const auto initializer = std::make_shared<const InitializerTarget>();
    // The handle is bound to the recorder and not to the root, as the function under test is
    // called directly and does not call itself.
    services.handle->bind(initializer);
    RunState state;
    // The body doesn't read o, so null will do as the argument.
    const Value made = callWith(*root, *state, {Value::null()});
    ASSERT_EQ(made.kind(), RuntimeValues::ValueKind::Object);
    // Compares pointers: the object must carry the very layout that was registered, not an equal
    // one.
    EXPECT_EQ(made.as<RuntimeValues::ObjectValue>().creationInfo(), services.layouts.at(slotOf(60)));
    // The initializer must have worked on the same object that the expression returns, or its
    // writes to fields would be lost.
    EXPECT_TRUE(initializer->receiver.sameReference(made));
    EXPECT_TRUE(initializer->provided);
    EXPECT_EQ(initializer->value.asInteger(), 5);
}

// *(&n) = 5; *(&o.b) = *(&n) + 1; return *(&o.b)
TEST(TreeBuilder, ReferencesThroughAddressesAreTheirTargetsReadsAndWrites) {
    using Op = core::CoreBinaryOperator;
    const auto referenceTo = [] { return core::CoreType::Reference::make(integerType()); };
    // The n of the heading is local 1, the Integer variable that a localCount of 2 adds beside o.
    const auto local = [&](std::int32_t index) {
        return CoreExpression::AddressLocal::make({.nodeIndex = index, .localIndex = 1, .type = referenceTo()});
    };
    // Takes two node indexes, the address and its receiver at index + 1. Ordinal 1 is field b.
    const auto field = [&](std::int32_t index) {
        return CoreExpression::AddressField::make({.nodeIndex = index,
                                                   .receiver = localRead(index + 1, 0, userType(9).shared()),
                                                   .field = fieldNamed(1),
                                                   .type = referenceTo()});
    };
    const auto load = [](std::int32_t index, core::CoreExpressionPtr reference) {
        return CoreExpression::Dereference::make({.nodeIndex = index, .reference = std::move(reference), .type = integerType()});
    };
    // The target is an address expression, which makes this a write to the local or the field it
    // names.
    const auto store = [](std::int32_t index, core::CoreExpressionPtr reference, core::CoreExpressionPtr value) {
        return CoreStatement::ReferenceAssignment::make(
            {.nodeIndex = index, .reference = std::move(reference), .value = std::move(value)});
    };
    // Local 1 becomes 5, field b becomes 5 + 1 = 6, and the last load reads b back. Every address
    // sits directly under a load or a store, which is the form the builder accepts.
    const auto callable = objectFunction(
        block(1, {store(2, local(3), literal(4, 5)),
                  store(5, field(6), binary(8, load(9, local(10)), Op::ADD, literal(11, 1))),
                  returns(12, load(13, field(14)))}),
        2);
    OneFunction services;
    services.layouts.emplace(slotOf(60), counterLayout());
    const auto root = TreeBuilder(services, services.occurrence, *callable).root("f", "test", std::nullopt, std::nullopt);
    const auto object = RuntimeValues::ObjectValue::make(services.layouts.at(slotOf(60)), declaredType(60));
    RunState state;
    EXPECT_EQ(callWith(*root, *state, {object}).asInteger(), 6);
    // The write through the address must be visible in the object as well as in the returned
    // value.
    EXPECT_EQ(object->rawField(RuntimeValues::FieldKey(slotOf(60), "b")).asInteger(), 6);
}

// return copy(o): a hidden slot after the locals holds the copy.
TEST(TreeBuilder, ObjectCopiesAreLetsOverAHiddenSlot) {
    const auto copied = CoreExpression::CopyObject::make(
        {.nodeIndex = 3, .receiver = localRead(4, 0, userType(9).shared()), .nullSafe = false, .type = userType(9).shared()});
    OneFunction services;
    const auto root = TreeBuilder(services, services.occurrence, *objectFunction(block(1, {returns(2, copied)}), 1))
                          .root("f", "test", std::nullopt, std::nullopt);
    // The function declares one local, o in slot 0, so a frame of 2 shows the extra slot that the
    // copy took.
    EXPECT_EQ(root->frameSize(), 2);
    // The services hold no layout in this test; the copy works from the object it is given. The
    // object has the VALUE category, in contrast to the objects of the field tests.
    const auto object = RuntimeValues::ObjectValue::make(counterLayout(), declaredType(60, {}, core::CoreValueCategory::VALUE));
    object->writeRawField(RuntimeValues::FieldKey(slotOf(60), "a"), integer(1));
    RunState state;
    const Value result = callWith(*root, *state, {object});
    // The two checks belong together: another reference shows that a copy was made, and equality
    // shows that the contents came along, here a = 1.
    EXPECT_FALSE(result.sameReference(object));
    EXPECT_TRUE(RuntimeValues::equal(result, object));
    // Copying null gives null even though the node is built with nullSafe false.
    EXPECT_TRUE(callWith(*root, *state, {Value::null()}).isNull());
}

// switch Color.Red(3) { Blue(_) -> 2, Red(_) -> 1, _ -> 0 }
TEST(TreeBuilder, EnumConstructionAndVariantPatterns) {
    // One wildcard stands for the one value the variant carries, so the pattern tests the key and
    // accepts any content.
    const auto variant = [](const char* key) {
        return core::CorePattern::Variant::make({key, {core::CorePattern::Wildcard::instance()}});
    };
    // Takes three node indexes, for the block, the yield and the literal. The arms at 6, 9 and 12
    // therefore just fit side by side.
    const auto yields = [](std::int32_t index, std::int32_t value) {
        return block(index, {CoreStatement::YieldStatement::make({.nodeIndex = index + 1, .value = literal(index + 2, value)})});
    };
    const auto color = declaredType(70, {}, core::CoreValueCategory::VALUE);
    const auto made = CoreExpression::EnumConstruct::make(
        {.nodeIndex = 3,
         .target = core::testing::external(70),
         .variantKey = "Red",
         .runtimeType = core::CoreRuntimeType(color, {}),
         .arguments = {core::CoreArgument({.value = literal(4, 3), .parameterIndex = 0})},
         .type = color});
    // The arms yield different numbers, so the result tells which one ran: 2 would mean that Blue
    // matched a Red value, and 0 that Red was passed over for the wildcard.
    const auto choice = CoreExpression::Switch::make(
        {.nodeIndex = 5,
         .value = made,
         .cases = {core::CoreSwitchCase({.pattern = variant("Blue"), .body = yields(6, 2)}),
                   core::CoreSwitchCase({.pattern = variant("Red"), .body = yields(9, 1)}),
                   core::CoreSwitchCase({.pattern = core::CorePattern::Wildcard::instance(), .body = yields(12, 0)})},
         .type = integerType()});
    OneFunction services;
    RunState state;
    const auto matched = TreeBuilder(services, services.occurrence, *function(block(1, {returns(2, choice)})))
                             .root("f", "test", std::nullopt, std::nullopt);
    EXPECT_EQ(callWith(*matched, *state, {integer(0)}).asInteger(), 1);
    // Builds a second tree from the same construction expression, this time returning the value
    // itself so that it can be inspected.
    const auto plain = TreeBuilder(services, services.occurrence, *function(block(1, {returns(2, made)})))
                           .root("g", "test", std::nullopt, std::nullopt);
    const Value value = callWith(*plain, *state, {integer(0)});
    // Stops the test unless the result is an enum value, since the checks below treat it as one.
    ASSERT_EQ(value.kind(), RuntimeValues::ValueKind::Enum);
    EXPECT_EQ(RuntimeText::textOf(value), u"Color.Red(3)");
    EXPECT_EQ(value.as<RuntimeValues::EnumValue>().definition(), slotOf(70));
}

}  // namespace
}  // namespace vesk::truffle::testing
