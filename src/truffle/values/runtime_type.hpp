#pragma once

#include <bit>
#include <cstdint>
#include <functional>

#include "core/core_type.hpp"

namespace vesk::truffle::RuntimeValues {

// An interned run-time type: structurally equal CoreTypes intern to the very
// same object, so comparing two run-time types is a pointer compare. Interned
// types live for the whole process (a program has a bounded set of them).
class RuntimeType {
public:
    // Interns `type` (required: a missing type fails with "type").
    [[nodiscard]] static RuntimeType of(const core::CoreTypePtr& type);

    [[nodiscard]] const core::CoreType& type() const noexcept { return *pointer(); }
    [[nodiscard]] const core::CoreType* operator->() const noexcept { return pointer(); }
    // The shared form, for records of the core model.
    [[nodiscard]] core::CoreTypePtr shared() const { return pointer()->shared_from_this(); }

    // Whether no value of the type can own a value that holds references
    // (an object, a closure, an enum value, a container that may hold one):
    // a List<Integer>, a Map<String, List<Long>>. Containers of such a type
    // can never be part of a reference cycle, so the cycle collector leaves
    // them out (docs/memory.md). Decided once, when the type is interned.
    [[nodiscard]] bool holdsNoReferences() const noexcept { return (bits_ & referenceFree) != 0; }

    // A declared type of category VALUE.
    [[nodiscard]] bool isValueType() const noexcept;
    // The builtin constructor's id of a declared builtin type, else null.
    [[nodiscard]] const core::BuiltinTypeId* builtinId() const noexcept;

    [[nodiscard]] bool operator==(const RuntimeType& other) const noexcept = default;

private:
    // The flag rides in the pointer's lowest bit (types are aligned wider),
    // so that a container reads it from the type it is made with, at no cost
    // in size. It is a function of the type: equal types have equal bits.
    static constexpr std::uintptr_t referenceFree = 1;
    static_assert(alignof(core::CoreType) > referenceFree);

    RuntimeType(const core::CoreType* type, bool holdsNoReferences) noexcept
        : bits_(std::bit_cast<std::uintptr_t>(type) | (holdsNoReferences ? referenceFree : 0)) {}
    [[nodiscard]] const core::CoreType* pointer() const noexcept {
        return std::bit_cast<const core::CoreType*>(bits_ & ~referenceFree);
    }

    std::uintptr_t bits_;
};

// The fixed run-time types: a non-null declared type of category VALUE over
// the builtin constructor, without type arguments.
namespace RuntimeTypes {
[[nodiscard]] RuntimeType booleanType();
[[nodiscard]] RuntimeType integerType();
[[nodiscard]] RuntimeType longType();
[[nodiscard]] RuntimeType floatType();
[[nodiscard]] RuntimeType doubleType();
[[nodiscard]] RuntimeType stringType();
[[nodiscard]] RuntimeType codePointType();
// std.core.NativeIterator of `elementType`: category IDENTITY, non-null.
[[nodiscard]] RuntimeType nativeIteratorOf(RuntimeType elementType);
// A declared builtin type, interned.
[[nodiscard]] RuntimeType builtin(const char* id, std::vector<core::CoreTypePtr> arguments,
                                  core::CoreValueCategory category, core::CoreNullability nullability);
}  // namespace RuntimeTypes

}  // namespace vesk::truffle::RuntimeValues

template <>
struct std::hash<vesk::truffle::RuntimeValues::RuntimeType> {
    std::size_t operator()(const vesk::truffle::RuntimeValues::RuntimeType& type) const noexcept {
        return std::hash<const void*>()(&type.type());
    }
};
