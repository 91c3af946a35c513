#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/failure.hpp"
#include "base/family.hpp"
#include "core/builtin_type_id.hpp"
#include "core/component.hpp"
#include "core/core_enums.hpp"
#include "core/definition_link.hpp"

namespace vesk::core {

class CoreType;
class CoreTypeConstructor;
// Types are immutable and shared; every factory returns a shared pointer and
// the operations below return the very same pointer where nothing changes.
using CoreTypePtr = std::shared_ptr<const CoreType>;
using CoreTypeConstructorPtr = std::shared_ptr<const CoreTypeConstructor>;

// The head of a declared type: a built-in type or a linked user definition.
class CoreTypeConstructor {
public:
#define VESK_CORE_TYPE_CONSTRUCTOR_KINDS(X) X(Builtin) X(User)
    enum class Kind { VESK_CORE_TYPE_CONSTRUCTOR_KINDS(VESK_CONSTANT) };
    class Builtin;
    class User;

    CoreTypeConstructor(const CoreTypeConstructor&) = delete;
    CoreTypeConstructor& operator=(const CoreTypeConstructor&) = delete;

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] bool operator==(const CoreTypeConstructor& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    [[nodiscard]] std::string toString() const;

protected:
    struct Token {
        explicit Token() = default;
    };
    CoreTypeConstructor(Kind kind, std::int32_t hash) noexcept : kind_(kind), hash_(hash) {}
    ~CoreTypeConstructor() = default;

private:
    Kind kind_;
    std::int32_t hash_;
};

// Prints "Builtin[id=BuiltinTypeId[value=...]]".
class CoreTypeConstructor::Builtin final : public CoreTypeConstructor {
public:
    [[nodiscard]] static std::shared_ptr<const Builtin> make(BuiltinTypeId id);
    Builtin(Token, BuiltinTypeId id);

    [[nodiscard]] const BuiltinTypeId& id() const noexcept { return id_; }

private:
    BuiltinTypeId id_;
};

// Prints "User[definition=<link>]".
class CoreTypeConstructor::User final : public CoreTypeConstructor {
public:
    // An absent link fails with the missing-value error "definition".
    [[nodiscard]] static std::shared_ptr<const User> make(CoreDefinitionLinkPtr definition);
    User(Token, CoreDefinitionLinkPtr definition);

    [[nodiscard]] const CoreDefinitionLinkPtr& definition() const noexcept { return definition_; }

private:
    CoreDefinitionLinkPtr definition_;
};

// The closed family of type expressions. Equality is structural; the hash is
// computed once at construction, so both are cheap enough for map keys (see
// CoreTypeHash and CoreTypeEqual).
class CoreType : public std::enable_shared_from_this<CoreType> {
public:
#define VESK_CORE_TYPE_KINDS(X) X(Declared) X(Function) X(Parameter) X(Reference) X(Special)
    enum class Kind { VESK_CORE_TYPE_KINDS(VESK_CONSTANT) };
    // NULL_ is printed "NULL" (the plain name is a macro in C).
#define VESK_CORE_SPECIAL_KINDS(X) X(VOID, "VOID") X(NULL_, "NULL") X(DYNAMIC, "DYNAMIC") X(EXISTENTIAL, "EXISTENTIAL")
    enum class SpecialKind { VESK_CORE_SPECIAL_KINDS(VESK_TEXT_CONSTANT) };

    class Declared;
    class Function;
    class Parameter;
    class Reference;
    class Special;

    // From a type parameter index to its replacement; an absent answer fails
    // with "type parameter substitution".
    using Substitutions = std::function<CoreTypePtr(std::int32_t)>;

    CoreType(const CoreType&) = delete;
    CoreType& operator=(const CoreType&) = delete;

    VESK_FAMILY_BASE(Kind, kind, "core type")

    // Declared, Function, Parameter: nullability NULLABLE. Reference and
    // Special (NULL included): false.
    [[nodiscard]] bool isNullable() const noexcept;
    // The nullable form; the same pointer when already nullable and for
    // Special; a Reference fails with "reference types cannot be nullable".
    [[nodiscard]] CoreTypePtr asNullable() const;
    // Replaces every Parameter; Declared, Function and Reference are rebuilt,
    // Special comes back as the same pointer.
    [[nodiscard]] CoreTypePtr substitute(const Substitutions& substitutions) const;

