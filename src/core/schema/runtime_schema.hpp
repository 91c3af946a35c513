#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/named_constants.hpp"
#include "core/core_enums.hpp"
#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "core/record.hpp"
#include "core/type_parameter.hpp"

namespace vesk::core {

class CoreRuntimeIdentity;

#define VESK_CORE_RUNTIME_TYPE_KINDS(X) X(CLASS) X(VALUE) X(ANNOTATION) X(INTERFACE) X(ENUM)

// The retained-state schema of a program: for every type definition, keyed by
// its runtime identity, the part of the declaration that retained values
// depend on (never bodies, constructors, dispatch tables, annotations or
// positions). Immutable; built once per program. Every type inside a contract
// is in runtime form: each link a DefinitionReference::External naming a
// runtime identity.
class CoreRuntimeSchema {
public:
    enum class TypeKind { VESK_CORE_RUNTIME_TYPE_KINDS(VESK_CONSTANT) };

#define VESK_CORE_FIELD_CONTRACT(X)                      \
    X(CoreVisibility, visibility, check::Unchecked)      \
    X(CoreTypePtr, type, check::Required)
    VESK_CORE_VALUE_RECORD(FieldContract, VESK_CORE_FIELD_CONTRACT);
#undef VESK_CORE_FIELD_CONTRACT

    // An interface method: its own type parameters, parameter types and
    // return type; the receiver is not part of it.
#define VESK_CORE_METHOD_CONTRACT(X)                                   \
    X(std::string, name, check::Unchecked)                             \
    X(std::vector<CoreTypeParameter>, parameters, check::Unchecked)    \
    X(std::vector<CoreTypePtr>, arguments, check::Elements)            \
    X(CoreTypePtr, result, check::Required)
    VESK_CORE_VALUE_RECORD(MethodContract, VESK_CORE_METHOD_CONTRACT);
#undef VESK_CORE_METHOD_CONTRACT

    // One payload field of an enum variant.
#define VESK_CORE_SCHEMA_PARAMETER(X)                    \
    X(std::string, name, check::Unchecked)               \
    X(CoreTypePtr, type, check::Required)
    VESK_CORE_VALUE_RECORD(Parameter, VESK_CORE_SCHEMA_PARAMETER);
#undef VESK_CORE_SCHEMA_PARAMETER

    class TypeContract;
    class TypeFingerprint;

    using Contracts = std::unordered_map<DefinitionId, TypeContract>;

    explicit CoreRuntimeSchema(Contracts contracts) : contracts_(std::move(contracts)) {}

    // The schema of the identity's program: every aggregate, interface and
    // enum, keyed by its runtime identity, from its runtime form. An interface
    // method that is not a method signature of the program fails with an
    // argument error; so do two fields or two variants of one name.
    [[nodiscard]] static CoreRuntimeSchema derive(const CoreRuntimeIdentity& identity);

    [[nodiscard]] const Contracts& contracts() const noexcept { return contracts_; }

    // The type with the contracts of every type definition reachable from it
    // (through type arguments, bounds, parents, conformances, fields, variant
    // payloads and interface methods), each walked once. An id without a
    // contract contributes nothing. An absent type: missing-value error.
    [[nodiscard]] TypeFingerprint typeFingerprint(const CoreTypePtr& type) const;

    // Whether a retained value of declared type `retained` may stay in a field
    // now declared `candidate` without a converter: equal types; or declared
    // types of one head, category and nullability whose head is a user type or
    // a built-in container whose arguments are migratable pairwise. An absent
    // `retained`: missing-value error; an absent `candidate`: false.
    [[nodiscard]] static bool migratableFieldType(const CoreTypePtr& retained, const CoreTypePtr& candidate);

    // Whether a change of a generic type's parameters forces migration: a
    // different count, or a candidate bound that the retained parameter lacks
    // or differs from. Dropped bounds and default types do not count.
    [[nodiscard]] static bool requiresTypeParameterMigration(const std::vector<CoreTypeParameter>& retained,
                                                             const std::vector<CoreTypeParameter>& candidate);

private:
    Contracts contracts_;
};

VESK_NAME_FUNCTION(CoreRuntimeSchema::TypeKind, VESK_CORE_RUNTIME_TYPE_KINDS)
#undef VESK_CORE_RUNTIME_TYPE_KINDS

// What retained values of one type definition depend on. `fields` and
// `variants` are maps by name; `conformances` and `methods` are sets, kept in
// ascending order of their canonical bytes (so equal sets compare, hash and
// print alike).
class CoreRuntimeSchema::TypeContract {
public:
    using Fields = std::map<std::string, FieldContract>;
    using Variants = std::map<std::string, std::vector<Parameter>>;

    // An absent type, field contract or parameter in any component: missing-
    // value error without message. Repeated set elements are kept once. Types
    // must be in runtime form: a pending link has no canonical bytes and fails
    // with "canonical encoding contains a pending reference".
    TypeContract(TypeKind kind, CoreValueCategory category, std::vector<CoreTypeParameter> parameters,
                 std::vector<CoreTypePtr> parents, Fields fields, Variants variants,
                 std::vector<CoreTypePtr> conformances, std::vector<MethodContract> methods);

    [[nodiscard]] TypeKind kind() const noexcept { return kind_; }
    [[nodiscard]] CoreValueCategory category() const noexcept { return category_; }
    [[nodiscard]] const std::vector<CoreTypeParameter>& parameters() const noexcept { return parameters_; }
    [[nodiscard]] const std::vector<CoreTypePtr>& parents() const noexcept { return parents_; }
    [[nodiscard]] const Fields& fields() const noexcept { return fields_; }
    [[nodiscard]] const Variants& variants() const noexcept { return variants_; }
    [[nodiscard]] const std::vector<CoreTypePtr>& conformances() const noexcept { return conformances_; }
    [[nodiscard]] const std::vector<MethodContract>& methods() const noexcept { return methods_; }

    [[nodiscard]] bool operator==(const TypeContract& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // "TypeContract[kind=CLASS, category=IDENTITY, parameters=[], parents=[],
    // fields={name=FieldContract[...]}, variants={}, conformances=[], methods=[]]".
    [[nodiscard]] std::string toString() const;

private:
    TypeKind kind_;
    CoreValueCategory category_;
    std::vector<CoreTypeParameter> parameters_;
    std::vector<CoreTypePtr> parents_;
    Fields fields_;
    Variants variants_;
    std::vector<CoreTypePtr> conformances_;
    std::vector<MethodContract> methods_;
    std::int32_t hash_;
};

// A type with the contracts of every definition it reaches: two types with
// equal fingerprints have the same shape down to every definition they reach.
class CoreRuntimeSchema::TypeFingerprint {
public:
    using Contracts = std::map<DefinitionId, TypeContract>;

    // An absent type: missing-value error "type".
    TypeFingerprint(CoreTypePtr type, Contracts contracts);

    [[nodiscard]] const CoreTypePtr& type() const noexcept { return type_; }
    [[nodiscard]] const Contracts& contracts() const noexcept { return contracts_; }

    // Equal types and equal contracts (the same ids, equal contracts each).
    [[nodiscard]] bool operator==(const TypeFingerprint& other) const noexcept;
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hash_; }
    // "TypeFingerprint[type=..., contracts={<id>=TypeContract[...], ...}]".
    [[nodiscard]] std::string toString() const;

private:
    CoreTypePtr type_;
    Contracts contracts_;
    std::int32_t hash_;
};

}  // namespace vesk::core
