/*
 * Checks which reads of a local variable LocalUses reports as replaced, meaning that the statement
 * holding the read stores a new value over that same local. Helpers build a callable whose body
 * assigns a construction to a local, with a read of local 0 as the first argument. A table then
 * varies the statement around the assignment, the second argument and the kind of the local, and
 * each row is analysed in a callable of its own.
 */
#include "truffle/nodes/local_uses.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "core/statement.hpp"
#include "test_support.hpp"

namespace vesk::truffle::testing {
namespace {

using core::CoreExpression;
using core::CoreStatement;
using core::testing::block;
using core::testing::localRead;
using Kind = core::CoreLocalKind;

// The type is the same for both locals, the construction and the return value, so types play no
// part in why a case differs.
core::CoreTypePtr link() { return declaredType(60, {}, core::CoreValueCategory::VALUE); }

// Link(next: first, depth: second)
core::CoreExpressionPtr construct(core::CoreExpressionPtr first, core::CoreExpressionPtr second) {
    // The first argument is the read under test in each use below. The second is a plain read
    // whose local the case chooses.
    return CoreExpression::Construct::make(
        {.nodeIndex = 20,
         .target = core::testing::external(60),
         .initializer = core::testing::external(61),
         .runtimeType = core::CoreRuntimeType(link(), {}),
         .arguments = {core::CoreArgument({.value = std::move(first), .parameterIndex = 0}),
                       core::CoreArgument({.value = std::move(second), .parameterIndex = 1})},
         .type = link()});
}

// The target local is a parameter so that a test can store over the local it reads or over the
// other one.
core::CoreStatementPtr assign(std::int32_t local, core::CoreExpressionPtr value) {
    return CoreStatement::LocalAssignment::make({.nodeIndex = 30, .localIndex = local, .value = std::move(value)});
}

// The uses in a callable over local 0 of `kind` (a Link) and local 1 (another Link).
LocalUses usesIn(Kind kind, core::CoreBlockPtr body) {
    // Only the kind of local 0 changes the callable's shape: a parameter is also listed among the
    // parameters, a capture among the captured locals, and a variable in neither. Local 1 is a
    // plain variable in each case.
    std::vector<core::CoreCallableParameter> parameters;
    std::vector<std::int32_t> captures;
    if (kind == Kind::PARAMETER) {
        parameters.push_back(core::CoreCallableParameter({.name = "x", .type = link(), .localIndex = 0}));
    } else if (kind == Kind::CAPTURE) {
        captures.push_back(0);
    }
    // One type for each captured local. The size is taken here because captures is moved away in
    // the call below.
    std::vector<core::CoreTypePtr> captureTypes(captures.size(), link());
    const auto callable = core::CoreDefinition::Callable::make(
        {.captureTypes = std::move(captureTypes),
         .captureLocals = std::move(captures),
         .parameters = std::move(parameters),
         .returnType = link(),
         .locals = {core::CoreLocal({.index = 0, .type = link(), .kind = kind}),
                    core::CoreLocal({.index = 1, .type = link(), .kind = Kind::VARIABLE})},
         .body = std::move(body)});
    return LocalUses(*callable);
}

// `x = Link(next: x, ...)` may hand x's value over only where nothing can read
// x between that read and the store: a catch or finally block around the
// assignment, another read in the construction or an address of x could.
TEST(LocalUses, AConstructionArgumentReplacedByItsAssignmentIsHandedOver) {
    struct Case {
        std::string name;
        // The body around the assignment `statement`, given the read it holds.
        std::function<core::CoreBlockPtr(core::CoreStatementPtr)> around;
        core::CoreExpressionPtr other;  // the construction's second argument
        Kind kind;
        bool replaced;
    };
    const auto plain = [](core::CoreStatementPtr statement) { return block(1, {std::move(statement)}); };
    // The condition is constantly true, so the assignment repeats. Each pass reads x before
    // storing over it, and the next pass reads the new value, so the loop does not prevent the
    // hand-over.
    const auto looped = [](core::CoreStatementPtr statement) {
        return block(1, {CoreStatement::ConditionalForStatement::make(
                            {.nodeIndex = 2,
                             .condition = core::testing::literal(3, true, core::testing::booleanType()),
                             .body = block(4, {std::move(statement)})})});
    };
    // The finally block is empty and reads nothing. Its presence around the assignment is enough
    // for the expected answer to be false.
    const auto guarded = [](core::CoreStatementPtr statement) {
        return block(1, {CoreStatement::TryStatement::make(
                            {.nodeIndex = 2, .body = block(3, {std::move(statement)}), .finallyBlock = block(4)})});
    };
    // The address is taken in a statement of its own before the assignment, so the analysis has to
    // look at the whole body and not just at the assignment.
    const auto addressed = [](core::CoreStatementPtr statement) {
        return block(1, {CoreStatement::ExpressionStatement::make(
                             {.nodeIndex = 2,
                              .expression = CoreExpression::AddressLocal::make(
                                  {.nodeIndex = 3, .localIndex = 0, .type = link()})}),
                         std::move(statement)});
    };
    // Each row differs from the first in one thing only, so a failing row points at the rule it
    // covers.
    const std::vector<Case> cases = {
        {"a variable", plain, localRead(5, 1, link()), Kind::VARIABLE, true},
        {"in a loop", looped, localRead(5, 1, link()), Kind::VARIABLE, true},
        {"a parameter", plain, localRead(5, 1, link()), Kind::PARAMETER, true},
        {"in a try statement", guarded, localRead(5, 1, link()), Kind::VARIABLE, false},
        {"read again", plain, localRead(5, 0, link()), Kind::VARIABLE, false},
        {"addressed", addressed, localRead(5, 1, link()), Kind::VARIABLE, false},
        {"a capture", plain, localRead(5, 1, link()), Kind::CAPTURE, false},
    };
    for (const Case& entry : cases) {
        // The tree shares this node with the test, so the question below is about the very read
        // inside the body. The other argument has a node index of its own, 5 against 6, also when
        // it reads the same local.
        const auto read = localRead(6, 0, link());
        const LocalUses uses = usesIn(entry.kind, entry.around(assign(0, construct(read, entry.other))));
        EXPECT_EQ(uses.replaced(*read), entry.replaced) << entry.name;
    }
    // Stored over another local, the read leaves x its value.
    const auto read = localRead(6, 0, link());
    // The shape is that of the first case, except that the result goes to local 1.
    EXPECT_FALSE(usesIn(Kind::VARIABLE, plain(assign(1, construct(read, localRead(5, 1, link()))))).replaced(*read));
}

}  // namespace
}  // namespace vesk::truffle::testing
