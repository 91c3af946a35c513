/*
 * Runs small hand-built trees to check how control leaves statements: return, break, yield and
 * thrown objects passing through try, finally, loops and switch cases. Each test builds a function
 * with the tree kit, calls it, and compares the result or the exception. Where order matters, note
 * statements append their marks to a shared recorder, so the recorded list tells which blocks ran
 * and in what sequence. A recorder keeps its marks across calls, so a test that calls twice sees
 * both runs in one list.
 */
#include <gtest/gtest.h>

#include "base/failure.hpp"
#include "test_support.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;

// Builders for the statements that need more than one line.
struct Statements {
    // Held by reference, so the kit has to outlive this helper.
    TreeKit& kit;
    // Shared between the helper and the intrinsic nodes that record into it, so a test can read
    // the marks after the call.
    std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();

    // A statement that notes `mark`.
    StatementPtr note(std::int32_t mark) {
        // Filled by push_back because the elements are move-only, and an initializer list could
        // only copy them. The pattern and body lists below are built the same way for that reason.
        std::vector<ExpressionPtr> arguments;
        arguments.push_back(kit.integer(mark));
        return kit.evaluate(kit.intrinsic(recorder, nullptr, std::move(arguments)));
    }
    StatementPtr tryFinally(StatementPtr body, StatementPtr finallyBlock,
                            std::vector<NodePtr<StatementNodes::CatchHandler>> catches = {}) {
        return std::make_unique<const StatementNodes::Try>(kit.at(), std::move(body), std::move(catches),
                                                           std::move(finallyBlock));
    }
    // All handlers for one try are passed to tryFinally in the order they should be tried; the
    // binding names the slot that receives the caught object.
    NodePtr<StatementNodes::CatchHandler> catchClause(const core::DefinitionId& type, FrameBinding binding,
                                                      StatementPtr body) {
        return std::make_unique<const StatementNodes::CatchHandler>(type, binding, std::move(body));
    }
    // The object is embedded as a literal, so the tree throws this very value each time the
    // statement runs.
    StatementPtr throws(Value object) {
        return std::make_unique<const StatementNodes::Throw>(kit.at(), kit.literal(std::move(object)));
    }
    // switch (value) { case _: body }
    ExpressionPtr switchAny(ExpressionPtr value, StatementPtr body) {
        // Patterns and bodies are parallel lists: entry 0 of one belongs to entry 0 of the other.
        // The wildcard matches whatever the value is, so the body is certain to run.
        std::vector<PatternPtr> patterns;
        patterns.push_back(std::make_unique<const PatternNodes::Wildcard>());
        std::vector<StatementPtr> bodies;
        bodies.push_back(std::move(body));
        return std::make_unique<const ExpressionNodes::Switch>(kit.at(), std::move(value), std::move(patterns),
                                                               std::move(bodies));
    }
};

