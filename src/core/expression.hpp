/*
 * Declares the expression nodes of a callable body as records generated from component lists. Each
 * row gives a component's type, its name and the check it must pass, and the row order is the
 * order in which IrWriter walks components() to encode a node. Adding, removing or moving a row
 * therefore changes the canonical bytes of every node of that kind. Nodes link to each other
 * through CoreExpressionPtr and to definitions through links, so a body forms a tree that refers
 * to definitions without containing them.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "base/named_constants.hpp"
#include "core/body.hpp"
#include "core/core_type.hpp"
#include "core/definition_link.hpp"
#include "core/literal_value.hpp"
#include "core/node.hpp"
#include "core/record.hpp"
#include "core/runtime_type.hpp"

// The 22 expression kinds, the call argument and the operators. Each kind is
// built with `make({components in declaration order})`; components left out
// of a designated initializer are absent (null), empty or zero.
namespace vesk::core {

// One list feeds both the enum and its name table, so the two can't drift apart. Position sets the
// value: ADD is 0, LESS is 6 and COALESCE is 14.
#define VESK_CORE_BINARY_OPERATORS(X)                                                                           \
    X(ADD) X(STRING_CONCAT) X(SUBTRACT) X(MULTIPLY) X(DIVIDE) X(REMAINDER) X(LESS) X(LESS_EQUAL) X(GREATER) \
        X(GREATER_EQUAL) X(EQUAL) X(NOT_EQUAL) X(AND) X(OR) X(COALESCE)
// THROW is an operator here so that a throw can stand where a value is expected; the statement
// form is CoreStatement::ThrowStatement.
#define VESK_CORE_UNARY_OPERATORS(X) X(NEGATE) X(NOT) X(NON_NULL) X(THROW)

enum class CoreBinaryOperator { VESK_CORE_BINARY_OPERATORS(VESK_CONSTANT) };
enum class CoreUnaryOperator { VESK_CORE_UNARY_OPERATORS(VESK_CONSTANT) };

// The enumerator's value is the index into the table, so LESS reads entry 6. A number cast to the
// enum from outside the list would read past the end.
[[nodiscard]] constexpr std::string_view name(CoreBinaryOperator constant) noexcept {
    constexpr std::array names{VESK_CORE_BINARY_OPERATORS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(constant)];
}

[[nodiscard]] constexpr std::string_view name(CoreUnaryOperator constant) noexcept {
    constexpr std::array names{VESK_CORE_UNARY_OPERATORS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(constant)];
}

#undef VESK_CORE_BINARY_OPERATORS
#undef VESK_CORE_UNARY_OPERATORS

namespace check {
using ParameterIndex = NonNegative<"parameter index must not be negative">;
}  // namespace check

// One argument of a call, construction, intrinsic or invocation: the value and
// the callee parameter (variant field, operand) it binds.
#define VESK_CORE_ARGUMENT(X)                      \
    X(CoreExpressionPtr, value, check::Required)   \
    X(std::int32_t, parameterIndex, check::ParameterIndex)
// The index, not the position in the argument list, says which parameter is bound: a call that
// supplies parameters 0 and 2 carries two arguments with indexes 0 and 2. It has no node index or
// kind, so it is encoded as its two components without a tag.
VESK_CORE_VALUE_RECORD(CoreArgument, VESK_CORE_ARGUMENT);
#undef VESK_CORE_ARGUMENT

// Name is used both as a type nested in CoreExpression and as a Kind enumerator, so a new
// expression kind needs both under the same name, plus a case in IrWriter::writeExpression.
#define VESK_CORE_EXPRESSION(Name, COMPONENTS) \
    VESK_CORE_SHARED_RECORD(CoreExpression::Name, Name, CoreExpression, CoreExpression::Kind::Name, COMPONENTS)

// The first row, nodeIndex, is common to all the kinds. The encoder leaves it out by comparing the
// component's name with that exact text, so renaming the row would let node positions into the
// canonical bytes.
#define VESK_CORE_ADDRESS_FIELD(X)                   \
    X(std::int32_t, nodeIndex, check::NodeIndex)     \
    X(CoreExpressionPtr, receiver, check::Required)  \
    X(CoreFieldReference, field, check::Required)   \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(AddressField, VESK_CORE_ADDRESS_FIELD);

// Holds the same components as LocalRead, so only the tags "address-local" and "local-read"
// separate the two in the encoding.
#define VESK_CORE_ADDRESS_LOCAL(X)                   \
    X(std::int32_t, nodeIndex, check::NodeIndex)     \
    X(std::int32_t, localIndex, check::LocalIndex)   \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(AddressLocal, VESK_CORE_ADDRESS_LOCAL);

// The one kind here that the encoder writes by hand, with the operator before both operands. A row
// added to this list must be added to that case as well.
#define VESK_CORE_BINARY(X)                                \
    X(std::int32_t, nodeIndex, check::NodeIndex)           \
    X(CoreExpressionPtr, left, check::Required)            \
    X(CoreBinaryOperator, operator_, check::Unchecked)     \
    X(CoreExpressionPtr, right, check::Required)           \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Binary, VESK_CORE_BINARY);

// A call without a receiver is encoded as a false flag, one with a receiver as true and the
// expression. The two type argument lists each carry their own count, so one reified argument and
// no receiver argument gives counts 1 and 0, which can't be mistaken for 0 and 1.
#define VESK_CORE_CALL(X)                                                    \
    X(std::int32_t, nodeIndex, check::NodeIndex)                             \
    X(CoreDefinitionLinkPtr, target, check::Required)                        \
    X(std::optional<CoreExpressionPtr>, receiver, check::Required)           \
    X(std::vector<CoreArgument>, arguments, check::Elements)                 \
    X(std::vector<CoreRuntimeType>, reifiedArguments, check::Elements)       \
    X(std::vector<CoreRuntimeType>, receiverTypeArguments, check::Elements)  \
    X(bool, virtual_, check::Unchecked)                                      \
    X(bool, nullSafe, check::Unchecked)                                      \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Call, VESK_CORE_CALL);

// Captures are bare expressions without a parameter index, unlike CoreArgument, so their list
// order carries meaning and must be kept.
#define VESK_CORE_CLOSURE(X)                                                 \
    X(std::int32_t, nodeIndex, check::NodeIndex)                             \
    X(CoreDefinitionLinkPtr, target, check::Required)                        \
    X(std::optional<CoreExpressionPtr>, receiver, check::Required)           \
    X(std::vector<CoreExpressionPtr>, captures, check::Elements)             \
    X(std::vector<CoreRuntimeType>, reifiedArguments, check::Elements)       \
    X(std::vector<CoreRuntimeType>, receiverTypeArguments, check::Elements)  \
    X(bool, virtual_, check::Unchecked)                                      \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Closure, VESK_CORE_CLOSURE);

// Elements may be conditional or repeated as well as plain expressions, so the length of this list
// is not the length of the resulting collection.
#define VESK_CORE_COLLECTION_LITERAL(X)                                  \
    X(std::int32_t, nodeIndex, check::NodeIndex)                         \
    X(std::vector<CoreCollectionElementPtr>, elements, check::Elements)  \
    X(abi::IntrinsicId, materializer, check::Unchecked)                  \
    X(CoreRuntimeType, runtimeType, check::Required)                    \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(CollectionLiteral, VESK_CORE_COLLECTION_LITERAL);

// Target and initializer are separate links, and both pass through the link mapper when encoded.
#define VESK_CORE_CONSTRUCT(X)                                  \
    X(std::int32_t, nodeIndex, check::NodeIndex)                \
    X(CoreDefinitionLinkPtr, target, check::Required)           \
    X(CoreDefinitionLinkPtr, initializer, check::Required)      \
    X(CoreRuntimeType, runtimeType, check::Required)           \
    X(std::vector<CoreArgument>, arguments, check::Elements)    \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Construct, VESK_CORE_CONSTRUCT);

// Stores the receiver alone, with no list of changed fields; any change to the copy has to be
// expressed by other nodes.
#define VESK_CORE_COPY_OBJECT(X)                     \
    X(std::int32_t, nodeIndex, check::NodeIndex)     \
    X(CoreExpressionPtr, receiver, check::Required)  \
    X(bool, nullSafe, check::Unchecked)              \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(CopyObject, VESK_CORE_COPY_OBJECT);

// The reference is an arbitrary expression, so it need not be an AddressField or AddressLocal
// written in place.
#define VESK_CORE_DEREFERENCE(X)                      \
    X(std::int32_t, nodeIndex, check::NodeIndex)      \
    X(CoreExpressionPtr, reference, check::Required)  \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Dereference, VESK_CORE_DEREFERENCE);

// The variant is chosen by text key, not by number. Reordering an enum's variants leaves this
// node's own components as they were, while renaming one requires a new key here. The arguments'
// indexes count the fields of that variant.
#define VESK_CORE_ENUM_CONSTRUCT(X)                                                   \
    X(std::int32_t, nodeIndex, check::NodeIndex)                                      \
    X(CoreDefinitionLinkPtr, target, check::Required)                                 \
    X(std::string, variantKey, check::NotBlank<"variant key must not be blank">)      \
    X(CoreRuntimeType, runtimeType, check::Required)                                 \
    X(std::vector<CoreArgument>, arguments, check::Elements)                          \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(EnumConstruct, VESK_CORE_ENUM_CONSTRUCT);

// AddressField's components plus nullSafe, which comes before the type and is encoded even when
// false.
#define VESK_CORE_FIELD_READ(X)                      \
    X(std::int32_t, nodeIndex, check::NodeIndex)     \
    X(CoreExpressionPtr, receiver, check::Required)  \
    X(CoreFieldReference, field, check::Required)   \
    X(bool, nullSafe, check::Unchecked)              \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(FieldRead, VESK_CORE_FIELD_READ);

// Reading always has an intrinsic, but writing may have none. That absence is encoded as a false
// flag, so two otherwise equal index nodes differ in bytes if only one can write.
#define VESK_CORE_INDEX(X)                                         \
    X(std::int32_t, nodeIndex, check::NodeIndex)                   \
    X(CoreExpressionPtr, receiver, check::Required)                \
    X(CoreExpressionPtr, index, check::Required)                   \
    X(abi::IntrinsicId, readIntrinsic, check::Unchecked)           \
    X(std::optional<abi::IntrinsicId>, writeIntrinsic, check::Unchecked) \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Index, VESK_CORE_INDEX);

// Links to the interface's requirement, not to an implementation, and so the receiver is mandatory
// here while Call may go without one.
#define VESK_CORE_INTERFACE_CALL(X)                                     \
    X(std::int32_t, nodeIndex, check::NodeIndex)                        \
    X(CoreDefinitionLinkPtr, requirement, check::Required)              \
    X(CoreExpressionPtr, receiver, check::Required)                     \
    X(std::vector<CoreArgument>, arguments, check::Elements)            \
    X(std::vector<CoreRuntimeType>, reifiedArguments, check::Elements)  \
    X(bool, nullSafe, check::Unchecked)                                 \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(InterfaceCall, VESK_CORE_INTERFACE_CALL);

// runtimeDependencies is encoded as a list in the order given, not as a sorted set: the same types
// in another order give other bytes, so whoever builds the node must use a stable order.
#define VESK_CORE_INTRINSIC(X)                                              \
    X(std::int32_t, nodeIndex, check::NodeIndex)                            \
    X(abi::IntrinsicId, intrinsic, check::Unchecked)                        \
    X(std::optional<CoreExpressionPtr>, receiver, check::Required)          \
    X(std::vector<CoreArgument>, arguments, check::Elements)                \
    X(std::optional<CoreRuntimeType>, runtimeType, check::Required)        \
    X(std::vector<CoreTypePtr>, runtimeDependencies, check::Elements)       \
    X(bool, nullSafe, check::Unchecked)                                     \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Intrinsic, VESK_CORE_INTRINSIC);

// The callee is a computed value, where Call names its target by a link.
#define VESK_CORE_INVOKE(X)                                    \
    X(std::int32_t, nodeIndex, check::NodeIndex)               \
    X(CoreExpressionPtr, callee, check::Required)              \
    X(std::vector<CoreArgument>, arguments, check::Elements)   \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Invoke, VESK_CORE_INVOKE);

// Stores the initializer's value in the local, then yields the body's value.
#define VESK_CORE_LET(X)                                 \
    X(std::int32_t, nodeIndex, check::NodeIndex)         \
    X(std::int32_t, localIndex, check::LocalIndex)       \
    X(CoreExpressionPtr, initializer, check::Required)   \
    X(CoreExpressionPtr, body, check::Required)
// Has no type component of its own; as the value is the body's, so is the type. The body reads the
// stored value through a LocalRead with the same localIndex.
VESK_CORE_EXPRESSION(Let, VESK_CORE_LET);

// The value's own tag comes before the type, so an integer 7 is encoded as "literal", "integer", 7
// and then the type. Null is not a literal value and has its own node below.
#define VESK_CORE_LITERAL(X)                            \
    X(std::int32_t, nodeIndex, check::NodeIndex)        \
    X(CoreLiteralValue, value, check::Required)         \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Literal, VESK_CORE_LITERAL);

#define VESK_CORE_LOCAL_READ(X)                          \
    X(std::int32_t, nodeIndex, check::NodeIndex)         \
    X(std::int32_t, localIndex, check::LocalIndex)       \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(LocalRead, VESK_CORE_LOCAL_READ);

// Null says nothing about what it stands for, so the type is the only information this node adds.
#define VESK_CORE_NULL_LITERAL(X)                        \
    X(std::int32_t, nodeIndex, check::NodeIndex)         \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(NullLiteral, VESK_CORE_NULL_LITERAL);

// Whether the current invocation supplied parameter `parameterIndex`.
#define VESK_CORE_PARAMETER_PROVIDED(X)                         \
    X(std::int32_t, nodeIndex, check::NodeIndex)                \
    X(std::int32_t, parameterIndex, check::ParameterIndex)
// Uses the same numbering as CoreArgument's parameterIndex. No type is stored, since the answer is
// just yes or no.
VESK_CORE_EXPRESSION(ParameterProvided, VESK_CORE_PARAMETER_PROVIDED);

// An empty case list is refused. Cases are encoded in list order and never sorted, so swapping two
// of them gives a different encoding.
#define VESK_CORE_SWITCH(X)                                                                \
    X(std::int32_t, nodeIndex, check::NodeIndex)                                           \
    X(CoreExpressionPtr, value, check::Required)                                           \
    X(std::vector<CoreSwitchCase>, cases, check::NonEmpty<"switch must declare a case">)  \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Switch, VESK_CORE_SWITCH);

// The operator is declared ahead of the operand, so the general component walk already gives tag,
// operator, operand and type, the operator-first layout that Binary needs its own code for.
#define VESK_CORE_UNARY(X)                               \
    X(std::int32_t, nodeIndex, check::NodeIndex)         \
    X(CoreUnaryOperator, operator_, check::Unchecked)    \
    X(CoreExpressionPtr, operand, check::Required)       \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_EXPRESSION(Unary, VESK_CORE_UNARY);

#undef VESK_CORE_ADDRESS_FIELD
#undef VESK_CORE_ADDRESS_LOCAL
#undef VESK_CORE_BINARY
#undef VESK_CORE_CALL
#undef VESK_CORE_CLOSURE
#undef VESK_CORE_COLLECTION_LITERAL
#undef VESK_CORE_CONSTRUCT
#undef VESK_CORE_COPY_OBJECT
#undef VESK_CORE_DEREFERENCE
#undef VESK_CORE_ENUM_CONSTRUCT
#undef VESK_CORE_FIELD_READ
#undef VESK_CORE_INDEX
#undef VESK_CORE_INTERFACE_CALL
#undef VESK_CORE_INTRINSIC
#undef VESK_CORE_INVOKE
#undef VESK_CORE_LET
#undef VESK_CORE_LITERAL
#undef VESK_CORE_LOCAL_READ
#undef VESK_CORE_NULL_LITERAL
#undef VESK_CORE_PARAMETER_PROVIDED
#undef VESK_CORE_SWITCH
#undef VESK_CORE_UNARY
#undef VESK_CORE_EXPRESSION

}  // namespace vesk::core
