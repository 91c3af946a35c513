/*
 * Checks how statement nodes are built, printed and compared. Each factory takes an aggregate of
 * fields and either returns a node or raises an error about the first component that fails its
 * check. Failures are turned into text of the form "Kind: message", so a table can compare them as
 * strings. A complete sample loop is handed out as plain fields, which lets a test copy it and
 * spoil one part before validation runs.
 */
#include "core/statement.hpp"

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using namespace testing;
using E = CoreExpression;
using S = CoreStatement;
using abi::IntrinsicId;

// A loop refuses a null iteration, so tests that need a valid loop take this one, which carries
// nothing but an intrinsic id.
CoreIterationPtr arrayIteration() { return CoreIteration::Builtin::make({IntrinsicId::ARRAY_ITERATOR}); }

// Each row is a label, an action and the expected outcome, with "ok" meaning that nothing was
// raised. Many rows leave later components bad on purpose: {-1, -1, nullptr} must report the node
// index, {1, -1, nullptr} the local index and {1, 0, nullptr} the initializer. Reordering the
// checks in a factory changes which message appears and fails here, even though the input is still
// refused.
TEST(Statements, ConstructionChecksInOrder) {
    // This expression and the empty block fill the components that a row wants valid, so the
    // refusal can only come from the ones it spoils.
    const CoreExpressionPtr one = literal(2, 1);
    const CoreBlockPtr empty = block(3);
    // A clause checks its own components when it is constructed, so this valid one is built ahead
    // of the table and the clause failures have rows of their own.
    const CoreCatchClause catchAll({.type = stringType(), .localIndex = 4, .body = empty});
    // An empty optional and an optional holding a null pointer are different inputs. std::nullopt
    // says the component is absent and is accepted for an assignment's index, a finally block or a
    // return value, while CoreExpressionPtr() or CoreBlockPtr() is a present null and raises
    // MissingValueError.
    expectOutcomes({
        {"declaration -1, -1", [&] { static_cast<void>(S::LocalDeclaration::make({-1, -1, nullptr})); },
         "ArgumentError: node index must not be negative"},
        {"declaration local -1 without initializer", [&] { static_cast<void>(S::LocalDeclaration::make({1, -1, nullptr})); },
         "ArgumentError: local index must not be negative"},
        {"declaration without initializer", [&] { static_cast<void>(S::LocalDeclaration::make({1, 0, nullptr})); },
         "MissingValueError: initializer"},
        {"assignment without value", [&] { static_cast<void>(S::LocalAssignment::make({1, 0, nullptr})); },
         "MissingValueError: value"},
        {"field assignment without receiver",
         [&] { static_cast<void>(S::FieldAssignment::make({1, nullptr, CoreFieldReference({recursive(0), 0}), nullptr})); },
         "MissingValueError: receiver"},
        {"field assignment without value",
         [&] { static_cast<void>(S::FieldAssignment::make({1, one, CoreFieldReference({recursive(0), 0}), nullptr})); },
         "MissingValueError: value"},
        {"intrinsic assignment without receiver",
         [&] { static_cast<void>(S::IntrinsicAssignment::make({1, IntrinsicId::MAP_INDEX_WRITE, nullptr, one, one})); },
         "MissingValueError: receiver"},
        {"intrinsic assignment with null index",
         [&] { static_cast<void>(S::IntrinsicAssignment::make({1, IntrinsicId::MAP_INDEX_WRITE, one, CoreExpressionPtr(), nullptr})); },
         "MissingValueError: index"},
        {"intrinsic assignment without index",
         [&] { static_cast<void>(S::IntrinsicAssignment::make({1, IntrinsicId::MAP_INDEX_WRITE, one, std::nullopt, one})); }, "ok"},
        {"reference assignment without reference", [&] { static_cast<void>(S::ReferenceAssignment::make({1, nullptr, one})); },
         "MissingValueError: reference"},
        {"expression statement without expression", [&] { static_cast<void>(S::ExpressionStatement::make({1, nullptr})); },
         "MissingValueError: expression"},
        {"if without condition", [&] { static_cast<void>(S::IfStatement::make({1, nullptr, empty, empty})); },
         "MissingValueError: condition"},
        {"if without then", [&] { static_cast<void>(S::IfStatement::make({1, one, nullptr, empty})); },
         "MissingValueError: thenBlock"},
        {"if without else", [&] { static_cast<void>(S::IfStatement::make({1, one, empty, nullptr})); },
         "MissingValueError: elseBlock"},
        {"while without body", [&] { static_cast<void>(S::ConditionalForStatement::make({1, one, nullptr})); },
         "MissingValueError: body"},
        {"for -1 with iterator -1", [&] { static_cast<void>(S::ForStatement::make({.nodeIndex = -1, .iteratorLocal = -1})); },
         "ArgumentError: node index must not be negative"},
        {"for with variable -1", [&] { static_cast<void>(S::ForStatement::make({.nodeIndex = 2, .iteratorLocal = 1, .variableLocal = -1})); },
         "ArgumentError: local index must not be negative"},
        {"for with index -1", [&] { static_cast<void>(S::ForStatement::make({2, 1, 2, -1, nullptr, nullptr, nullptr})); },
         "ArgumentError: local index must not be negative"},
        {"for without iterable", [&] { static_cast<void>(S::ForStatement::make({2, 1, 2, 3, nullptr, nullptr, nullptr})); },
         "MissingValueError: iterable"},
        {"for without body", [&] { static_cast<void>(S::ForStatement::make({2, 1, 2, std::nullopt, one, nullptr, nullptr})); },
         "MissingValueError: body"},
        {"for without iteration", [&] { static_cast<void>(S::ForStatement::make({2, 1, 2, std::nullopt, one, empty, nullptr})); },
         "MissingValueError: iteration"},
        {"try without body", [&] { static_cast<void>(S::TryStatement::make({1, nullptr, {}, std::nullopt})); },
         "MissingValueError: body"},
        {"try with null finally", [&] { static_cast<void>(S::TryStatement::make({1, empty, {catchAll}, CoreBlockPtr()})); },
         "MissingValueError: finallyBlock"},
        {"try without catch or finally", [&] { static_cast<void>(S::TryStatement::make({1, empty, {}, std::nullopt})); }, "ok"},
        {"throw without exception", [&] { static_cast<void>(S::ThrowStatement::make({1, nullptr})); },
         "MissingValueError: exception"},
        {"return with null value", [&] { static_cast<void>(S::ReturnStatement::make({1, CoreExpressionPtr()})); },
         "MissingValueError: value"},
        {"return without value", [&] { static_cast<void>(S::ReturnStatement::make({1, std::nullopt})); }, "ok"},
        {"yield without value", [&] { static_cast<void>(S::YieldStatement::make({1, nullptr})); }, "MissingValueError: value"},
        {"break -1", [&] { static_cast<void>(S::BreakStatement::make({-1})); }, "ArgumentError: node index must not be negative"},
        {"catch without type", [&] { CoreCatchClause({nullptr, -1, nullptr}); }, "MissingValueError: type"},
        {"catch local -1", [&] { CoreCatchClause({stringType(), -1, nullptr}); }, "ArgumentError: local index must not be negative"},
        {"catch without body", [&] { CoreCatchClause({stringType(), 0, nullptr}); }, "MissingValueError: body"},
        {"requireNode", [&] { S::requireNode(-1); }, "ArgumentError: node index must not be negative"},
        {"requireLocal", [&] { S::requireLocal(-1); }, "ArgumentError: local index must not be negative"},
    });
}