// x = 1; try { <return x> } finally { note(7); <finally> }: the finally block
// runs first and the value computed before it is returned, whether the
// return completes the body or leaves a switch case as a signal, and whatever
// the finally block does that completes normally.
TEST(StatementNodes, ReturnInsideTryRunsFinallyFirst) {
    using Build = StatementPtr (*)(TreeKit&, FrameBinding);
    // Each case pairs a way of returning with a finally part. They are builders, not finished
    // statements, because nodes are move-only and belong to the kit of one run. The lambdas
    // capture nothing, which lets them convert to plain function pointers.
    struct Case {
        const char* name;
        Build returning;
        Build finallyPart;
    };
    const Build plainReturn = [](TreeKit& kit, FrameBinding x) { return kit.returns(kit.read(x)); };
    const Build returnInCase = [](TreeKit& kit, FrameBinding x) {
        return kit.evaluate(Statements{kit}.switchAny(kit.integer(1), kit.block(kit.returns(kit.read(x)))));
    };
    const Build nothing = [](TreeKit& kit, FrameBinding) { return kit.block(); };
    // Overwrites the very local being returned. The result must stay 1, which shows that x was
    // read before the finally block ran and is not read again.
    const Build writeLocal = [](TreeKit& kit, FrameBinding x) { return kit.write(x, kit.integer(2)); };
    // y = switch 2 { case _ { yield 7 } }
    const Build yieldingSwitch = [](TreeKit& kit, FrameBinding) {
        // The yield of 7 has to end at its own switch and land in slot 1. If it leaked out or
        // overwrote the pending return, the call would not answer 1.
        return kit.write(intSlot(1), Statements{kit}.switchAny(kit.integer(2), kit.block(kit.yields(kit.integer(7)))));
    };
    const std::vector<Case> cases = {
        {"return, empty finally", plainReturn, nothing},
        {"return, finally writes a local", plainReturn, writeLocal},
        {"return, finally yields from a switch", plainReturn, yieldingSwitch},
        {"return in a case, empty finally", returnInCase, nothing},
        {"return in a case, finally writes a local", returnInCase, writeLocal},
        {"return in a case, finally yields from a switch", returnInCase, yieldingSwitch},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // State, kit and recorder are new in each round, so marks and slots from one case cannot
        // affect the next.
        RunState state;
        TreeKit kit;
        Statements s{kit};
        const FrameBinding x = intSlot(0);
        auto body = kit.block(kit.write(x, kit.integer(1)),
                              s.tryFinally(kit.block(each.returning(kit, x)),
                                           kit.block(s.note(7), each.finallyPart(kit, x))));
        // Slot 0 holds x and slot 1 takes the yielded 7, hence the 2 at the end.
        const auto root = kit.function("f", {}, std::move(body), 2);
        const Value result = callWith(*root, *state, {});
        // Fatal on purpose: a lost return would leave an empty value, and reading that as an
        // integer below would hide the real cause.
        ASSERT_FALSE(result.isEmpty());
        EXPECT_EQ(result.asInteger(), 1);
        EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{7}));
    }
}

// while (true) { try { break } finally { note(1) } }; note(2)
TEST(StatementNodes, BreakInsideTryRunsFinallyThenEndsTheLoop) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    // The condition is constantly true, so the break is the sole way out. A single 1 shows that
    // finally ran once, and the 2 after it that execution went on behind the loop.
    auto body = kit.block(kit.whileLoop(kit.boolean(true), kit.block(s.tryFinally(kit.block(kit.breaks()),
                                                                                  kit.block(s.note(1))))),
                          s.note(2));
    const auto root = kit.function("f", {}, std::move(body), 0);
    static_cast<void>(callWith(*root, *state, {}));
    EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{1, 2}));
}

// A return in the finally block replaces the return in flight.
TEST(StatementNodes, FinallyCompletionReplacesWhatWasInFlight) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    const auto returning = kit.function(
        "f", {}, kit.block(s.tryFinally(kit.block(kit.returns(kit.integer(1))), kit.block(kit.returns(kit.integer(2))))),
        0);
    EXPECT_EQ(callWith(*returning, *state, {}).asInteger(), 2);
    const auto thrown = guestObject({definitionId(9)}, "boom");
    // The same rule for a thrown object: there is no handler, yet the return of 3 in the finally
    // block discards the exception and the call completes normally.
    const auto swallowing = kit.function(
        "g", {}, kit.block(s.tryFinally(kit.block(s.throws(thrown)), kit.block(kit.returns(kit.integer(3))))), 0);
    EXPECT_EQ(callWith(*swallowing, *state, {}).asInteger(), 3);
}