    [[nodiscard]] bool operator==(const CoreType& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // Levels of nesting: 1 for a parameter or special type, else one more
    // than the deepest component type. Computed once, when the type is made,
    // so a walk can bound the types it builds without walking them.
    [[nodiscard]] std::size_t depth() const noexcept { return depth_; }
    [[nodiscard]] std::string toString() const;

protected:
    struct Token {
        explicit Token() = default;
    };
    CoreType(Kind kind, std::int32_t hash, std::size_t depth) noexcept
        : kind_(kind), hash_(hash), depth_(static_cast<std::uint32_t>(depth)) {}
    ~CoreType() = default;

private:
    Kind kind_;
    std::int32_t hash_;
    std::uint32_t depth_;
};

[[nodiscard]] std::string_view name(CoreType::Kind kind) noexcept;
[[nodiscard]] std::string_view name(CoreType::SpecialKind kind) noexcept;
[[nodiscard]] std::string_view name(CoreTypeConstructor::Kind kind) noexcept;

class CoreType::Declared final : public CoreType {
public:
    VESK_FAMILY_MEMBER(Kind::Declared)

    // Checks in order: constructor present ("constructor"), every argument
    // present, a concrete category.
    [[nodiscard]] static std::shared_ptr<const Declared> make(CoreTypeConstructorPtr constructor,
                                                              std::vector<CoreTypePtr> arguments,
                                                              CoreValueCategory category,
                                                              CoreNullability nullability);
    Declared(Token, CoreTypeConstructorPtr constructor, std::vector<CoreTypePtr> arguments,
             CoreValueCategory category, CoreNullability nullability, std::int32_t hash);

    [[nodiscard]] const CoreTypeConstructorPtr& constructor() const noexcept { return constructor_; }
    [[nodiscard]] const std::vector<CoreTypePtr>& arguments() const noexcept { return arguments_; }
    [[nodiscard]] CoreValueCategory category() const noexcept { return category_; }
    [[nodiscard]] CoreNullability nullability() const noexcept { return nullability_; }

private:
    CoreTypeConstructorPtr constructor_;
    std::vector<CoreTypePtr> arguments_;
    CoreValueCategory category_;
    CoreNullability nullability_;
};

class CoreType::Function final : public CoreType {
public:
    VESK_FAMILY_MEMBER(Kind::Function)

    [[nodiscard]] static std::shared_ptr<const Function> make(CoreTypePtr returnType,
                                                              std::vector<CoreTypePtr> parameterTypes,
                                                              CoreNullability nullability);
    Function(Token, CoreTypePtr returnType, std::vector<CoreTypePtr> parameterTypes, CoreNullability nullability,
             std::int32_t hash);

    [[nodiscard]] const CoreTypePtr& returnType() const noexcept { return returnType_; }
    [[nodiscard]] const std::vector<CoreTypePtr>& parameterTypes() const noexcept { return parameterTypes_; }
    [[nodiscard]] CoreNullability nullability() const noexcept { return nullability_; }

private:
    CoreTypePtr returnType_;
    std::vector<CoreTypePtr> parameterTypes_;
    CoreNullability nullability_;
};

// The type parameter at `index` of the enclosing declaration.
class CoreType::Parameter final : public CoreType {
public:
    VESK_FAMILY_MEMBER(Kind::Parameter)

    [[nodiscard]] static std::shared_ptr<const Parameter> make(std::int32_t index, CoreNullability nullability);
    Parameter(Token, std::int32_t index, CoreNullability nullability, std::int32_t hash) noexcept;

    [[nodiscard]] std::int32_t index() const noexcept { return index_; }
    [[nodiscard]] CoreNullability nullability() const noexcept { return nullability_; }

private:
    std::int32_t index_;
    CoreNullability nullability_;
};

// The address of a storage location holding a `target`; never nullable,
// never nested.
class CoreType::Reference final : public CoreType {
public:
    VESK_FAMILY_MEMBER(Kind::Reference)

    [[nodiscard]] static std::shared_ptr<const Reference> make(CoreTypePtr target);
    Reference(Token, CoreTypePtr target, std::int32_t hash);

    [[nodiscard]] const CoreTypePtr& target() const noexcept { return target_; }

private:
    CoreTypePtr target_;
};

// The four types without a declaration. make() hands out one shared instance
// per kind.
class CoreType::Special final : public CoreType {
public:
    VESK_FAMILY_MEMBER(Kind::Special)

    [[nodiscard]] static std::shared_ptr<const Special> make(SpecialKind kind);
    Special(Token, SpecialKind kind, std::int32_t hash) noexcept;

    [[nodiscard]] SpecialKind specialKind() const noexcept { return specialKind_; }

private:
    SpecialKind specialKind_;
};

// Hasher and equality for CoreTypePtr keys of unordered containers: by value,
// not by address.
using CoreTypeHash = ByValueHash;
using CoreTypeEqual = ByValueEqual;

}  // namespace vesk::core

template <>
struct std::hash<vesk::core::CoreType> {
    std::size_t operator()(const vesk::core::CoreType& type) const noexcept {
        return static_cast<std::size_t>(static_cast<std::uint32_t>(type.hashCode()));
    }
};
