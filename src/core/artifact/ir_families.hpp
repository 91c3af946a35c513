#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "abi/intrinsic_id.hpp"
#include "core/annotation/annotation_path.hpp"
#include "core/annotation/annotation_value.hpp"
#include "core/body.hpp"
#include "core/core_enums.hpp"
#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/expression.hpp"
#include "core/pattern.hpp"
#include "core/statement.hpp"
#include "core/store/definition_role.hpp"

// What the artifact's record writer and reader share (not a public interface):
// the members of each closed family, written as a kind byte (the member's kind
// ordinal) followed by its components in declaration order, and the number of
// constants of each enum, written as its ordinal.
namespace vesk::core::artifact_format {

template <typename... Members>
struct MemberList {};

// `Family<F>::Members` lists the final members of F (or sub-families, such as
// the expressions among collection elements); `name` is used in messages. A
// shared record without a family (a block, a field initializer) is written the
// same way, with its own kind byte.
template <typename F>
struct Family;

template <typename F>
concept IsFamily = requires { typename Family<F>::Members; };

template <typename M>
[[nodiscard]] constexpr std::uint8_t kindByte() noexcept {
    return static_cast<std::uint8_t>(M::staticKind);
}

template <>
struct Family<CoreDefinition> {
    static constexpr std::string_view name = "definition";
    using D = CoreDefinition;
    using Members = MemberList<D::Aggregate, D::Interface, D::Enum, D::MethodSignature, D::Callable,
                               D::BuiltinConformance>;
};

template <>
struct Family<CoreWitnessTarget> {
    static constexpr std::string_view name = "witness target";
    using Members = MemberList<CoreWitnessTarget::Callable, CoreWitnessTarget::Intrinsic>;
};

template <>
struct Family<CoreStatement> {
    static constexpr std::string_view name = "statement";
    using S = CoreStatement;
    using Members = MemberList<S::LocalDeclaration, S::LocalAssignment, S::FieldAssignment, S::IntrinsicAssignment,
                               S::ReferenceAssignment, S::ExpressionStatement, S::IfStatement,
                               S::ConditionalForStatement, S::ForStatement, S::TryStatement, S::ThrowStatement,
                               S::ReturnStatement, S::YieldStatement, S::BreakStatement>;
};

template <>
struct Family<CoreExpression> {
    static constexpr std::string_view name = "expression";
    using E = CoreExpression;
    using Members = MemberList<E::AddressField, E::AddressLocal, E::Binary, E::Call, E::Closure, E::CollectionLiteral,
                               E::Construct, E::CopyObject, E::Dereference, E::EnumConstruct, E::FieldRead, E::Index,
                               E::InterfaceCall, E::Intrinsic, E::Invoke, E::Let, E::Literal, E::LocalRead,
                               E::NullLiteral, E::ParameterProvided, E::Switch, E::Unary>;
};

template <>
struct Family<CoreCollectionElement> {
    static constexpr std::string_view name = "collection element";
    using Members = MemberList<CoreExpression, CoreCollectionElement::Conditional, CoreCollectionElement::Repeated>;
};

template <>
struct Family<CorePattern> {
    static constexpr std::string_view name = "pattern";
    using P = CorePattern;
    using Members = MemberList<P::Variant, P::Binding, P::Wildcard, P::Literal>;
};

template <>
struct Family<CoreIteration> {
    static constexpr std::string_view name = "iteration";
    using Members = MemberList<CoreIteration::Builtin, CoreIteration::Interface>;
};

template <>
struct Family<CoreAnnotationValue::Content> {
    static constexpr std::string_view name = "annotation value";
    using R = CoreAnnotationReference;
    using Members = MemberList<CoreAnnotationValue::Literal, CoreAnnotationValue::ListValue, CoreAnnotationValue::Null,
                               R::ClassReference, R::CallableReference, R::FieldReference, R::EnumReference>;
};

// The number of constants of each enum written by ordinal; a reader refuses
// any ordinal at or above it. Intrinsic ids are not among them: they are
// written as positions in the artifact's intrinsic table, which holds names.
template <typename E>
inline constexpr std::size_t enumCount = 0;
template <>
inline constexpr std::size_t enumCount<CoreNullability> = 2;
template <>
inline constexpr std::size_t enumCount<CoreValueCategory> = 5;
template <>
inline constexpr std::size_t enumCount<CoreVisibility> = 2;
template <>
inline constexpr std::size_t enumCount<CoreAggregateKind> = 3;
template <>
inline constexpr std::size_t enumCount<CoreLocalKind> = 6;
template <>
inline constexpr std::size_t enumCount<CoreBinaryOperator> = 15;
template <>
inline constexpr std::size_t enumCount<CoreUnaryOperator> = 4;
template <>
inline constexpr std::size_t enumCount<CoreType::SpecialKind> = 4;
template <>
inline constexpr std::size_t enumCount<CoreDefinitionRole> = 11;
template <>
inline constexpr std::size_t enumCount<CoreAnnotationPath::Kind> = 6;

// The last constant of each enum has a name, so no count is too large.
static_assert(!name(static_cast<CoreValueCategory>(enumCount<CoreValueCategory> - 1)).empty());
static_assert(name(static_cast<CoreBinaryOperator>(enumCount<CoreBinaryOperator> - 1)) == "COALESCE");
static_assert(name(static_cast<CoreUnaryOperator>(enumCount<CoreUnaryOperator> - 1)) == "THROW");
static_assert(name(static_cast<CoreLocalKind>(enumCount<CoreLocalKind> - 1)) == "ITERATOR");
static_assert(name(static_cast<CoreAggregateKind>(enumCount<CoreAggregateKind> - 1)) == "ANNOTATION");

// Link kinds and type-constructor kinds in the artifact.
enum class LinkKind : std::uint8_t { External, RecursiveMember };
enum class ConstructorKind : std::uint8_t { Builtin, User };
enum class OwnerKind : std::uint8_t { Definition, Metadata };

}  // namespace vesk::core::artifact_format
