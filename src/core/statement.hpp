/*
 * Declares the statement nodes of the IR through list macros: each kind has a macro that lists its
 * components as X(type, name, check), and a record macro turns that list into a class. The order
 * of the rows is the order in which `make` takes its arguments, so moving a row changes every call
 * that builds the node. Each statement starts with nodeIndex, while the catch clause has none.
 * Blocks and expressions are held through pointer types, so statements can nest to form a tree.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "core/body.hpp"
#include "core/core_type.hpp"
#include "core/node.hpp"
#include "core/record.hpp"

// The 14 statement kinds and the catch clause of a try statement, each built
// with `make({components in declaration order})`.
namespace vesk::core {

// One handler of a try statement: the thrown type it handles, the local
// that receives the value, the handler block.
#define VESK_CORE_CATCH_CLAUSE(X)                     \
    X(CoreTypePtr, type, check::Required)             \
    X(std::int32_t, localIndex, check::LocalIndex)    \
    X(CoreBlockPtr, body, check::Required)
// Must come before the try statement, whose `catches` vector holds clauses by value. It takes the
// value record form without a Kind, since a clause is a part of a statement and not a statement
// itself.
VESK_CORE_VALUE_RECORD(CoreCatchClause, VESK_CORE_CATCH_CLAUSE);
#undef VESK_CORE_CATCH_CLAUSE

// Name is used three times: in the class name CoreStatement::Name, as the plain name and as the
// enumerator Kind::Name. A new kind therefore needs an enumerator with the same spelling, or the
// expansion does not compile. COMPONENTS is the name of a list macro, which must still be defined
// where this macro is used; hence the #undef lines come last.
#define VESK_CORE_STATEMENT(Name, COMPONENTS) \
    VESK_CORE_SHARED_RECORD(CoreStatement::Name, Name, CoreStatement, CoreStatement::Kind::Name, COMPONENTS)

// The initializer is not optional, so a local without an initial value has no form here. The local
// is known by number only; its source name is kept in the localNames of the definition's origin.
#define VESK_CORE_LOCAL_DECLARATION(X)                    \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(std::int32_t, localIndex, check::LocalIndex)        \
    X(CoreExpressionPtr, initializer, check::Required)
VESK_CORE_STATEMENT(LocalDeclaration, VESK_CORE_LOCAL_DECLARATION);

// The component types match those of LocalDeclaration; only the kind tells a store to a local from
// its declaration.
#define VESK_CORE_LOCAL_ASSIGNMENT(X)                     \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(std::int32_t, localIndex, check::LocalIndex)        \
    X(CoreExpressionPtr, value, check::Required)
VESK_CORE_STATEMENT(LocalAssignment, VESK_CORE_LOCAL_ASSIGNMENT);

// There is no short form without a receiver: a store to a field of the current object also has to
// supply that object as an expression.
#define VESK_CORE_FIELD_ASSIGNMENT(X)                     \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, receiver, check::Required)       \
    X(CoreFieldReference, field, check::Required)        \
    X(CoreExpressionPtr, value, check::Required)
VESK_CORE_STATEMENT(FieldAssignment, VESK_CORE_FIELD_ASSIGNMENT);

// An element store by a built-in operation: receiver[index] = value.
#define VESK_CORE_INTRINSIC_ASSIGNMENT(X)                          \
    X(std::int32_t, nodeIndex, check::NodeIndex)                   \
    X(abi::IntrinsicId, intrinsic, check::Unchecked)               \
    X(CoreExpressionPtr, receiver, check::Required)                \
    X(std::optional<CoreExpressionPtr>, index, check::Required)    \
    X(CoreExpressionPtr, value, check::Required)
// An operation that takes no index leaves the optional empty. The intrinsic is Unchecked, so
// whether it fits the other components is not tested by its own row.
VESK_CORE_STATEMENT(IntrinsicAssignment, VESK_CORE_INTRINSIC_ASSIGNMENT);

// Stores through the reference the `reference` expression yields.
#define VESK_CORE_REFERENCE_ASSIGNMENT(X)                 \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, reference, check::Required)      \
    X(CoreExpressionPtr, value, check::Required)
VESK_CORE_STATEMENT(ReferenceAssignment, VESK_CORE_REFERENCE_ASSIGNMENT);

// No component receives the result, so the expression counts only for its effects, as with a call
// whose value is ignored.
#define VESK_CORE_EXPRESSION_STATEMENT(X)                 \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, expression, check::Required)
VESK_CORE_STATEMENT(ExpressionStatement, VESK_CORE_EXPRESSION_STATEMENT);

// Without an else part the else block is empty, never absent.
#define VESK_CORE_IF_STATEMENT(X)                         \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, condition, check::Required)      \
    X(CoreBlockPtr, thenBlock, check::Required)           \
    X(CoreBlockPtr, elseBlock, check::Required)
VESK_CORE_STATEMENT(IfStatement, VESK_CORE_IF_STATEMENT);

// Unlike ForStatement, this loop has no locals and no iteration: whatever makes the condition
// change has to happen in the body or in the condition itself.
#define VESK_CORE_CONDITIONAL_FOR_STATEMENT(X)            \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, condition, check::Required)      \
    X(CoreBlockPtr, body, check::Required)
VESK_CORE_STATEMENT(ConditionalForStatement, VESK_CORE_CONDITIONAL_FOR_STATEMENT);

// A loop over the values of `iterable`: the iterator lives in
// `iteratorLocal`, each value goes to `variableLocal` and, when present, its
// position to `indexLocal`.
#define VESK_CORE_FOR_STATEMENT(X)                                  \
    X(std::int32_t, nodeIndex, check::NodeIndex)                    \
    X(std::int32_t, iteratorLocal, check::LocalIndex)               \
    X(std::int32_t, variableLocal, check::LocalIndex)               \
    X(std::optional<std::int32_t>, indexLocal, check::LocalIndex)   \
    X(CoreExpressionPtr, iterable, check::Required)                 \
    X(CoreBlockPtr, body, check::Required)                          \
    X(CoreIterationPtr, iteration, check::Required)
// A loop that does not use the position leaves indexLocal as an empty optional; no special index
// number stands for "none".
VESK_CORE_STATEMENT(ForStatement, VESK_CORE_FOR_STATEMENT);

// A missing finally part is an empty optional, not an empty block as with the else part of an if,
// so readers must test finallyBlock before using it. The clauses keep their order in the vector.
#define VESK_CORE_TRY_STATEMENT(X)                                  \
    X(std::int32_t, nodeIndex, check::NodeIndex)                    \
    X(CoreBlockPtr, body, check::Required)                          \
    X(std::vector<CoreCatchClause>, catches, check::Elements)       \
    X(std::optional<CoreBlockPtr>, finallyBlock, check::Required)
VESK_CORE_STATEMENT(TryStatement, VESK_CORE_TRY_STATEMENT);

// The exception is not optional, so a rethrow has to supply the value too, for example by reading
// the local of the catch clause.
#define VESK_CORE_THROW_STATEMENT(X)                      \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, exception, check::Required)
VESK_CORE_STATEMENT(ThrowStatement, VESK_CORE_THROW_STATEMENT);

// A return without a result is an empty optional, not an optional that holds a null pointer.
#define VESK_CORE_RETURN_STATEMENT(X)                              \
    X(std::int32_t, nodeIndex, check::NodeIndex)                   \
    X(std::optional<CoreExpressionPtr>, value, check::Required)
VESK_CORE_STATEMENT(ReturnStatement, VESK_CORE_RETURN_STATEMENT);

// Ends the enclosing switch case with `value` as the switch's result.
#define VESK_CORE_YIELD_STATEMENT(X)                      \
    X(std::int32_t, nodeIndex, check::NodeIndex)          \
    X(CoreExpressionPtr, value, check::Required)
VESK_CORE_STATEMENT(YieldStatement, VESK_CORE_YIELD_STATEMENT);

// There is no label or target component, so what a break leaves follows from its place in the
// tree.
#define VESK_CORE_BREAK_STATEMENT(X) X(std::int32_t, nodeIndex, check::NodeIndex)
VESK_CORE_STATEMENT(BreakStatement, VESK_CORE_BREAK_STATEMENT);

#undef VESK_CORE_LOCAL_DECLARATION
#undef VESK_CORE_LOCAL_ASSIGNMENT
#undef VESK_CORE_FIELD_ASSIGNMENT
#undef VESK_CORE_INTRINSIC_ASSIGNMENT
#undef VESK_CORE_REFERENCE_ASSIGNMENT
#undef VESK_CORE_EXPRESSION_STATEMENT
#undef VESK_CORE_IF_STATEMENT
#undef VESK_CORE_CONDITIONAL_FOR_STATEMENT
#undef VESK_CORE_FOR_STATEMENT
#undef VESK_CORE_TRY_STATEMENT
#undef VESK_CORE_THROW_STATEMENT
#undef VESK_CORE_RETURN_STATEMENT
#undef VESK_CORE_YIELD_STATEMENT
#undef VESK_CORE_BREAK_STATEMENT
#undef VESK_CORE_STATEMENT

}  // namespace vesk::core
