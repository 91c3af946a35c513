/*
 * Checks how a failure that escapes guest code becomes a VeskExecutionException with a code,
 * message, location, guest stack and cause. The first case runs a real call chain: failureOf
 * captures what escapes callWith, and translated hands it to a backend that owns a source map.
 * Other cases build guest failures by hand and use the static translate, which takes the failure,
 * an exception_ptr and a map that may be null. The last gives the backend a plain host exception.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "source/source_span.hpp"
#include "test_support.hpp"
#include "truffle/nodes/truffle_execution_backend.hpp"

namespace vesk::truffle::testing {
namespace {

using ExpressionNodes::BinaryOperator;
using execution::GuestStackFrame;
using Location = RuntimeSourceMap::Location;

// Holding the failure as an exception_ptr keeps its dynamic type for translate. A call that
// returns normally is recorded as a test failure without ending the test, and the result is then
// null.
std::exception_ptr failureOf(const CallTarget& target, execution::ExecutionState& state) {
    try {
        static_cast<void>(callWith(target, state, {}));
    } catch (...) {
        return std::current_exception();
    }
    ADD_FAILURE() << "the call did not fail";
    return nullptr;
}

// The backend shares ownership of its map, so the caller's map is copied into a new shared_ptr; a
// null map stays null. An empty result throws, which fails the running test.
execution::VeskExecutionException translated(const std::exception_ptr& failure, const RuntimeSourceMap* map) {
    std::optional<execution::VeskExecutionException> result =
        TruffleExecutionBackend(map != nullptr ? std::make_shared<const RuntimeSourceMap>(*map) : nullptr)
            .translate(failure);
    if (!result.has_value()) {
        throw std::logic_error("not a guest failure");
    }
    return std::move(*result);
}

// f() calls g() calls h(), which divides by zero: the top location is the
// division's, and each frame stands at the node executing in it.
TEST(FailureTranslation, FramesStandAtTheFailingNodeAndTheCallSites) {
    RunState state;
    TreeKit fKit(1);
    TreeKit gKit(2);
    TreeKit hKit(3);
    const auto gHandle = std::make_shared<CallTargetHandle>("g");
    const auto hHandle = std::make_shared<CallTargetHandle>("h");

    auto division = hKit.binary(BinaryOperator::Divide, hKit.integer(1), hKit.integer(0));
    // The index is read before the node is moved into the tree, because division is null
    // afterwards. It keys the division's location in the source map; callHIndex and callGIndex are
    // taken early for the same reason.
    const std::int32_t divisionIndex = division->nodeIndex();
    const auto h = hKit.function("h", {}, hKit.block(hKit.returns(std::move(division))), 0);
    hHandle->bind(h);
    auto callH = gKit.call(hHandle, {});
    const std::int32_t callHIndex = callH->nodeIndex();
    const auto g = gKit.function("g", {}, gKit.block(gKit.returns(std::move(callH))), 0);
    gHandle->bind(g);
    auto callG = fKit.call(gHandle, {});
    const std::int32_t callGIndex = callG->nodeIndex();
    const auto f = fKit.function("f", {}, fKit.block(fKit.returns(std::move(callG))), 0);

    const RuntimeSourceMap map{{
        {hKit.occurrence(), RuntimeSourceMap::Occurrence(Location("file:///h.vesk", 1, 1),
                                                         {{divisionIndex, Location("file:///h.vesk", 2, 12)}})},
        {gKit.occurrence(), RuntimeSourceMap::Occurrence(Location("file:///g.vesk", 1, 1),
                                                         {{callHIndex, Location("file:///g.vesk", 5, 3)}})},
        {fKit.occurrence(), RuntimeSourceMap::Occurrence(Location("file:///f.vesk", 1, 1),
                                                         {{callGIndex, Location("file:///f.vesk", 9, 7)}})},
    }};
    const execution::VeskExecutionException report = translated(failureOf(*f, *state), &map);
    EXPECT_EQ(report.code(), execution::RuntimeErrorCode::DIVISION_BY_ZERO);
    EXPECT_EQ(report.message(), std::optional<std::string>("division by zero"));
    EXPECT_EQ(report.uri(), "file:///h.vesk");
    EXPECT_EQ(report.line(), 2);
    EXPECT_EQ(report.column(), 12);
    // The innermost frame comes first, and its position equals the report's own location.
    EXPECT_EQ(report.guestStack(), (std::vector<GuestStackFrame>{{"h", "file:///h.vesk", 2, 12},
                                                                 {"g", "file:///g.vesk", 5, 3},
                                                                 {"f", "file:///f.vesk", 9, 7}}));
}

TEST(FailureTranslation, AFailureWithoutLocationOrFramesIsPlacedNowhere) {
    const VeskGuestException failure(execution::RuntimeErrorCode::DIVISION_BY_ZERO, "boom", nullptr);
    const execution::VeskExecutionException report =
        TruffleExecutionBackend::translate(failure, std::make_exception_ptr(failure), nullptr);
    EXPECT_EQ(report.uri(), "vesk:unknown");
    EXPECT_EQ(report.line(), 0);
    EXPECT_EQ(report.column(), 0);
    // No frame was recorded, yet the stack is not empty: one placeholder frame stands in.
    EXPECT_EQ(report.guestStack(), (std::vector<GuestStackFrame>{{"<guest>", "vesk:unknown", 0, 0}}));
}

// Without a source map nodes are placed by their source sections; a frame
// whose function has none stands at the failure's own location.
TEST(FailureTranslation, FramesWithoutASectionTakeTheFailuresLocation) {
    TreeKit kit;
    const auto file = std::make_shared<const source::SourceFile>(source::DocumentId("file:///m.vesk"), "/m.vesk",
                                                                 "let a = 1\nlet b = a / 0\n");
    const ExpressionNodes::Literal failing(
        NodePosition(source::SourceSpan(file, 18, 23, 0), kit.occurrence(), 1), Value::ofInteger(0));
    const auto root = kit.function("f", {}, kit.block(), 0);
    VeskGuestException failure(execution::RuntimeErrorCode::DIVISION_BY_ZERO, "division by zero", &failing);
    // Adds f as a frame by hand, since no call unwinds here.
    failure.leaveFrame(*root, nullptr);
    const execution::VeskExecutionException report =
        TruffleExecutionBackend::translate(failure, std::make_exception_ptr(failure), nullptr);
    EXPECT_EQ(report.uri(), "file:///m.vesk");
    EXPECT_EQ(report.line(), 2);
    EXPECT_EQ(report.column(), 9);
    EXPECT_EQ(report.guestStack(), (std::vector<GuestStackFrame>{{"f", "file:///m.vesk", 2, 9}}));
}

// The cause is the host failure a thrown object carries, else the guest
// failure itself; the code of a thrown value is always UNCAUGHT_EXCEPTION.
TEST(FailureTranslation, ThrownValuesCarryTheirHostFailureAsCause) {
    // Rethrows the cause to learn its type. The prefix in the result tells a host failure from a
    // guest one even if their texts were equal.
    const auto causeOf = [](const execution::VeskExecutionException& report) -> std::string {
        try {
            std::rethrow_exception(report.cause());
        } catch (const std::runtime_error& host) {
            return std::string("host: ") + host.what();
        } catch (const VeskThrownException& guest) {
            return "guest: " + base::messageOf(guest);
        } catch (...) {
            return "other";
        }
    };
    const Value plain = guestObject({definitionId(20)}, "no host");
    const VeskThrownException bare(plain, nullptr);
    const execution::VeskExecutionException bareReport =
        TruffleExecutionBackend::translate(bare, std::make_exception_ptr(bare), nullptr);
    EXPECT_EQ(bareReport.code(), execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION);
    EXPECT_EQ(causeOf(bareReport), "guest: no host");

    // The object's message and the host failure's text differ, so the result shows which of the
    // two became the cause.
    const Value wrapping = guestObject({definitionId(21)}, "read failed");
    RuntimeValues::asObject(wrapping)->attachHost(
        std::make_shared<RuntimeValues::HostFailure>(std::make_exception_ptr(std::runtime_error("disk gone"))));
    const VeskThrownException wrapped(wrapping, nullptr);
    const execution::VeskExecutionException wrappedReport =
        TruffleExecutionBackend::translate(wrapped, std::make_exception_ptr(wrapped), nullptr);
    EXPECT_EQ(wrappedReport.code(), execution::RuntimeErrorCode::UNCAUGHT_EXCEPTION);
    EXPECT_EQ(causeOf(wrappedReport), "host: disk gone");
}

TEST(FailureTranslation, HostFailuresAreNotTranslated) {
    // The optional stays empty for an exception that is not a guest failure.
    EXPECT_FALSE(TruffleExecutionBackend(nullptr).translate(std::make_exception_ptr(std::runtime_error("x"))));
}

}  // namespace
}  // namespace vesk::truffle::testing