// The text is the kind, then component=value pairs. An absent value prints as Optional.empty, but
// as OptionalInt.empty for the loop's integer index local.
TEST(Statements, Texts) {
    EXPECT_EQ(S::ReturnStatement::make({7, std::nullopt})->toString(), "ReturnStatement[nodeIndex=7, value=Optional.empty]");
    EXPECT_EQ(S::BreakStatement::make({39})->toString(), "BreakStatement[nodeIndex=39]");
    const auto loop = S::ForStatement::make({2, 1, 2, std::nullopt, localRead(3, 0), block(4), arrayIteration()});
    // The iterable's part of the expected text comes from its own toString(), so this pins how the
    // loop embeds it and not how a local read prints.
    EXPECT_EQ(loop->toString(), "ForStatement[nodeIndex=2, iteratorLocal=1, variableLocal=2, indexLocal=OptionalInt.empty, "
                                "iterable=" + localRead(3, 0)->toString() +
                                    ", body=CoreBlock[nodeIndex=4, statements=[]], iteration=Builtin[intrinsic=ARRAY_ITERATOR]]");
    const CoreCatchClause clause({stringType(), 4, block(5)});
    // Searching backwards from position 0 can only match at the very start, so a result of 0 means
    // the text begins with this prefix.
    EXPECT_EQ(clause.toString().rfind("CoreCatchClause[type=", 0), 0u);
    // A present optional wraps its content in Optional[...]. Only the opening, up to the node
    // index 6, is searched for.
    EXPECT_NE(S::TryStatement::make({1, block(2), {clause}, block(6)})->toString().find("finallyBlock=Optional[CoreBlock[nodeIndex=6"),
              std::string::npos);
}

