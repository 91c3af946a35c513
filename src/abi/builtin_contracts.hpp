#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "abi/abi_type.hpp"
#include "abi/intrinsic_id.hpp"
#include "abi/runtime_shape.hpp"

namespace vesk::abi {

// The fixed contract table of the 34 built-in types of `std.core`: for each, its symbol, category and runtime
// shape, how it is constructed, whether a collection literal builds it, how it is iterated and indexed, and its
// members, each bound to the intrinsic that performs it. Built once, never changed, shared by the process and
// read from any thread without locking.
class BuiltinContracts {
public:
    enum class SymbolKind : std::uint8_t { TYPE, METHOD, TYPE_METHOD, FIELD, FUNCTION };

    // INTEGER indexes by position, VALUE by key.
    enum class IndexKind : std::uint8_t { NONE, INTEGER, VALUE };

    class TypeParameter {
    public:
        TypeParameter(std::string name, AbiType type, std::optional<AbiType> upperBound,
                      std::optional<AbiType> defaultType);

        [[nodiscard]] const std::string& name() const noexcept { return name_; }
        // The TYPE_PARAMETER type that names it.
        [[nodiscard]] const AbiType& type() const noexcept { return type_; }
        [[nodiscard]] const std::optional<AbiType>& upperBound() const noexcept { return upperBound_; }
        [[nodiscard]] const std::optional<AbiType>& defaultType() const noexcept { return defaultType_; }

        [[nodiscard]] bool operator==(const TypeParameter&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        std::string name_;
        AbiType type_;
        std::optional<AbiType> upperBound_;
        std::optional<AbiType> defaultType_;
    };

    class Parameter {
    public:
        Parameter(std::string name, AbiType type, bool hasDefault);

        [[nodiscard]] const std::string& name() const noexcept { return name_; }
        [[nodiscard]] const AbiType& type() const noexcept { return type_; }
        [[nodiscard]] bool hasDefault() const noexcept { return hasDefault_; }

        [[nodiscard]] bool operator==(const Parameter&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        std::string name_;
        AbiType type_;
        bool hasDefault_;
    };

    class Symbol {
    public:
        Symbol(std::string name, SymbolKind kind, AbiType type, std::vector<TypeParameter> typeParameters,
               std::vector<Parameter> parameters, std::string documentation);

        [[nodiscard]] const std::string& name() const noexcept { return name_; }
        [[nodiscard]] SymbolKind kind() const noexcept { return kind_; }
        // The type itself for a TYPE, the result type of a method, the type of a field.
        [[nodiscard]] const AbiType& type() const noexcept { return type_; }
        [[nodiscard]] const std::vector<TypeParameter>& typeParameters() const noexcept { return typeParameters_; }
        [[nodiscard]] const std::vector<Parameter>& parameters() const noexcept { return parameters_; }
        [[nodiscard]] const std::string& documentation() const noexcept { return documentation_; }

        [[nodiscard]] bool operator==(const Symbol&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        std::string name_;
        SymbolKind kind_;
        AbiType type_;
        std::vector<TypeParameter> typeParameters_;
        std::vector<Parameter> parameters_;
        std::string documentation_;
    };

    // A method, type method or field, with the intrinsic that performs it (reads it, for a field) and, for a
    // writable field, the intrinsic that writes it.
    class MemberDefinition {
    public:
        MemberDefinition(Symbol symbol, IntrinsicId intrinsic, std::optional<IntrinsicId> writeIntrinsic);

        [[nodiscard]] const Symbol& symbol() const noexcept { return symbol_; }
        [[nodiscard]] IntrinsicId intrinsic() const noexcept { return intrinsic_; }
        [[nodiscard]] const std::optional<IntrinsicId>& writeIntrinsic() const noexcept { return writeIntrinsic_; }

        [[nodiscard]] bool operator==(const MemberDefinition&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        Symbol symbol_;
        IntrinsicId intrinsic_;
        std::optional<IntrinsicId> writeIntrinsic_;
    };

    class ConstructorCapability {
    public:
        ConstructorCapability(std::vector<Parameter> parameters, IntrinsicId intrinsic);

        [[nodiscard]] const std::vector<Parameter>& parameters() const noexcept { return parameters_; }
        [[nodiscard]] IntrinsicId intrinsic() const noexcept { return intrinsic_; }

        [[nodiscard]] bool operator==(const ConstructorCapability&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        std::vector<Parameter> parameters_;
        IntrinsicId intrinsic_;
    };

    class IterableCapability {
    public:
        IterableCapability(AbiType elementType, IntrinsicId intrinsic);

        [[nodiscard]] const AbiType& elementType() const noexcept { return elementType_; }
        // The intrinsic that yields the iterator.
        [[nodiscard]] IntrinsicId intrinsic() const noexcept { return intrinsic_; }

