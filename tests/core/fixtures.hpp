/*
 * Builds small valid types, links, expressions and blocks, so that tests state just the values
 * they care about. The builders keep no state: callers choose node and local indexes themselves,
 * and nothing here checks that they are unique in a tree.
 */
#pragma once

#include <cstdint>
#include <string>

#include "core/core_type.hpp"
#include "core/definition_id.hpp"
#include "core/definition_link.hpp"
#include "core/expression.hpp"
#include "core/pattern.hpp"
#include "core/statement.hpp"

// Small builders for the body trees of the tests.
namespace vesk::core::testing {

// Decodes to the 32 bytes 00 to 1f, each equal to its position, so a shifted or swapped byte is
// easy to spot.
inline const std::string groupHex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

// The category is fixed to VALUE.
inline CoreTypePtr builtinType(const std::string& name,
                               CoreNullability nullability = CoreNullability::NON_NULL,
                               std::vector<CoreTypePtr> arguments = {}) {
    return CoreType::Declared::make(CoreTypeConstructor::Builtin::make(BuiltinTypeId(name)), std::move(arguments),
                                    CoreValueCategory::VALUE, nullability);
}

inline CoreTypePtr special(CoreType::SpecialKind kind) { return CoreType::Special::make(kind); }

inline CoreTypePtr booleanType() { return builtinType("std.core.Boolean"); }
inline CoreTypePtr integerType() { return builtinType("std.core.Integer"); }
inline CoreTypePtr stringType() { return builtinType("std.core.String"); }

// Parses the text form of an id, so external(3) reads groupHex followed by ":3".
inline CoreDefinitionLinkPtr external(std::int32_t member) {
    return DefinitionReference::External::make(DefinitionId::parse(groupHex + ":" + std::to_string(member)));
}

inline CoreDefinitionLinkPtr recursive(std::int32_t member) {
    return DefinitionReference::RecursiveMember::make(member);
}

inline CoreExpressionPtr localRead(std::int32_t nodeIndex, std::int32_t localIndex, CoreTypePtr type = integerType()) {
    return CoreExpression::LocalRead::make({.nodeIndex = nodeIndex, .localIndex = localIndex, .type = std::move(type)});
}

// The C++ type of the value decides the literal's kind. The core type is not derived from it and
// stays Integer unless given.
inline CoreExpressionPtr literal(std::int32_t nodeIndex, CoreLiteralValue value, CoreTypePtr type = integerType()) {
    return CoreExpression::Literal::make({.nodeIndex = nodeIndex, .value = std::move(value), .type = std::move(type)});
}

inline CoreBlockPtr block(std::int32_t nodeIndex, std::vector<CoreStatementPtr> statements = {}) {
    return CoreBlock::make({.nodeIndex = nodeIndex, .statements = std::move(statements)});
}

}  // namespace vesk::core::testing
