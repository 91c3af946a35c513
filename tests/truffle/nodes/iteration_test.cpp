/*
 * Builds small guest functions out of nodes, runs them, and checks what an iteration loop leaves
 * behind: sums, the last loop variable, collected elements and the way out through break or
 * return. A loop takes its iterator from a factory node and steps it with a cursor node. The two
 * come as a pair, either calling native iterator operations directly or going through method
 * dispatch on three slots. The builders assign frame slots by hand, so the slots of one function
 * must differ and fit the frame size given to it.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include <functional>
#include <string>

#include "dispatch_support.hpp"
#include "test_support.hpp"
#include "truffle/value_builders.hpp"
#include "truffle/nodes/iteration.hpp"
#include "truffle/values/container_iterators.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/range_value.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// Here the receiver is the container; the iterator made from it is then the receiver of hasNext
// and next.
Value iteratorOf(const IntrinsicCall& call) { return RuntimeValues::nativeIteratorOf(call.receiver); }
// The typed view of the receiver is const while asking the iterator goes through a mutable
// reference, hence the cast. The iterator value itself is used, not a copy, so its position is
// shared with next.
Value hasNext(const IntrinsicCall& call) {
    return Value::ofBoolean(const_cast<RuntimeValues::NativeIteratorValue&>(
                                call.receiver.as<RuntimeValues::NativeIteratorValue>())
                                .hasNext());
}
// Advances the iterator in place, which is why the loop has to keep one iterator value in a frame
// slot for its whole run.
Value next(const IntrinsicCall& call) {
    return const_cast<RuntimeValues::NativeIteratorValue&>(call.receiver.as<RuntimeValues::NativeIteratorValue>()).next();
}

// The list type is always List<Integer>, whatever the vector holds, so callers pass integer values
// only. An empty vector gives the empty list that the collection test uses.
Value integers(std::vector<Value> elements) {
    return RuntimeValues::ListValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.List", {RuntimeValues::RuntimeTypes::integerType().shared()},
                                             core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL),
        std::move(elements));
}

// How a loop makes and steps its iterator.
struct Protocol {
    // Both nodes are moved into the loop that uses them, so one Protocol serves one loop.
    NodePtr<IteratorFactoryNode> factory;
    NodePtr<IteratorCursorNode> cursor;
};

// Calls the three functions above without any slot lookup. This is what loopOver uses unless a
// test passes another protocol.
Protocol builtinProtocol() {
    return {std::make_unique<const StatementNodes::BuiltinIteratorFactory>(intrinsicOperation(&iteratorOf)),
            std::make_unique<const StatementNodes::BuiltinIteratorCursor>(intrinsicOperation(&hasNext),
                                                                          intrinsicOperation(&next))};
}

// The slots of the Iterable protocol: iterator, hasNext, next.
const core::DefinitionId iteratorSlot = definitionId(41);
const core::DefinitionId hasNextSlot = definitionId(42);
const core::DefinitionId nextSlot = definitionId(43);

// Gives each slot a dispatch node of its own, all over the same builtin table. Since hasNext and
// next are dispatched too, the value returned by the iterator slot must itself offer those two
// slots, either in its layout or through the table.
Protocol interfaceProtocol(const RuntimeValues::BuiltinDispatchPtr& builtins) {
    const auto dispatch = [&](const core::DefinitionId& slot) {
        return std::make_unique<const MethodDispatchNode>(slot, builtins);
    };
    return {std::make_unique<const StatementNodes::InterfaceIteratorFactory>(dispatch(iteratorSlot)),
            std::make_unique<const StatementNodes::InterfaceIteratorCursor>(dispatch(hasNextSlot), dispatch(nextSlot))};
}

// The bindings name, in this order, the slot that holds the iterator, the loop variable and, if
// there is one, the index variable. The container is read from its own slot.
NodePtr<IterationLoopNode> loopOver(TreeKit& kit, FrameBinding list, IterationLoopNode::Bindings bindings,
                                    NodePtr<IterationBody> body, Protocol protocol = builtinProtocol()) {
    return std::make_unique<const IterationLoopNode>(bindings, kit.read(list), std::move(protocol.factory),
                                                     std::move(protocol.cursor), std::move(body));
}

// sum(xs): s = 0; for x in xs { s = s + x }; return s
std::shared_ptr<const FunctionRootNode> plainSum(TreeKit& kit, Protocol protocol) {
    const FrameBinding xs = objectSlot(0);
    const FrameBinding s = intSlot(1);
    const FrameBinding x = intSlot(2);
    // Slot 3 holds the iterator while the loop runs; no statement of the guest function reads it.
    // There is no index variable here.
    auto loop = std::make_unique<const StatementNodes::For>(
        kit.at(), loopOver(kit, xs, {objectSlot(3), x, std::nullopt},
                           std::make_unique<const StatementNodes::StatementBody>(
                               kit.block(kit.write(s, kit.binary(BinaryOperator::Add, kit.read(s), kit.read(x))))),
                           std::move(protocol)));
    // The frame has 4 slots: xs, s, x and the iterator in slots 0 to 3. Adding a variable means
    // raising this number as well.
    return kit.function("sum", {xs}, kit.block(kit.write(s, kit.integer(0)), std::move(loop), kit.returns(kit.read(s))),
                        4);
}

// An operation over a function that may keep state.
class Scripted final : public IntrinsicOperation {
public:
    explicit Scripted(std::function<Value(const IntrinsicCall&)> run) : run_(std::move(run)) {}
    // The operation is const, so changing state lives in variables that the function captured.
    // Those captured by reference must outlive each call.
    [[nodiscard]] Value execute(const IntrinsicCall& call) const override { return run_(call); }

private:
    std::function<Value(const IntrinsicCall&)> run_;
};

// Each scripted target carries the same intrinsic id, even one that stands for hasNext or
// iterator. The operation passed along decides what runs.
RuntimeValues::DispatchTargetPtr scripted(std::function<Value(const IntrinsicCall&)> run) {
    return DispatchTarget::Intrinsic::make(abi::IntrinsicId::ITERATOR_NEXT, std::make_shared<const Scripted>(std::move(run)));
}

// s = 0; for (x, i in xs) { [if x == breakAt { break };] s = s + x * i }; return s * 1000 + x
auto sumLoop(TreeKit& kit, std::optional<std::int32_t> breakAt) {
    const FrameBinding xs = objectSlot(0);
    const FrameBinding s = intSlot(1);
    const FrameBinding x = intSlot(2);
    const FrameBinding i = intSlot(3);
    std::vector<StatementPtr> statements;
    // The break test comes before the addition, so the element that ends the loop does not count
    // in s but is still in x.
    if (breakAt) {
        statements.push_back(kit.ifElse(kit.binary(BinaryOperator::Equal, kit.read(x), kit.integer(*breakAt)),
                                        kit.block(kit.breaks()), kit.block()));
    }
    statements.push_back(kit.write(
        s, kit.binary(BinaryOperator::Add, kit.read(s), kit.binary(BinaryOperator::Multiply, kit.read(x), kit.read(i)))));
    // The index variable i is bound as the third entry, and the iterator moves to slot 4, which
    // makes the frame size 5.
    auto loop = std::make_unique<const StatementNodes::For>(
        kit.at(), loopOver(kit, xs, {objectSlot(4), x, i},
                           std::make_unique<const StatementNodes::StatementBody>(
                               std::make_unique<const StatementNodes::Block>(kit.at(), std::move(statements)))));
    return kit.function(
        "f", {xs},
        kit.block(kit.write(s, kit.integer(0)), std::move(loop),
                  kit.returns(kit.binary(BinaryOperator::Add,
                                         kit.binary(BinaryOperator::Multiply, kit.read(s), kit.integer(1000)),
                                         kit.read(x)))),
        5);
}

// The loop variable keeps the value it had when the loop ended.
TEST(Iteration, ForLoopBreaksAndKeepsTheLastVariable) {
    RunState state;
    TreeKit kit;
    const auto root = sumLoop(kit, 30);
    const Value list = integers({integer(10), integer(20), integer(30), integer(40)});
    // Index 0 adds 10 * 0 and index 1 adds 20 * 1, so s is 20. At 30 the loop breaks before
    // adding, and 20 * 1000 + 30 is 20030.
    EXPECT_EQ(callWith(*root, *state, {list}).asInteger(), 20030);
}

// A return inside the loop body leaves the loop and the function.
TEST(Iteration, ReturnInsideTheLoopBody) {
    RunState state;
    TreeKit kit;
    const FrameBinding xs = objectSlot(0);
    const FrameBinding x = intSlot(1);
    // The else block is empty, so an element of at most 1 just lets the loop go on.
    auto body = kit.block(kit.ifElse(kit.binary(BinaryOperator::Greater, kit.read(x), kit.integer(1)),
                                     kit.block(kit.returns(kit.read(x))), kit.block()));
    auto loop = std::make_unique<const StatementNodes::For>(
        kit.at(), loopOver(kit, xs, {objectSlot(2), x, std::nullopt},
                           std::make_unique<const StatementNodes::StatementBody>(std::move(body))));
    const auto root = kit.function("f", {xs}, kit.block(std::move(loop), kit.returns(kit.integer(-1))), 3);
    // 1 is passed over and 5 returns at once. A loop that went on after the return would end with
    // 7.
    EXPECT_EQ(callWith(*root, *state, {integers({integer(1), integer(5), integer(7)})}).asInteger(), 5);
    // No element is greater than 1, so the loop runs out and the statement after it returns -1.
    EXPECT_EQ(callWith(*root, *state, {integers({integer(1)})}).asInteger(), -1);
}

TEST(Iteration, ForLoopSumAndLastVariable) {
    RunState state;
    TreeKit kit;
    const auto root = sumLoop(kit, std::nullopt);
    // The sum is 1 * 0 + 2 * 1 + 3 * 2 = 8 and the last x is 3. This also shows that running out
    // of elements does not change x.
    EXPECT_EQ(callWith(*root, *state, {integers({integer(1), integer(2), integer(3)})}).asInteger(), 8003);
}

// [for x in xs: if x > 1 then x * 2] over [1, 2, 3] is [4, 6]; over [] it is [].
TEST(Iteration, RepeatedElementsCollectEveryPass) {
    RunState state;
    TreeKit kit;
    const FrameBinding xs = objectSlot(0);
    const FrameBinding x = intSlot(1);
    // The null last argument means there is no else element: a pass whose condition is false adds
    // nothing to the list, not even a null.
    auto doubled = std::make_unique<const CollectionElementNodes::Conditional>(
        kit.binary(BinaryOperator::Greater, kit.read(x), kit.integer(1)),
        std::make_unique<const CollectionElementNodes::Value>(
            kit.binary(BinaryOperator::Multiply, kit.read(x), kit.integer(2))),
        nullptr);
    std::vector<CollectionElementPtr> elements;
    // The same loop node as in the statement tests, but its body adds elements to the literal
    // being built instead of running statements.
    elements.push_back(std::make_unique<const CollectionElementNodes::Repeated>(
        loopOver(kit, xs, {objectSlot(2), x, std::nullopt},
                 std::make_unique<const CollectionElementNodes::Body>(std::move(doubled)))));
    auto type = std::make_unique<const ExpressionNodes::TypeDescriptor>(
        kit.at(), RuntimeValues::RuntimeTypes::stringType().shared(), std::vector<std::int32_t>{},
        std::vector<FrameBinding>{});
    const auto root = kit.function(
        "f", {xs},
        kit.block(kit.returns(std::make_unique<const ExpressionNodes::CollectionLiteral>(
            kit.at(), abi::IntrinsicId::LIST_CONSTRUCT, std::move(elements), std::move(type)))),
        3);
    const Value result = callWith(*root, *state, {integers({integer(1), integer(2), integer(3)})});
    const auto& collected = result.as<RuntimeValues::ListValue>().list().elements();
    // Of the three passes the one for 1 adds nothing, and the size is asserted first because the
    // lines after it index into the elements.
    ASSERT_EQ(collected.size(), 2U);
    EXPECT_EQ(collected[0].asInteger(), 4);
    EXPECT_EQ(collected[1].asInteger(), 6);
    EXPECT_EQ(callWith(*root, *state, {integers({})}).as<RuntimeValues::ListValue>().list().size(), 0U);
}

// A builtin container typed as Iterable reaches its own iterator intrinsic
// through the builtin table.
TEST(Iteration, InterfaceLoopOverBuiltinValuesRunsTheirIteratorIntrinsic) {
    using abi::IntrinsicId;
    // Records which container intrinsics ran, in order. The operations hold it by reference, so it
    // is declared before the registry and outlives the calls.
    std::vector<IntrinsicId> ran;
    IntrinsicRegistry registry;
    for (const IntrinsicId id : {IntrinsicId::LIST_ITERATOR, IntrinsicId::ARRAY_ITERATOR, IntrinsicId::MAP_ITERATOR,
                                 IntrinsicId::SET_ITERATOR, IntrinsicId::STACK_ITERATOR, IntrinsicId::QUEUE_ITERATOR,
                                 IntrinsicId::DEQUE_ITERATOR, IntrinsicId::RANGE_ITERATOR}) {
        // The id is captured by copy, because the loop variable is gone by the time the operation
        // runs.
        registry.add(id, std::make_shared<const Scripted>([&ran, id](const IntrinsicCall& call) {
                         ran.push_back(id);
                         return Value(RuntimeValues::nativeIteratorOf(call.receiver));
                     }));
    }
    // One pair of entries is enough for all the containers, since each of the operations above
    // returns a native iterator.
    registry.add(IntrinsicId::ITERATOR_HAS_NEXT, intrinsicOperation(&hasNext));
    registry.add(IntrinsicId::ITERATOR_NEXT, intrinsicOperation(&next));
    const auto builtins = std::make_shared<const RuntimeValues::BuiltinDispatch>(
        RuntimeValues::builtinIterationDispatch(registry, iteratorSlot, hasNextSlot, nextSlot));
    RunState state;
    TreeKit kit;
    const auto sum = plainSum(kit, interfaceProtocol(builtins));
    // Start 1, end 5, step 1. The end is not part of the range, so the sum below is 1 + 2 + 3 + 4
    // = 10.
    const Value range = RuntimeValues::RangeValue::make(
        RuntimeValues::RuntimeTypes::builtin("std.core.Range", {RuntimeValues::RuntimeTypes::integerType().shared()},
                                             core::CoreValueCategory::VALUE, core::CoreNullability::NON_NULL),
        1, 5, 1);
    EXPECT_EQ(callWith(*sum, *state, {integers({integer(10), integer(20), integer(30)})}).asInteger(), 60);
    EXPECT_EQ(callWith(*sum, *state, {range}).asInteger(), 10);
    // One entry for each loop: the iterator intrinsic runs once per loop, and only the one that
    // belongs to the receiver's type.
    EXPECT_EQ(ran, (std::vector<IntrinsicId>{IntrinsicId::LIST_ITERATOR, IntrinsicId::RANGE_ITERATOR}));
    // A string has no iterator entry.
    try {
        // The failure comes from looking up the iterator slot, before any element is asked for.
        static_cast<void>(callWith(*sum, *state, {text("abc")}));
        ADD_FAILURE();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "verified method dispatch slot is absent");
    }
}

// A guest Iterable: `iterator` once, then hasNext and next in turn until the
// first false.
TEST(Iteration, InterfaceLoopOverAGuestIterableFollowsTheProtocol) {
    std::vector<std::string> calls;
    // Shared by the two scripted functions below: next moves it and hasNext only reads it, so
    // asking hasNext twice would not skip an element.
    std::int32_t position = 0;
    const AggregateInfoPtr iteratorLayout =
        layout(definitionId(21), {{hasNextSlot, scripted([&](const IntrinsicCall&) {
                                       calls.emplace_back("hasNext");
                                       return Value::ofBoolean(position < 3);
                                   })},
                                  {nextSlot, scripted([&](const IntrinsicCall&) {
                                       calls.emplace_back("next");
                                       // Counts up before multiplying, so the three calls give 10,
                                       // 20 and 30, and hasNext is false once position is 3.
                                       return Value::ofInteger(10 * ++position);
                                   })}});
    // A layout with only the iterator slot. The iterator it returns is a guest object of another
    // type, whose layout holds the other two slots.
    const AggregateInfoPtr iterableLayout =
        layout(definitionId(20), {{iteratorSlot, scripted([&](const IntrinsicCall&) {
                                       calls.emplace_back("iterator");
                                       return objectOf(iteratorLayout, userType(21));
                                   })}});
    RunState state;
    TreeKit kit;
    // With an empty builtin table, the slots can be found only in the layouts of the guest
    // objects.
    const auto sum = plainSum(kit, interfaceProtocol(noBuiltins()));
    EXPECT_EQ(callWith(*sum, *state, {objectOf(iterableLayout, userType(20))}).asInteger(), 60);
    // Three elements take four hasNext calls. The last one answers false, and next is not called
    // after it.
    EXPECT_EQ(calls, (std::vector<std::string>{"iterator", "hasNext", "next", "hasNext", "next", "hasNext", "next",
                                               "hasNext"}));
}

}  // namespace
}  // namespace vesk::truffle::testing
