#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/intrinsic_id.hpp"
#include "core/core_type.hpp"
#include "core/definition_link.hpp"
#include "core/literal_value.hpp"
#include "core/node.hpp"
#include "core/record.hpp"
#include "core/runtime_type.hpp"

// Patterns of switch cases, iteration protocols, and the two collection
// elements that are not expressions.
namespace vesk::core {

// An enum value of variant `variantKey` whose field values match
// `arguments`, position by position.
#define VESK_CORE_VARIANT_PATTERN(X)                                               \
    X(std::string, variantKey, check::NotBlank<"variant key must not be blank">)  \
    X(std::vector<CorePatternPtr>, arguments, check::Elements)
VESK_CORE_SHARED_RECORD(CorePattern::Variant, Variant, CorePattern, CorePattern::Kind::Variant,
                        VESK_CORE_VARIANT_PATTERN);
#undef VESK_CORE_VARIANT_PATTERN

// A value of the runtime type, stored in the local on a match.
#define VESK_CORE_BINDING_PATTERN(X)                    \
    X(std::int32_t, localIndex, check::LocalIndex)      \
    X(CoreRuntimeType, runtimeType, check::Required)
VESK_CORE_SHARED_RECORD(CorePattern::Binding, Binding, CorePattern, CorePattern::Kind::Binding,
                        VESK_CORE_BINDING_PATTERN);
#undef VESK_CORE_BINDING_PATTERN

// Matches every value. There is one, `instance()`; it prints "INSTANCE".
class CorePattern::Wildcard final : public CorePattern {
    struct Token {
        explicit Token() = default;
    };

public:
    VESK_FAMILY_MEMBER(Kind::Wildcard)
    static constexpr std::string_view simpleName = "Wildcard";

    [[nodiscard]] static const std::shared_ptr<const Wildcard>& instance();
    explicit Wildcard(Token) noexcept : CorePattern(staticKind, static_cast<std::int32_t>(staticKind) + 1) {}

    [[nodiscard]] std::string toString() const override { return "INSTANCE"; }

private:
    [[nodiscard]] bool equalsSameKind(const detail::Record&) const noexcept override { return true; }
};

// A value equal to the constant. Any of the five literal kinds is accepted.
#define VESK_CORE_LITERAL_PATTERN(X)                  \
    X(CoreLiteralValue, value, check::Required)       \
    X(CoreTypePtr, type, check::Required)
VESK_CORE_SHARED_RECORD(CorePattern::Literal, Literal, CorePattern, CorePattern::Kind::Literal,
                        VESK_CORE_LITERAL_PATTERN);
#undef VESK_CORE_LITERAL_PATTERN

// One built-in operation turns the iterable into an iterator
// (LIST_ITERATOR, ARRAY_ITERATOR, RANGE_ITERATOR, MAP_ITERATOR).
#define VESK_CORE_BUILTIN_ITERATION(X) X(abi::IntrinsicId, intrinsic, check::Unchecked)
VESK_CORE_SHARED_RECORD(CoreIteration::Builtin, Builtin, CoreIteration, CoreIteration::Kind::Builtin,
                        VESK_CORE_BUILTIN_ITERATION);
#undef VESK_CORE_BUILTIN_ITERATION

// The standard library's protocol: `iterator` of Iterable, then `hasNext`
// and `next` of Iterator.
#define VESK_CORE_INTERFACE_ITERATION(X)                              \
    X(CoreDefinitionLinkPtr, iteratorRequirement, check::Required)    \
    X(CoreDefinitionLinkPtr, hasNextRequirement, check::Required)     \
    X(CoreDefinitionLinkPtr, nextRequirement, check::Required)
VESK_CORE_SHARED_RECORD(CoreIteration::Interface, Interface, CoreIteration, CoreIteration::Kind::Interface,
                        VESK_CORE_INTERFACE_ITERATION);
#undef VESK_CORE_INTERFACE_ITERATION

namespace check {
using CollectionIndex = NonNegative<"negative collection node or local index">;
}  // namespace check

// Contributes `thenElement` when the condition holds, else `elseElement`
// when present, else nothing.
#define VESK_CORE_CONDITIONAL_ELEMENT(X)                                            \
    X(std::int32_t, nodeIndex, check::NonNegative<"negative node index">)           \
    X(CoreExpressionPtr, condition, check::Required)                                \
    X(CoreCollectionElementPtr, thenElement, check::Required)                       \
    X(std::optional<CoreCollectionElementPtr>, elseElement, check::Required)
VESK_CORE_SHARED_RECORD(CoreCollectionElement::Conditional, Conditional, CoreCollectionElement,
                        CoreCollectionElement::Kind::Conditional, VESK_CORE_CONDITIONAL_ELEMENT);
#undef VESK_CORE_CONDITIONAL_ELEMENT

// Contributes `element` once per value of `iterable`, like a for loop.
#define VESK_CORE_REPEATED_ELEMENT(X)                                   \
    X(std::int32_t, nodeIndex, check::CollectionIndex)                  \
    X(std::int32_t, iteratorLocal, check::CollectionIndex)              \
    X(std::int32_t, variableLocal, check::CollectionIndex)              \
    X(std::optional<std::int32_t>, indexLocal, check::CollectionIndex)  \
    X(CoreExpressionPtr, iterable, check::Required)                     \
    X(CoreIterationPtr, iteration, check::Required)                     \
    X(CoreCollectionElementPtr, element, check::Required)
VESK_CORE_SHARED_RECORD(CoreCollectionElement::Repeated, Repeated, CoreCollectionElement,
                        CoreCollectionElement::Kind::Repeated, VESK_CORE_REPEATED_ELEMENT);
#undef VESK_CORE_REPEATED_ELEMENT

}  // namespace vesk::core