// Handlers are tried in order; a base-type handler catches a derived object;
// the catch variable's slot is empty again afterwards.
TEST(StatementNodes, CatchClausesMatchByAncestry) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    const core::DefinitionId base = definitionId(10);
    const core::DefinitionId derived = definitionId(11);
    const core::DefinitionId other = definitionId(12);
    // All three handlers bind the same slot, so the read after the try checks it whichever handler
    // ran.
    const FrameBinding caught = objectSlot(0);
    const FrameBinding seenSlot = objectSlot(1);
    std::vector<NodePtr<StatementNodes::CatchHandler>> catches;
    catches.push_back(s.catchClause(other, caught, kit.block(s.note(1))));
    catches.push_back(s.catchClause(base, caught, kit.block(s.note(2), kit.write(seenSlot, kit.read(caught)))));
    // An exact match for the object, but it stands after the base handler, which also matches. The
    // first match wins, so 3 is not recorded.
    catches.push_back(s.catchClause(derived, caught, kit.block(s.note(3))));
    const Value object = guestObject({derived, base}, "derived failure");
    // The object's ancestors are 11 and 10. The handler for 12 is passed over, the one for 10
    // notes 2, then finally notes 4. The closing return reads the catch slot from outside the try
    // and finds it empty.
    auto body = kit.block(s.tryFinally(kit.block(s.throws(object)), kit.block(s.note(4)), std::move(catches)),
                          kit.returns(kit.read(caught)));
    const auto root = kit.function("f", {}, std::move(body), 2);
    EXPECT_TRUE(callWith(*root, *state, {}).isEmpty());
    EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{2, 4}));
}

// Two ways for a failure to leave a try unhandled: a division by zero raised by the runtime, and a
// thrown guest object. The finally block must run in both, and the original failure must arrive at
// the caller.
TEST(StatementNodes, UncaughtThrownValuesAndRuntimeFailuresPassThroughAfterFinally) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    const core::DefinitionId anyType = definitionId(20);
    std::vector<NodePtr<StatementNodes::CatchHandler>> catches;
    // This handler does not match the division failure, so mark 1 must be missing from the
    // recorded list.
    catches.push_back(s.catchClause(anyType, objectSlot(0), kit.block(s.note(1))));
    auto body = kit.block(s.tryFinally(
        kit.block(kit.evaluate(kit.binary(BinaryOperator::Divide, kit.integer(1), kit.integer(0)))),
        kit.block(s.note(2)), std::move(catches)));
    const auto divide = kit.function("divide", {}, std::move(body), 1);
    try {
        static_cast<void>(callWith(*divide, *state, {}));
        FAIL();
    } catch (const VeskGuestException& failure) {
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::DIVISION_BY_ZERO);
    }
    EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{2}));

    // No handlers at all here. The call ends in a VeskThrownException whose text is the object's
    // own message field.
    const auto unmatched =
        kit.function("unmatched", {}, kit.block(s.tryFinally(kit.block(s.throws(guestObject({definitionId(21)}, "own message"))),
                                                             kit.block(s.note(3)))),
                     0);
    try {
        static_cast<void>(callWith(*unmatched, *state, {}));
        FAIL();
    } catch (const VeskThrownException& failure) {
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION);
        EXPECT_STREQ(failure.what(), "own message");
    }
    // The recorder still holds the 2 from the first call, so the second call adds only the 3.
    EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{2, 3}));
}

// A catch body that throws again: the finally block runs and the second value continues.
TEST(StatementNodes, CatchBodyThrowingReplacesTheCaughtValue) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    const core::DefinitionId type = definitionId(30);
    std::vector<NodePtr<StatementNodes::CatchHandler>> catches;
    // The second object has the type this handler catches. It is still not caught again, since a
    // throw from a handler's body leaves the whole try.
    catches.push_back(s.catchClause(type, objectSlot(0), kit.block(s.throws(guestObject({type}, "second")))));
    const auto root = kit.function(
        "f", {},
        kit.block(s.tryFinally(kit.block(s.throws(guestObject({type}, "first"))), kit.block(s.note(5)), std::move(catches))),
        1);
    try {
        static_cast<void>(callWith(*root, *state, {}));
        FAIL();
    } catch (const VeskThrownException& failure) {
        EXPECT_STREQ(failure.what(), "second");
    }
    EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{5}));
}

