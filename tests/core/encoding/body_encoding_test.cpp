/*
 * Pins the exact bytes that CoreCodec::writeBlock produces for statements, expressions, literals
 * and patterns. Small trees are built with the fixture helpers, encoded through a CanonicalWriter,
 * and compared with a sequence that ExpectedBytes spells out item by item. Encoding is a
 * depth-first walk: a node's tag comes first, then its parts, and an expression's result type
 * comes last. An expected chain therefore has to follow the nesting of its tree exactly.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/encoding/core_codec.hpp"
#include "core/encoding/expected_bytes.hpp"
#include "core/fixtures.hpp"

namespace vesk::core {
namespace {

using testing::ExpectedBytes;
using namespace vesk::core::testing;
using E = CoreExpression;
using S = CoreStatement;

// Encodes with the mapper that leaves definition links as they are, so the tests built on it see
// only the shape of the body. The link test below calls writeBlock itself because it needs its own
// mapper.
std::vector<std::uint8_t> blockBytes(const CoreBlockPtr& body) {
    CanonicalWriter writer;
    CoreCodec::writeBlock(writer, body, CoreCodec::unchangedLinks());
    return writer.takeBytes();
}

// Expected bytes of the Integer type, which closes each typed expression below. The fixture's
// local reads and literals carry this type too, whatever their value.
ExpectedBytes integer() { return testing::declaredBuiltin("std.core.Integer"); }

// Builds a block that returns local 0 plus 1. The five nodes take consecutive indexes from
// firstNode: block, return, sum, local read, literal. With firstNode 40 they are 40 to 44, so two
// calls can differ in their indexes and in nothing else.
CoreBlockPtr returnSum(std::int32_t firstNode) {
    const auto sum = E::Binary::make({firstNode + 2, localRead(firstNode + 3, 0), CoreBinaryOperator::ADD,
                                      literal(firstNode + 4, 1), integerType()});
    return block(firstNode, {S::ReturnStatement::make({.nodeIndex = firstNode + 1, .value = sum})});
}

TEST(BodyEncoding, BinaryWritesItsOperatorFirst) {
    // The boolean after "return" says that a value is present. The operator precedes both
    // operands, and the two closing Integer types belong to different nodes: the first to the
    // literal 1, the second to the sum itself.
    EXPECT_EQ(blockBytes(returnSum(0)), ExpectedBytes()
                                            .tag("block")
                                            .integer(1)
                                            .tag("return")
                                            .boolean(true)
                                            .tag("binary")
                                            .tag("ADD")
                                            .tag("local-read")
                                            .integer(0)
                                            .then(integer())
                                            .tag("literal")
                                            .tag("integer")
                                            .integer(1)
                                            .then(integer())
                                            .then(integer())
                                            .bytes());
}

// Indexes 0 to 4 and 40 to 44 must encode alike; writing an index anywhere in the block would make
// the two results differ.
TEST(BodyEncoding, NodeIndexesAreNotPartOfTheBytes) { EXPECT_EQ(blockBytes(returnSum(0)), blockBytes(returnSum(40))); }

TEST(BodyEncoding, LiteralKindsAndLongItems) {
    // The C++ type of the argument selects the literal kind, so the long needs an explicit
    // std::int64_t. A plain int, as in returnSum, is written under the tag "integer" instead.
    const auto statement = [](CoreLiteralValue value) {
        return S::ExpressionStatement::make({.nodeIndex = 1, .expression = literal(2, std::move(value))});
    };
    const auto bytes =
        blockBytes(block(0, {statement(std::int64_t{-2}), statement(0.5), statement("é"), statement(true)}));
    // Long and double share the item marker 04, and only the preceding kind tag tells them apart.
    // The value 0.5 has the IEEE 754 bits 3FE0000000000000, and "é" counts as two bytes because
    // the length measures UTF-8, not characters.
    EXPECT_EQ(bytes, ExpectedBytes()
                         .tag("block")
                         .integer(4)
                         .tag("expression-statement")
                         .tag("literal")
                         .tag("long")
                         .hex("04 FF FF FF FF FF FF FF FE")
                         .then(integer())
                         .tag("expression-statement")
                         .tag("literal")
                         .tag("double")
                         .hex("04 3F E0 00 00 00 00 00 00")
                         .then(integer())
                         .tag("expression-statement")
                         .tag("literal")
                         .tag("string")
                         .hex("05 00 00 00 02 C3 A9")
                         .then(integer())
                         .tag("expression-statement")
                         .tag("literal")
                         .tag("boolean")
                         .boolean(true)
                         .then(integer())
                         .bytes());
}

TEST(BodyEncoding, LoopsSwitchesAndPatterns) {
    // The three locals and the iterable have distinct roles but similar encodings, so iterator 2
    // and variable 3 get different numbers to expose a swap. The missing index local becomes a
    // lone false flag.
    const auto loop =
        S::ForStatement::make({.nodeIndex = 1,
                               .iteratorLocal = 2,
                               .variableLocal = 3,
                               .indexLocal = std::nullopt,
                               .iterable = localRead(2, 1),
                               .body = block(3, {S::BreakStatement::make({.nodeIndex = 4})}),
                               .iteration = CoreIteration::Builtin::make({abi::IntrinsicId::LIST_ITERATOR})});
    // One wildcard case whose block yields 7. The case list is written as a count followed by
    // pattern and body, with no tag for the case itself.
    const auto choice = E::Switch::make(
        {.nodeIndex = 5,
         .value = localRead(6, 0),
         .cases = {CoreSwitchCase({CorePattern::Wildcard::instance(),
                                   block(7, {S::YieldStatement::make({.nodeIndex = 8, .value = literal(9, 7)})})})},
         .type = integerType()});
    const auto bytes =
        blockBytes(block(0, {loop, S::ExpressionStatement::make({.nodeIndex = 10, .expression = choice})}));
    // The iteration strategy follows the loop body, so "builtin" comes after "break". At the end,
    // the first Integer type belongs to the yielded literal and the second to the switch.
    EXPECT_EQ(bytes, ExpectedBytes()
                         .tag("block")
                         .integer(2)
                         .tag("for")
                         .integer(2)
                         .integer(3)
                         .boolean(false)
                         .tag("local-read")
                         .integer(1)
                         .then(integer())
                         .tag("block")
                         .integer(1)
                         .tag("break")
                         .tag("builtin")
                         .tag("LIST_ITERATOR")
                         .tag("expression-statement")
                         .tag("switch")
                         .tag("local-read")
                         .integer(0)
                         .then(integer())
                         .integer(1)
                         .tag("wildcard-pattern")
                         .tag("block")
                         .integer(1)
                         .tag("yield")
                         .tag("literal")
                         .tag("integer")
                         .integer(7)
                         .then(integer())
                         .then(integer())
                         .bytes());
}

TEST(BodyEncoding, LinksPassThroughTheMapper) {
    // The field's owner is recursive member 2 and its own number is 5. Different values make it
    // visible which of the two the mapper replaces.
    const auto read = E::FieldRead::make({.nodeIndex = 1,
                                          .receiver = localRead(2, 0),
                                          .field = CoreFieldReference({recursive(2), 5}),
                                          .nullSafe = false,
                                          .type = integerType()});
    CanonicalWriter writer;
    CoreCodec::writeBlock(writer, block(0, {S::ExpressionStatement::make({.nodeIndex = 3, .expression = read})}),
                          [](const CoreDefinitionLinkPtr&) { return recursive(9); });
    // Owner 2 has become 9 while field number 5 is unchanged, so mapping touches the link and not
    // the number beside it. The false after them is the nullSafe flag.
    EXPECT_EQ(writer.bytes(), ExpectedBytes()
                                  .tag("block")
                                  .integer(1)
                                  .tag("expression-statement")
                                  .tag("field-read")
                                  .tag("local-read")
                                  .integer(0)
                                  .then(integer())
                                  .tag("recursive-member")
                                  .integer(9)
                                  .integer(5)
                                  .boolean(false)
                                  .then(integer())
                                  .bytes());
}

}  // namespace
}  // namespace vesk::core
