/*
 * Translates between Vesk types and the references host interop uses for them. The constructor
 * indexes the program's type definitions by nominal reference; classReference goes from type to
 * reference, reflectedType goes back, and referenceType picks a type for a host object from a list
 * of candidate references. Builtins bypass the index and are matched by id against a fixed table.
 * Type arguments are lost in a reference, so types rebuilt from one get wildcards unless an
 * expected type supplies arguments.
 */
#include "truffle/annotations/host_class_mapping.hpp"

#include <array>
#include <string_view>

#include "base/failure.hpp"
#include "core/relations/type_relations.hpp"
#include "truffle/annotations/declared_types.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/program/prepared_program.hpp"

namespace vesk::truffle {
namespace {

using core::CoreDefinition;
using core::CoreType;

// The category is stored beside the id because a reference carries the id alone, and a declared
// type cannot be built without its category.
struct MappedBuiltin {
    std::string_view id;
    core::CoreValueCategory category;
};
// Consulted just on the way back, in reflectedType. classReference accepts any declared builtin,
// so a builtin outside this table gets a reference that reflectedType then refuses.
constexpr std::array mappedBuiltins{
    MappedBuiltin{"std.core.Any", core::CoreValueCategory::POLYMORPHIC},
    MappedBuiltin{"std.core.String", core::CoreValueCategory::VALUE},
    MappedBuiltin{"std.core.Boolean", core::CoreValueCategory::VALUE},
    MappedBuiltin{"std.core.Double", core::CoreValueCategory::VALUE},
    MappedBuiltin{"std.core.Number", core::CoreValueCategory::POLYMORPHIC},
    MappedBuiltin{"std.core.Integer", core::CoreValueCategory::VALUE},
    MappedBuiltin{"std.core.Long", core::CoreValueCategory::VALUE},
    MappedBuiltin{"std.core.Float", core::CoreValueCategory::VALUE},
};

// The nominal key, type parameter count and category of a type definition.
struct TypeFacts {
    // Borrowed from the definition, so the facts must not be used after that definition is gone.
    const core::CoreNominalTypeKey* nominal;
    std::size_t typeParameters;
    core::CoreValueCategory category;
};

// An aggregate brings its own category, while enums are VALUE and interfaces POLYMORPHIC by rule.
// Nothing is returned for definitions that are not types, and the constructor uses that to filter
// the definition table.
std::optional<TypeFacts> factsOf(const CoreDefinition& definition) {
    switch (definition.kind()) {
        case CoreDefinition::Kind::Aggregate: {
            const auto& aggregate = definition.as<CoreDefinition::Aggregate>();
            return TypeFacts{&aggregate.nominalType(), aggregate.typeParameters().size(), aggregate.valueCategory()};
        }
        case CoreDefinition::Kind::Enum: {
            const auto& enumeration = definition.as<CoreDefinition::Enum>();
            return TypeFacts{&enumeration.nominalType(), enumeration.typeParameters().size(),
                             core::CoreValueCategory::VALUE};
        }
        case CoreDefinition::Kind::Interface: {
            const auto& interface = definition.as<CoreDefinition::Interface>();
            return TypeFacts{&interface.nominalType(), interface.typeParameters().size(),
                             core::CoreValueCategory::POLYMORPHIC};
        }
        case CoreDefinition::Kind::MethodSignature:
        case CoreDefinition::Kind::Callable:
        case CoreDefinition::Kind::BuiltinConformance: break;
    }
    return std::nullopt;
}

// Leaving builtinId empty is what makes isBuiltin() answer false for the result.
HostClassReference nominalReference(const core::CoreNominalTypeKey& nominal) {
    return {.builtinId = {}, .module = nominal.module(), .packageName = nominal.packageName(), .name = nominal.name()};
}

// Uses an absolute link, the one kind DeclaredTypes::userDefinition can read back, and makes the
// type non-null.
core::CoreTypePtr declared(const core::DefinitionId& id, std::vector<core::CoreTypePtr> arguments,
                           core::CoreValueCategory category) {
    return CoreType::Declared::make(core::CoreTypeConstructor::User::make(core::DefinitionReference::External::make(id)),
                                    std::move(arguments), category, core::CoreNullability::NON_NULL);
}

// The entries share one EXISTENTIAL type object; a count of 0 gives an empty list, as a type
// without parameters needs.
std::vector<core::CoreTypePtr> wildcards(std::size_t count) {
    return std::vector<core::CoreTypePtr>(count, CoreType::Special::make(CoreType::SpecialKind::EXISTENTIAL));
}

}  // namespace

std::string HostClassReference::toString() const {
    if (isBuiltin()) {
        return "Builtin[typeId=" + builtinId + "]";
    }
    return "Nominal[module=" + module.toString() + ", packageName=" + packageName + ", name=" + name + "]";
}

// Reads the same parts that the defaulted equality compares, so equal references hash alike. A
// field left out here would cost speed, but one that equality ignores would break lookups.
std::size_t HostClassMapping::ReferenceHash::operator()(const HostClassReference& reference) const noexcept {
    const std::hash<std::string> text;
    return ((text(reference.builtinId) * 31 + text(reference.module.name())) * 31 +
            static_cast<std::size_t>(reference.module.version())) * 31 +
           text(reference.packageName) * 7 + text(reference.name);
}

// Needs an attached program, as program() throws otherwise. If two definitions had the same
// nominal reference, emplace would keep the first. The runtime is held by reference and has to
// outlive this mapping.
HostClassMapping::HostClassMapping(const ProgramAnnotationRuntime& annotations) : annotations_(annotations) {
    for (const core::CoreDefinitionRecord& record : annotations.program()->tables()->definitions()) {
        if (const auto facts = factsOf(*record.definition())) {
            classes_.emplace(nominalReference(*facts->nominal), Entry{record.id(), record.definition()});
        }
    }
}

HostClassReference HostClassMapping::classReference(const CoreType& type) const {
    if (type.kind() == CoreType::Kind::Declared) {
        if (std::string id = DeclaredTypes::builtinId(type); !id.empty()) {
            return {.builtinId = std::move(id), .module = {}, .packageName = {}, .name = {}};
        }
        if (const auto id = DeclaredTypes::userDefinition(type)) {
            // A definition the program lacks and one that is not a type end in the same argument
            // error. The local pointer keeps the definition alive while its nominal key is copied
            // into the reference.
            const core::CoreDefinitionPtr definition = annotations_.structure(*id);
            const auto facts = definition ? factsOf(*definition) : std::nullopt;
            if (!facts) {
                throw base::ArgumentError("Vesk declaration is not a type");
            }
            return nominalReference(*facts->nominal);
        }
    }
    throw base::ArgumentError("Vesk type has no Java class mapping: " + type.toString());
}

core::CoreTypePtr HostClassMapping::reflectedType(const HostClassReference& reference) const {
    if (reference.isBuiltin()) {
        for (const MappedBuiltin& builtin : mappedBuiltins) {
            if (builtin.id == reference.builtinId) {
                return CoreType::Declared::make(core::CoreTypeConstructor::Builtin::make(core::BuiltinTypeId(reference.builtinId)),
                                                {}, builtin.category, core::CoreNullability::NON_NULL);
            }
        }
        throw base::ArgumentError("Java class maps to an unavailable Vesk builtin: " + reference.builtinId);
    }
    const auto found = classes_.find(reference);
    if (found == classes_.end()) {
        throw base::ArgumentError("Java class maps to an unavailable Vesk declaration: " + reference.toString());
    }
    // Dereferenced without a test because the constructor stores just those definitions for which
    // factsOf gave a result.
    const TypeFacts facts = *factsOf(*found->second.definition);
    return declared(found->second.id, wildcards(facts.typeParameters), facts.category);
}

core::CoreTypePtr HostClassMapping::referenceType(const core::CoreTypePtr& expected,
                                                  std::span<const HostClassReference> candidates) const {
    if (!expected || expected->kind() != CoreType::Kind::Declared) {
        throw base::ArgumentError("reflected type must be declared");
    }
    const auto& expectedType = expected->as<CoreType::Declared>();
    const std::optional<core::DefinitionId> expectedId = DeclaredTypes::userDefinition(*expected);
    for (const HostClassReference& candidate : candidates) {
        const auto found = classes_.find(candidate);
        if (found == classes_.end() || found->second.definition->kind() == CoreDefinition::Kind::Interface) {
            continue;
        }
        const TypeFacts facts = *factsOf(*found->second.definition);
        // Arguments are carried over by count alone: one expected argument fits a candidate with
        // one parameter, while a candidate with two gets two wildcards. The assignability test
        // below then decides whether the guess holds.
        auto arguments = expectedType.arguments().size() == facts.typeParameters ? expectedType.arguments()
                                                                                  : wildcards(facts.typeParameters);
        core::CoreTypePtr type = declared(found->second.id, std::move(arguments), facts.category);
        if (annotations_.typeRelations().isAssignable(expected, type)) {
            return type;
        }
    }
    // No concrete candidate: a bound interface the host class implements
    // stands for it, the nearest one the expected type accepts. The expected
    // interface keeps its own arguments; a wider expected type (`Any`, a
    // super-interface) leaves the interface's arguments open.
    for (const HostClassReference& candidate : candidates) {
        const auto found = classes_.find(candidate);
        if (found == classes_.end() || found->second.definition->kind() != CoreDefinition::Kind::Interface) {
            continue;
        }
        // The expected interface needs no assignability test. It is rebuilt rather than returned
        // as it is, because the expected type may be nullable and the result must not be.
        if (expectedId && found->second.id == *expectedId) {
            return CoreType::Declared::make(expectedType.constructor(), expectedType.arguments(), expectedType.category(),
                                            core::CoreNullability::NON_NULL);
        }
        const TypeFacts facts = *factsOf(*found->second.definition);
        core::CoreTypePtr type = declared(found->second.id, wildcards(facts.typeParameters), facts.category);
        if (annotations_.typeRelations().isAssignable(expected, type)) {
            return type;
        }
    }
    throw base::ArgumentError("Java reference has no concrete Vesk implementation for " + expected->toString());
}

}  // namespace vesk::truffle