// r = switch (0) { case _: { i = 0; while (true) { i = i + 1; if i == 3 { yield i * 10 } } } }
TEST(StatementNodes, YieldThroughALoopEndsTheLoopAndTheCase) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    const FrameBinding i = intSlot(0);
    // Starting from 0, the rounds set i to 1, 2 and 3. The first two take the empty else block,
    // and the third yields 3 * 10 = 30.
    auto loopBody = kit.block(
        kit.write(i, kit.binary(BinaryOperator::Add, kit.read(i), kit.integer(1))),
        kit.ifElse(kit.binary(BinaryOperator::Equal, kit.read(i), kit.integer(3)),
                   kit.block(kit.yields(kit.binary(BinaryOperator::Multiply, kit.read(i), kit.integer(10)))),
                   kit.block()));
    // The loop condition never turns false, so the call can finish only if the yield ends both the
    // loop and the case around it.
    auto caseBody = kit.block(kit.write(i, kit.integer(0)), kit.whileLoop(kit.boolean(true), std::move(loopBody)));
    const auto root =
        kit.function("f", {}, kit.block(kit.returns(s.switchAny(kit.integer(0), std::move(caseBody)))), 1);
    EXPECT_EQ(callWith(*root, *state, {}).asInteger(), 30);
}

// switch (1) { case _: { return 7 } }; return 0 — the return leaves the switch and the function.
TEST(StatementNodes, ReturnFromInsideASwitchCase) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    // The trailing return of 0 tells the outcomes apart: if the inner return ended just the
    // switch, the call would answer 0 instead of 7.
    const auto root = kit.function(
        "f", {},
        kit.block(kit.evaluate(s.switchAny(kit.integer(1), kit.block(kit.returns(kit.integer(7))))),
                  kit.returns(kit.integer(0))),
        0);
    EXPECT_EQ(callWith(*root, *state, {}).asInteger(), 7);
}

// A break from a switch case inside a loop ends the loop; a case without
// yield has no value.
TEST(StatementNodes, BreakFromASwitchCaseEndsTheLoop) {
    RunState state;
    TreeKit kit;
    Statements s{kit};
    const FrameBinding v = objectSlot(0);
    // The break passes through the switch to the loop around it. Mark 2 stands after the switch in
    // the loop body and must be skipped, while mark 1 is recorded once.
    auto loopBody = kit.block(s.note(1), kit.evaluate(s.switchAny(kit.integer(1), kit.block(kit.breaks()))), s.note(2));
    // After the loop, the second switch runs its case, notes 3 and completes without a yield. The
    // empty value it leaves is stored in v and returned.
    const auto root = kit.function(
        "f", {},
        kit.block(kit.whileLoop(kit.boolean(true), std::move(loopBody)),
                  kit.write(v, s.switchAny(kit.integer(2), kit.block(s.note(3)))), kit.returns(kit.read(v))),
        1);
    EXPECT_TRUE(callWith(*root, *state, {}).isEmpty());
    EXPECT_EQ(s.recorder->seen, (std::vector<std::int32_t>{1, 3}));
}

// The value 2 meets a single literal pattern for 1. This surfaces as a StateError, not as one of
// the guest exceptions the tests above expect, so guest code is not the one blamed for it.
TEST(StatementNodes, SwitchWithoutMatchingCaseIsAnInternalFailure) {
    RunState state;
    TreeKit kit;
    std::vector<PatternPtr> patterns;
    patterns.push_back(std::make_unique<const PatternNodes::Literal>(Value::ofInteger(1)));
    std::vector<StatementPtr> bodies;
    bodies.push_back(kit.block());
    const auto root = kit.function(
        "f", {},
        kit.block(kit.evaluate(std::make_unique<const ExpressionNodes::Switch>(kit.at(), kit.integer(2),
                                                                               std::move(patterns), std::move(bodies)))),
        0);
    try {
        static_cast<void>(callWith(*root, *state, {}));
        FAIL();
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "verified switch has no matching case");
    }
}

}  // namespace
}  // namespace vesk::truffle::testing
