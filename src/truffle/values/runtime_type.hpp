#pragma once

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

    [[nodiscard]] const core::CoreType& type() const noexcept { return *type_; }
    [[nodiscard]] const core::CoreType* operator->() const noexcept { return type_; }
    // The shared form, for records of the core model.
    [[nodiscard]] core::CoreTypePtr shared() const { return type_->shared_from_this(); }

    // A declared type of category VALUE.
    [[nodiscard]] bool isValueType() const noexcept;
    // The builtin constructor's id of a declared builtin type, else null.
    [[nodiscard]] const core::BuiltinTypeId* builtinId() const noexcept;

    [[nodiscard]] bool operator==(const RuntimeType& other) const noexcept = default;

private:
    explicit RuntimeType(const core::CoreType* type) noexcept : type_(type) {}

    const core::CoreType* type_;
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
