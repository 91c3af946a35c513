#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::abi {

// A type as the built-in type contracts state it: a named built-in type, a type parameter, Void, the
// existential type or the one error type.
class AbiType {
public:
    enum class Kind : std::uint8_t { DECLARED, TYPE_PARAMETER, REFERENCE, VOID, NULL_TYPE, ERROR, EXISTENTIAL };

    // The same constants in the same order as the core's value categories.
    enum class Category : std::uint8_t { VALUE, IDENTITY, POLYMORPHIC, DYNAMIC, VOID };

    AbiType(Kind kind, std::string identity, std::string name, std::vector<AbiType> arguments, Category category,
            bool nullable);

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    // "std.core.Map" for a declared type, "std.core.Map/K" for a type parameter.
    [[nodiscard]] const std::string& identity() const noexcept { return identity_; }
    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const std::vector<AbiType>& arguments() const noexcept { return arguments_; }
    [[nodiscard]] Category category() const noexcept { return category_; }
    [[nodiscard]] bool nullable() const noexcept { return nullable_; }

    // The same type with the nullable flag set.
    [[nodiscard]] AbiType asNullable() const;

    [[nodiscard]] bool operator==(const AbiType&) const = default;
    [[nodiscard]] std::int32_t hashCode() const;
    // "AbiType[kind=DECLARED, identity=std.core.Map, name=Map, arguments=[], category=VALUE, nullable=false]".
    [[nodiscard]] std::string toString() const;

private:
    Kind kind_;
    std::string identity_;
    std::string name_;
    std::vector<AbiType> arguments_;
    Category category_;
    bool nullable_;
};

[[nodiscard]] std::string_view name(AbiType::Kind kind) noexcept;
[[nodiscard]] std::string_view name(AbiType::Category category) noexcept;

}  // namespace vesk::abi
