/*
 * Defines the closed set of value kinds once, as a macro list, and derives the enum from it. Other
 * code can expand the same list, as the visitor's dispatch switch does, so a kind added here
 * reaches that switch without a second edit there. The order of the list carries meaning: the
 * predicates below classify a kind by comparing its position with a boundary, not by naming kinds
 * one by one. A new kind therefore has to go on the correct side of those boundaries.
 */
#pragma once

#include <cstdint>

#include "base/named_constants.hpp"

namespace vesk::truffle::RuntimeValues {

// Each kind with the name failures give its values ("Integer operand is unavailable").
#define VESK_VALUE_KINDS(X)                                                                 \
    X(Empty, "value")        /* no value at all (not the guest null) */                     \
    X(Null, "null")          /* the guest null; one identity */                             \
    X(Boolean, "Boolean")                                                                   \
    X(Integer, "Integer")                                                                   \
    X(Long, "Long")                                                                         \
    X(Float, "Float")                                                                       \
    X(Double, "Double")                                                                     \
    X(CodePoint, "CodePoint")                                                               \
    X(String, "String")                                                                     \
    X(Array, "Array")                                                                       \
    X(List, "List")                                                                         \
    X(Map, "Map")                                                                           \
    X(Set, "Set")                                                                           \
    X(Stack, "Stack")                                                                       \
    X(Queue, "Queue")                                                                       \
    X(Deque, "Deque")                                                                       \
    X(Pair, "Pair")                                                                         \
    X(Builder, "StringBuilder")                                                             \
    X(Range, "Range")                                                                       \
    X(NativeIterator, "iterator")                                                           \
    X(Opaque, "opaque")                                                                     \
    X(OpaqueResource, "resource")                                                           \
    X(Closure, "closure")                                                                   \
    X(Enum, "enum")                                                                         \
    X(Object, "object")      /* a guest object (truffle/objects/object_value.hpp) */        \
    X(Class, "Class")        /* reflection values (truffle/values/reflection_values.hpp) */ \
    X(Field, "Field")                                                                       \
    X(FieldContext, "FieldContext")

// In the fixed order of the generic operations' tables. Kinds up to CodePoint
// are inline; the rest are heap objects.
enum class ValueKind : std::uint8_t { VESK_VALUE_KINDS(VESK_TEXT_CONSTANT) };

// The boundary between inline and heap kinds. It must stay the entry right after the last inline
// kind, CodePoint: a heap kind placed before String would be taken for an inline value.
inline constexpr ValueKind firstHeapKind = ValueKind::String;

// Long stands before String and gives false; Closure stands after it and gives true.
[[nodiscard]] constexpr bool isHeapKind(ValueKind kind) noexcept { return kind >= firstHeapKind; }

// Relies on Array to Builder being one unbroken run, both ends included: Pair lies inside it,
// while String just before and Range just after are heap kinds but no containers. The visitor's
// defaults lead these same kinds to visitContainer, so the two must change together.
[[nodiscard]] constexpr bool isContainerKind(ValueKind kind) noexcept {
    return kind >= ValueKind::Array && kind <= ValueKind::Builder;
}

}  // namespace vesk::truffle::RuntimeValues
