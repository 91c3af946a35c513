/*
 * Checks the construction rules, texts and equality of the nodes that make up a callable's body:
 * blocks, field references and switch cases. Invalid parts are refused when a node is built, and a
 * finished block is independent of the vector it came from.
 */
#include "core/body.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using namespace testing;

// Zero is the lowest index and ordinal accepted. Where an input breaks two rules the expected text
// fixes which is checked first: a null owner is reported ahead of ordinal -1, and a missing
// pattern ahead of a missing body. An absent statement inside a block is reported without a field
// name.
TEST(BodyNodes, ConstructionChecks) {
    expectOutcomes({
        {"empty block at node 0", [] { static_cast<void>(block(0)); }, "ok"},
        {"block at node -1", [] { static_cast<void>(block(-1)); }, "ArgumentError: node index must not be negative"},
        {"block with an absent statement", [] { static_cast<void>(block(1, {nullptr})); }, "MissingValueError"},
        {"field ordinal 0", [] { CoreFieldReference({.owner = recursive(0), .ordinal = 0}); }, "ok"},
        {"field ordinal -1", [] { CoreFieldReference({.owner = recursive(0), .ordinal = -1}); },
         "ArgumentError: field ordinal must not be negative"},
        {"field without owner", [] { CoreFieldReference({.owner = nullptr, .ordinal = -1}); },
         "MissingValueError: owner"},
        {"case without pattern", [] { CoreSwitchCase({.pattern = nullptr, .body = nullptr}); },
         "MissingValueError: pattern"},
        {"case without body", [] { CoreSwitchCase({.pattern = CorePattern::Wildcard::instance(), .body = nullptr}); },
         "MissingValueError: body"},
        {"case", [] { CoreSwitchCase({.pattern = CorePattern::Wildcard::instance(), .body = block(2)}); }, "ok"},
    });
}

// The caller's vector grows after the block is built, and the block must still hold one statement.
// If it kept a reference to the vector instead of its own contents, the size would be 2.
TEST(BodyNodes, BlockKeepsTheStatementsItWasBuiltWith) {
    std::vector<CoreStatementPtr> statements = {CoreStatement::BreakStatement::make({.nodeIndex = 2})};
    const CoreBlockPtr built = block(1, statements);
    statements.push_back(CoreStatement::BreakStatement::make({.nodeIndex = 3}));
    EXPECT_EQ(built->statements().size(), 1u);
    EXPECT_EQ(built->toString(), "CoreBlock[nodeIndex=1, statements=[BreakStatement[nodeIndex=2]]]");
    EXPECT_EQ(built->nodeKind(), CoreNode::Kind::Block);
    EXPECT_EQ(built->nodeIndex(), 1);
}

TEST(BodyNodes, TextsAndEquality) {
    const CoreFieldReference field({.owner = recursive(1), .ordinal = 2});
    EXPECT_EQ(field.toString(), "CoreFieldReference[owner=RecursiveMember[memberIndex=1], ordinal=2]");
    EXPECT_EQ(field, CoreFieldReference({.owner = recursive(1), .ordinal = 2}));
    // Both owners carry the number 1, but a member of the same group and an external definition
    // are different references.
    EXPECT_NE(field, CoreFieldReference({.owner = external(1), .ordinal = 2}));
    const CoreSwitchCase switchCase({.pattern = CorePattern::Wildcard::instance(), .body = block(4)});
    EXPECT_EQ(switchCase.toString(), "CoreSwitchCase[pattern=INSTANCE, body=CoreBlock[nodeIndex=4, statements=[]]]");
    EXPECT_EQ(*block(4), *block(4));
    // Two empty blocks differ when their node indexes do, so the index is part of a node's
    // equality and not mere bookkeeping.
    EXPECT_NE(*block(4), *block(5));
    EXPECT_EQ(block(4)->hashCode(), block(4)->hashCode());
}

}  // namespace
}  // namespace vesk::core
