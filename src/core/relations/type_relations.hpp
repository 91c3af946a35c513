#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/core_type.hpp"
#include "core/definition.hpp"
#include "core/definition_id.hpp"
#include "core/definition_link.hpp"
#include "core/store/definition_record.hpp"

namespace vesk::core {

// Assignability and supertype views over the definitions of one program: the
// parents and conformances of aggregates, the parents of interfaces, and the
// built-in conformances that make built-in types implement interfaces declared
// in Vesk modules. Built once; immutable; any thread may ask it.
class CoreTypeRelations final : public DefinitionResolver {
public:
    using Bindings = std::unordered_map<std::int32_t, CoreTypePtr>;

    // The most distinct type instances one supertype walk expands. A program
    // whose supertypes apply a type to ever larger arguments would otherwise
    // make the walk grow without end; reaching the bound is a state error.
    static constexpr std::size_t maxWalkedTypes = 10'000;
    // How many levels of nesting (arguments, function and reference types)
    // a supertype that one walk expands may have beyond the type the walk
    // starts from. Supertypes that nest a type ever deeper reach it long
    // before the instance bound, while their types are still shallow enough
    // to compare, print and destroy without exhausting the stack; reaching it
    // is a state error as well. The start type itself is never refused.
    static constexpr std::size_t maxWalkedTypeDepth = 256;

    // Aggregates and interfaces by id (a later record replaces an earlier one),
    // every record's id, and the built-in conformances in input order.
    explicit CoreTypeRelations(const std::vector<CoreDefinitionRecord>& records);

    // Whether a value of static type `source` may be stored where `target` is
    // expected. Types taken from a definition must be made absolute first.
    [[nodiscard]] bool isAssignable(const CoreTypePtr& target, const CoreTypePtr& source) const;

    // The first instance of `definition` among the supertypes of `type`, in
    // breadth-first order (parents in declaration order, built-in conformances
    // in record order), with its type arguments filled in; empty when `type`
    // does not reach it. A walk beyond maxWalkedTypes instances, or one that
    // meets a type maxWalkedTypeDepth levels deeper than `type`, fails with a
    // state error.
    [[nodiscard]] CoreTypePtr view(const CoreTypePtr& type, const DefinitionId& definition) const;

    // Declared, function and parameter types rebuilt NON_NULL (always a new
    // value); reference and special types unchanged.
    [[nodiscard]] static CoreTypePtr nonNullable(const CoreTypePtr& type);
    // Equality, the existential function type, or equal declared heads whose
    // arguments are equal where `expected` is not existential.
    [[nodiscard]] static bool matches(const CoreTypePtr& expected, const CoreTypePtr& actual);
    // Matches a template over type parameters against `actual`, entering the
    // parameters' bindings as it goes.
    [[nodiscard]] static bool matchTemplate(const CoreTypePtr& templateType, const CoreTypePtr& actual,
                                            Bindings& bindings);

    // A reference's own resolution, with the known ids as the member test.
    [[nodiscard]] DefinitionId resolve(const DefinitionId& owner, const DefinitionReference& reference) const override;

private:
    void appendParents(const DefinitionId& owner, const CoreType::Declared& entry,
                       std::vector<CoreTypePtr>& queue) const;
    void appendBuiltinConformances(const CoreTypePtr& entry, std::vector<CoreTypePtr>& queue) const;

    std::unordered_map<DefinitionId, CoreDefinitionPtr> definitions_;
    std::unordered_set<DefinitionId> knownIds_;
    std::vector<CoreDefinitionRecord> builtinConformances_;
};

}  // namespace vesk::core
