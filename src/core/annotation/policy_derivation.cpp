/*
 * Derives an annotation's policy by a breadth-first walk over interfaces. The declaration's
 * conformances seed a queue, each interface taken from it adds its own parents, and the nominal
 * keys collected on the way go to `fromMarkerInterfaces`, which decides the policy.
 */
#include "core/annotation/policy_derivation.hpp"

#include <unordered_set>
#include <vector>

#include "base/failure.hpp"
#include "core/core_types.hpp"

namespace vesk::core {
namespace {

// Queues the definition that an interface type names once made absolute.
void appendInterface(const CoreTypePtr& type, const DefinitionId& owner, const CoreProgram& program,
                     std::vector<DefinitionId>& queue) {
    // `owner` is the definition in which the type is written, so relative links are resolved
    // against it. The cast to `External` below relies on this step.
    const CoreTypePtr absolute = CoreTypes::absolute(type, owner, program);
    if (!absolute->is<CoreType::Declared>()) {
        return;
    }
    const CoreTypeConstructor& constructor = *absolute->as<CoreType::Declared>().constructor();
    if (constructor.kind() != CoreTypeConstructor::Kind::User) {
        return;
    }
    const CoreDefinitionLink& link = *static_cast<const CoreTypeConstructor::User&>(constructor).definition();
    queue.push_back(static_cast<const DefinitionReference::External&>(link).definition());
}

}  // namespace

CoreAnnotationPolicy deriveAnnotationPolicy(const CoreProgram& program, const DefinitionId& annotation) {
    const CoreDefinitionPtr declaration = program.definition(annotation);
    if (!declaration || declaration->kind() != CoreDefinition::Kind::Aggregate) {
        throw base::ArgumentError("annotation declaration must be an aggregate of the program: " +
                                  annotation.toString());
    }
    std::vector<DefinitionId> queue;
    // Conformances are written in the annotation, so they resolve against its id; parents found
    // later resolve against the interface that lists them.
    for (const CoreConformance& conformance : declaration->as<CoreDefinition::Aggregate>().conformances()) {
        appendInterface(conformance.interfaceType(), annotation, program, queue);
    }
    std::vector<CoreNominalTypeKey> reached;
    std::unordered_set<DefinitionId> visited;
    for (std::size_t next = 0; next < queue.size(); ++next) {
        // Copied rather than referenced, because `appendInterface` pushes to the queue and may
        // move its elements.
        const DefinitionId id = queue[next];
        const CoreDefinitionPtr definition = program.definition(id);
        // The insertion comes first, so an id is expanded at most once. An interface reached along
        // two paths gives one key, and a cycle of parents ends.
        if (!visited.insert(id).second || !definition || definition->kind() != CoreDefinition::Kind::Interface) {
            continue;
        }
        const auto& interface = definition->as<CoreDefinition::Interface>();
        reached.push_back(interface.nominalType());
        for (const CoreTypePtr& parent : interface.directParents()) {
            appendInterface(parent, id, program, queue);
        }
    }
    return CoreAnnotationPolicy::fromMarkerInterfaces(reached);
}

}  // namespace vesk::core