// Statements compare by content, including the node index: the same call under index 5 and index 6
// differs, while two separately made literals with equal contents match.
TEST(Statements, NodeIndexTakesPartInEquality) {
    const CoreExpressionPtr call = literal(9, 1);
    EXPECT_NE(*S::ExpressionStatement::make({5, call}), *S::ExpressionStatement::make({6, call}));
    EXPECT_EQ(*S::ExpressionStatement::make({5, call}), *S::ExpressionStatement::make({5, literal(9, 1)}));
    // Shared pointers would normally hash and compare by address. The two functors look at the
    // statement behind the pointer instead, so a freshly made equal key finds the entry.
    std::unordered_map<CoreStatementPtr, int, ByValueHash, ByValueEqual> index;
    index[S::ExpressionStatement::make({5, call})] = 5;
    EXPECT_EQ(index.at(S::ExpressionStatement::make({5, literal(9, 1)})), 5);
    EXPECT_EQ(index.count(S::ExpressionStatement::make({6, call})), 0u);
    // Same components, different kinds.
    EXPECT_NE(*S::LocalDeclaration::make({1, 0, call}), *S::LocalAssignment::make({1, 0, call}));
}

// A loop that checks every element of an array held in local 0 and throws
// when one is out of range.
S::ForStatement::Fields arrayLoop() {
    // Integer is the single type argument, so the loop reads an array of integers.
    const CoreTypePtr array = builtinType("std.core.Array", CoreNullability::NON_NULL, {integerType()});
    // Builds "local 2 op bound" from three consecutive node indices. compare(7, LESS, 0) gives 7
    // to the comparison, 8 to the read and 9 to the literal, which is why the next call starts at
    // 10. Local 2 is the loop's variableLocal, so the two must change together.
    const auto compare = [](std::int32_t node, CoreBinaryOperator op, std::int32_t bound) -> CoreExpressionPtr {
        return E::Binary::make({node, localRead(node + 1, 2), op, literal(node + 2, bound), booleanType()});
    };
    // The condition is x < 0 or x > 255, so 255 passes and 256 throws. The OR is node 6 and its
    // operands take 7 to 9 and 10 to 12, which leaves 13 for the block that throws.
    const CoreExpressionPtr outOfRange =
        E::Binary::make({6, compare(7, CoreBinaryOperator::LESS, 0), CoreBinaryOperator::OR,
                         compare(10, CoreBinaryOperator::GREATER, 255), booleanType()});
    const CoreExpressionPtr failure = E::Construct::make({15, external(3), external(4),
                                                          CoreRuntimeType(builtinType("std.core.String"), {}),
                                                          {CoreArgument({literal(16, "out of range", stringType()), 0})},
                                                          stringType()});
    // Indices grow from the outside in: block 13 holds throw 14, which holds the construction at
    // 15 and its message at 16.
    const CoreBlockPtr thenBlock = block(13, {S::ThrowStatement::make({14, failure})});
    // The else block may not be null even when there is nothing to do, so an empty one is passed.
    // Its index 22 leaves a gap after 16, as construction does not ask for consecutive numbers.
    const CoreStatementPtr check = S::IfStatement::make({5, outOfRange, thenBlock, block(22)});
    // Returning the fields and not a finished statement lets callers alter them before make()
    // checks them.
    return {.nodeIndex = 2, .iteratorLocal = 1, .variableLocal = 2, .indexLocal = 3,
            .iterable = localRead(3, 0, array), .body = block(4, {check}), .iteration = arrayIteration()};
}

TEST(Statements, ArrayLoopFixture) {
    const auto loop = S::ForStatement::make(arrayLoop());
    // The optional equals a plain 3 only if it holds a value, so this also shows that the index
    // local is present.
    EXPECT_EQ(loop->indexLocal(), 3);
    EXPECT_EQ(loop->body()->statements()[0]->as<S::IfStatement>().elseBlock()->nodeIndex(), 22);
    // The two loops are built by separate calls, so equality has to hold by value through the
    // nested blocks and expressions.
    EXPECT_EQ(*loop, *S::ForStatement::make(arrayLoop()));

    // Every broken case starts from a fresh set of fields, so earlier damage cannot affect its
    // outcome. A loop without an index local uses std::nullopt; -1 is refused.
    auto brokenIndex = arrayLoop();
    brokenIndex.indexLocal = -1;
    EXPECT_EQ(outcome([&] { return S::ForStatement::make(brokenIndex); }), "ArgumentError: local index must not be negative");
    // Both indices are bad here, and the node index is reported because it is checked first.
    auto brokenNode = arrayLoop();
    brokenNode.nodeIndex = -1;
    brokenNode.iteratorLocal = -1;
    EXPECT_EQ(outcome([&] { return S::ForStatement::make(brokenNode); }), "ArgumentError: node index must not be negative");
    auto noIteration = arrayLoop();
    noIteration.iteration = nullptr;
    EXPECT_EQ(outcome([&] { return S::ForStatement::make(noIteration); }), "MissingValueError: iteration");
}

}  // namespace
}  // namespace vesk::core