        [[nodiscard]] bool operator==(const IterableCapability&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        AbiType elementType_;
        IntrinsicId intrinsic_;
    };

    class IndexCapability {
    public:
        IndexCapability(IndexKind kind, AbiType keyType, AbiType resultType, IntrinsicId readIntrinsic,
                        std::optional<IntrinsicId> writeIntrinsic);

        [[nodiscard]] IndexKind kind() const noexcept { return kind_; }
        [[nodiscard]] const AbiType& keyType() const noexcept { return keyType_; }
        [[nodiscard]] const AbiType& resultType() const noexcept { return resultType_; }
        [[nodiscard]] IntrinsicId readIntrinsic() const noexcept { return readIntrinsic_; }
        [[nodiscard]] const std::optional<IntrinsicId>& writeIntrinsic() const noexcept { return writeIntrinsic_; }

        [[nodiscard]] bool operator==(const IndexCapability&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        IndexKind kind_;
        AbiType keyType_;
        AbiType resultType_;
        IntrinsicId readIntrinsic_;
        std::optional<IntrinsicId> writeIntrinsic_;
    };

    // One built-in type.
    class TypeDefinition {
    public:
        TypeDefinition(Symbol symbol, RuntimeShape runtimeShape, std::optional<ConstructorCapability> constructor,
                       std::optional<IntrinsicId> collectionLiteral, bool defaultCollectionLiteral,
                       std::optional<IterableCapability> iterable, std::optional<IndexCapability> index,
                       std::vector<MemberDefinition> members, std::vector<MemberDefinition> typeMembers,
                       bool hidden);

        [[nodiscard]] const Symbol& symbol() const noexcept { return symbol_; }
        [[nodiscard]] RuntimeShape runtimeShape() const noexcept { return runtimeShape_; }
        [[nodiscard]] const std::optional<ConstructorCapability>& constructor() const noexcept { return constructor_; }
        // The intrinsic that builds the type from a collection literal.
        [[nodiscard]] const std::optional<IntrinsicId>& collectionLiteral() const noexcept {
            return collectionLiteral_;
        }
        // True for the default type of collection literals (Array alone).
        [[nodiscard]] bool defaultCollectionLiteral() const noexcept { return defaultCollectionLiteral_; }
        [[nodiscard]] const std::optional<IterableCapability>& iterable() const noexcept { return iterable_; }
        [[nodiscard]] const std::optional<IndexCapability>& index() const noexcept { return index_; }
        // Methods and fields, in table order.
        [[nodiscard]] const std::vector<MemberDefinition>& members() const noexcept { return members_; }
        [[nodiscard]] const std::vector<MemberDefinition>& typeMembers() const noexcept { return typeMembers_; }
        [[nodiscard]] bool hidden() const noexcept { return hidden_; }

        [[nodiscard]] bool operator==(const TypeDefinition&) const = default;
        [[nodiscard]] std::int32_t hashCode() const;
        [[nodiscard]] std::string toString() const;

    private:
        Symbol symbol_;
        RuntimeShape runtimeShape_;
        std::optional<ConstructorCapability> constructor_;
        std::optional<IntrinsicId> collectionLiteral_;
        bool defaultCollectionLiteral_;
        std::optional<IterableCapability> iterable_;
        std::optional<IndexCapability> index_;
        std::vector<MemberDefinition> members_;
        std::vector<MemberDefinition> typeMembers_;
        bool hidden_;
    };

    // The one shared table, built on first use.
    [[nodiscard]] static const BuiltinContracts& instance();

    BuiltinContracts(const BuiltinContracts&) = delete;
    BuiltinContracts& operator=(const BuiltinContracts&) = delete;

    // The type whose symbol's name is exactly `name` (case-sensitive), or null when no built-in type has it.
    [[nodiscard]] const TypeDefinition* type(std::string_view name) const;

    // All built-in types, in the order of their runtime shapes.
    [[nodiscard]] const std::vector<TypeDefinition>& types() const noexcept { return types_; }

private:
    explicit BuiltinContracts(std::vector<TypeDefinition> types);

    std::vector<TypeDefinition> types_;
    std::map<std::string, std::size_t, std::less<>> positionByName_;
};

[[nodiscard]] std::string_view name(BuiltinContracts::SymbolKind kind) noexcept;
[[nodiscard]] std::string_view name(BuiltinContracts::IndexKind kind) noexcept;

namespace detail {
// The contract table's data: the built-in types in the order of their runtime shapes.
[[nodiscard]] std::vector<BuiltinContracts::TypeDefinition> builtinTypeDefinitions();
}  // namespace detail

}  // namespace vesk::abi
