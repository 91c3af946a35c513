/*
 * Turns a lowered program, whose definitions link to each other by provisional ids, into an
 * artifact whose links use ids derived from content. Definitions are put in a fixed order and
 * split into strongly connected components, and each component becomes a group whose id the groups
 * formed after it can link to. Occurrences, annotation records and runtime ids are then built on
 * those ids. A definition's position in the sorted order is the common index: order_ and
 * positions_ are filled first, contentIds_ next, and the remaining steps only read them.
 */
#include "compiler/assemble/assembler.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "base/failure.hpp"
#include "compiler/assemble/group_formation.hpp"
#include "core/artifact/artifact_writer.hpp"
#include "core/encoding/canonical_writer.hpp"
#include "core/encoding/content_hasher.hpp"
#include "core/encoding/identity_version.hpp"
#include "core/rewrite/core_rewriter.hpp"
#include "core/schema/runtime_schema.hpp"
#include "core/store/program.hpp"

namespace vesk::compiler::assemble {
namespace {

using core::CoreDefinitionLinkPtr;
using core::DefinitionId;
using core::DefinitionOccurrenceId;
using core::DefinitionReference;

// The provisional id an external link names, if it names one.
std::optional<DefinitionId> provisionalTarget(const CoreDefinitionLinkPtr& link) {
    // The kind has to be tested before the static_cast, which checks nothing itself. A null link,
    // a link of another kind and an external link with a non-provisional id all give nullopt, and
    // the callers then keep the link as it is.
    if (link && link->kind() == core::CoreDefinitionLink::Kind::External) {
        const DefinitionId& id = static_cast<const DefinitionReference::External&>(*link).definition();
        if (lower::isProvisional(id)) {
            return id;
        }
    }
    return std::nullopt;
}

// Borrows the lowered program, which must outlive it, and serves one assemble() call: positions_
// is filled without being cleared, so a second run over a non-empty program would report a
// definition as given twice.
class Assembler {
public:
    explicit Assembler(const lower::LoweredProgram& program) : lowered_(program) {}

    // The steps form a chain: successors() needs positions_, formGroups() needs the components and
    // fills contentIds_, and assignOccurrences(), runtimeIds() and applications() read
    // contentIds_.
    AssembledProgram assemble() {
        orderDefinitions();
        const auto components = stronglyConnectedComponents(successors());
        std::vector<core::CoreDefinitionGroupPtr> groups = formGroups(components);
        core::CoreProgram program(std::move(groups));
        const auto occurrences = assignOccurrences();
        auto authoringMap = core::CoreAuthoringMap(occurrenceRecords(occurrences), annotationSites(occurrences));
        const auto store = std::make_shared<const core::CoreArtifact>(std::move(program), std::move(authoringMap));
        core::CoreRuntimeIdentity identity = core::CoreRuntimeIdentity::derive(store, runtimeIds());
        // The schema itself is dropped, so the call matters only for its effects, such as an
        // exception, which would end assembly before a result exists.
        static_cast<void>(core::CoreRuntimeSchema::derive(identity));
        std::vector<core::CoreAnnotationApplication> annotations = applications(occurrences);
        // The local program was moved into the store above, so it has to be read back through the
        // store.
        auto intrinsics = core::usedIntrinsics(store->program());
        auto [sources, coordinates] = sortedSources();
        AssembledProgram result{{std::move(sources), std::move(coordinates), std::move(intrinsics),
                                 std::move(identity), std::move(annotations)},
                                {}};
        for (std::size_t position = 0; position < order_.size(); ++position) {
            result.occurrences.emplace(definition(position).provisional, occurrences[position]);
        }
        return result;
    }

private:
    // Takes a position in the sorted order, not an index into lowered_.definitions. With order_ =
    // {2, 0, 1}, definition(0) is the lowered definition at index 2.
    [[nodiscard]] const lower::LoweredDefinition& definition(std::size_t position) const {
        return lowered_.definitions[order_[position]];
    }

    // The module texts by coordinate, whatever order the files were found in.
    [[nodiscard]] std::pair<std::vector<std::shared_ptr<const source::SourceFile>>,
                            std::vector<coordinates::ModuleSourceCoordinate>>
    sortedSources() const {
        // One permutation indexes both vectors below, so unequal lengths would read past the end
        // of the shorter one.
        if (lowered_.sources.size() != lowered_.coordinates.size()) {
            throw base::ArgumentError("lowered program needs one coordinate per source file");
        }
        // Sorts indices instead of the vectors themselves, so each file stays paired with its
        // coordinate. Coordinates {b, a} give the order {1, 0}, which is then applied to both.
        std::vector<std::size_t> order(lowered_.sources.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            return lowered_.coordinates[left] < lowered_.coordinates[right];
        });
        std::pair<std::vector<std::shared_ptr<const source::SourceFile>>, std::vector<coordinates::ModuleSourceCoordinate>>
            sorted;
        for (const std::size_t index : order) {
            sorted.first.push_back(lowered_.sources[index]);
            sorted.second.push_back(lowered_.coordinates[index]);
        }
        return sorted;
    }

    // Positions by authored key, then definition name, then lowering order.
    void orderDefinitions() {
        const auto& definitions = lowered_.definitions;
        order_.resize(definitions.size());
        std::iota(order_.begin(), order_.end(), std::size_t{0});
        // Stability is what keeps definitions with equal key and name in lowering order. One
        // without an authored key compares as the empty string and so comes before every non-empty
        // key.
        std::stable_sort(order_.begin(), order_.end(), [&](std::size_t left, std::size_t right) {
            const auto& a = definitions[left].origin;
            const auto& b = definitions[right].origin;
            const std::string_view keyA = a.declarationIdentity() ? std::string_view(*a.declarationIdentity()) : "";
            const std::string_view keyB = b.declarationIdentity() ? std::string_view(*b.declarationIdentity()) : "";
            if (keyA != keyB) {
                return keyA < keyB;
            }
            return a.definitionName() < b.definitionName();
        });
        // Builds the inverse of order_. A provisional id must be unique, since a link to a
        // repeated one could mean either definition.
        for (std::size_t position = 0; position < order_.size(); ++position) {
            if (!positions_.emplace(definition(position).provisional, position).second) {
                throw base::ArgumentError("lowered definition " + definition(position).provisional.toString() +
                                          " is given twice");
            }
        }
    }

    // The `from` position plays no part in the lookup; it only names the linking definition in the
    // error.
    [[nodiscard]] std::size_t positionOf(const DefinitionId& provisional, std::size_t from) const {
        const auto found = positions_.find(provisional);
        if (found == positions_.end()) {
            throw base::ArgumentError("definition " + definition(from).origin.definitionName() + " links to " +
                                      provisional.toString() + ", which the program does not define");
        }
        return found->second;
    }

    // Finds the links by running the rewriter with a callback that returns each link unchanged,
    // then discards the rewritten definition. A definition that links to itself keeps its own
    // position among its targets.
    [[nodiscard]] std::vector<std::vector<std::size_t>> successors() const {
        std::vector<std::vector<std::size_t>> successors(order_.size());
        for (std::size_t position = 0; position < order_.size(); ++position) {
            std::vector<std::size_t>& targets = successors[position];
            static_cast<void>(core::CoreRewriter::map(definition(position).definition,
                                                      [&](const CoreDefinitionLinkPtr& link) {
                                                          if (const auto target = provisionalTarget(link)) {
                                                              targets.push_back(positionOf(*target, position));
                                                          }
                                                          return link;
                                                      }));
            // Sorting brings repeated targets together so that unique can drop them: links to 3,
            // 1, 3 become {1, 3}.
            std::sort(targets.begin(), targets.end());
            targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        }
        return successors;
    }

    // Components must arrive with the linked-to ones first, because a link to another component
    // needs that component's content id. If A links to B alone, B is hashed first and A's link
    // becomes external with B's id. If A and B link to each other, they share one group and their
    // links become member indices 1 and 0.
    std::vector<core::CoreDefinitionGroupPtr> formGroups(const std::vector<std::vector<std::size_t>>& components) {
        std::vector<core::CoreDefinitionGroupPtr> groups;
        std::unordered_map<core::DefinitionGroupId, std::size_t> known;
        std::vector<std::optional<std::int32_t>> memberIndex(order_.size());
        contentIds_.assign(order_.size(), std::nullopt);
        for (const std::vector<std::size_t>& component : components) {
            // Every index of the component is set before any member is rewritten, since a member
            // may link to one that comes later in the same component.
            for (std::size_t i = 0; i < component.size(); ++i) {
                memberIndex[component[i]] = static_cast<std::int32_t>(i);
            }
            std::vector<core::CoreDefinitionPtr> members;
            for (const std::size_t position : component) {
                members.push_back(core::CoreRewriter::map(
                    definition(position).definition, [&](const CoreDefinitionLinkPtr& link) -> CoreDefinitionLinkPtr {
                        const auto target = provisionalTarget(link);
                        if (!target) {
                            return link;
                        }
                        const std::size_t targetPosition = positionOf(*target, position);
                        if (const auto& content = contentIds_[targetPosition]) {
                            return DefinitionReference::External::make(*content);
                        }
                        // Not yet hashed: dependency order puts it in this very group.
                        return DefinitionReference::RecursiveMember::make(*memberIndex[targetPosition]);
                    }));
            }
            auto group = core::CoreDefinitionGroup::assemble(std::move(members));
            const core::DefinitionGroupId id = group.id();
            // Components with equal content get equal group ids. Only the first such group is
            // stored, so groups can be shorter than components.
            if (known.emplace(id, groups.size()).second) {
                groups.push_back(std::make_shared<const core::CoreDefinitionGroup>(std::move(group)));
            }
            // Set only once the group has its id, because an entry here makes the rewrite above
            // choose an external link. It also runs for a group that was already known, so equal
            // definitions at different positions share one content id.
            for (const std::size_t position : component) {
                contentIds_[position] = DefinitionId(id, *memberIndex[position]);
            }
        }
        return groups;
    }

    // Dereferences without a check, so it may be called only after formGroups() has gone through
    // every position.
    [[nodiscard]] const DefinitionId& contentId(std::size_t position) const { return *contentIds_[position]; }

    // Occurrences of one definition are numbered in position order.
    [[nodiscard]] std::vector<DefinitionOccurrenceId> assignOccurrences() const {
        std::unordered_map<DefinitionId, std::int32_t> ordinals;
        std::vector<DefinitionOccurrenceId> occurrences;
        occurrences.reserve(order_.size());
        for (std::size_t position = 0; position < order_.size(); ++position) {
            // A content id not seen before starts at ordinal 0. Positions with the ids X, Y, X
            // become the occurrences (X, 0), (Y, 0), (X, 1).
            occurrences.emplace_back(contentId(position), ordinals[contentId(position)]++);
        }
        return occurrences;
    }

    // The occurrences are indexed by position, so the provisional id is resolved to a position
    // first; an unknown id throws there.
    [[nodiscard]] const DefinitionOccurrenceId& occurrenceOf(const std::vector<DefinitionOccurrenceId>& occurrences,
                                                             const DefinitionId& provisional,
                                                             std::size_t from) const {
        return occurrences[positionOf(provisional, from)];
    }

    [[nodiscard]] std::vector<core::CoreDefinitionOccurrencePtr> occurrenceRecords(
        const std::vector<DefinitionOccurrenceId>& occurrences) const {
        std::vector<core::CoreDefinitionOccurrencePtr> records;
        records.reserve(occurrences.size());
        for (std::size_t position = 0; position < order_.size(); ++position) {
            const lower::LoweredDefinition& lowered = definition(position);
            std::map<std::int32_t, DefinitionOccurrenceId> references;
            // Equal definitions share a content id, so each node's reference is recorded as an
            // occurrence, which still tells them apart.
            for (const auto& [node, target] : lowered.references) {
                references.emplace(node, occurrenceOf(occurrences, target, position));
            }
            records.push_back(std::make_shared<const core::CoreDefinitionOccurrence>(
                occurrences[position], std::vector<DefinitionId>{contentId(position)}, lowered.role, lowered.origin,
                std::move(references)));
        }
        return records;
    }

    // Used by both annotationSites() and applications(), so the two list annotations in the same
    // order by id, whatever order lowering produced.
    [[nodiscard]] std::vector<std::size_t> annotationOrder() const {
        std::vector<std::size_t> order(lowered_.annotations.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            return lowered_.annotations[left].id < lowered_.annotations[right].id;
        });
        return order;
    }

    // Each application refers to the annotation it applies; each value that
    // names a declaration to that declaration's occurrence.
    [[nodiscard]] std::vector<std::pair<core::CoreAnnotationReferenceSite, DefinitionOccurrenceId>> annotationSites(
        const std::vector<DefinitionOccurrenceId>& occurrences) const {
        std::vector<std::pair<core::CoreAnnotationReferenceSite, DefinitionOccurrenceId>> sites;
        for (const std::size_t index : annotationOrder()) {
            const lower::LoweredAnnotation& annotation = lowered_.annotations[index];
            // Position of the annotated definition, passed on so that errors about the
            // annotation's own links name that definition.
            const std::size_t from = positionOf(annotation.target, 0);
            const auto owner = core::CoreAnnotationReferenceSite::Metadata::make(annotation.id);
            sites.emplace_back(core::CoreAnnotationReferenceSite(owner, {}),
                               occurrenceOf(occurrences, annotation.annotation, from));
            for (const auto& [path, target] : annotation.references) {
                sites.emplace_back(core::CoreAnnotationReferenceSite(owner, path),
                                   occurrenceOf(occurrences, target, from));
            }
        }
        return sites;
    }

    [[nodiscard]] std::vector<core::CoreAnnotationApplication> applications(
        const std::vector<DefinitionOccurrenceId>& occurrences) const {
        std::vector<core::CoreAnnotationApplication> applications;
        for (const std::size_t index : annotationOrder()) {
            const lower::LoweredAnnotation& annotation = lowered_.annotations[index];
            const std::size_t from = positionOf(annotation.target, 0);
            std::vector<core::CoreAnnotationValue> values;
            // Annotation values lie outside the definition groups, so a link to a member of a
            // recursive group also becomes external here; a bare member index would not say which
            // group it belongs to.
            for (const core::CoreAnnotationValue& value : annotation.values) {
                values.push_back(core::CoreRewriter::map(value, [&](const CoreDefinitionLinkPtr& link) {
                    const auto target = provisionalTarget(link);
                    return target ? DefinitionReference::External::make(contentId(positionOf(*target, from))) : link;
                }));
            }
            // The target is given by occurrence, since equal definitions can carry different
            // annotations, while the applied annotation is given by content id; its occurrence is
            // recorded by annotationSites().
            applications.push_back({annotation.id, occurrenceOf(occurrences, annotation.target, from), annotation.path,
                                    annotation.local, contentId(positionOf(annotation.annotation, from)),
                                    std::move(values)});
        }
        return applications;
    }

    // The first occurrence of each type definition names its runtime identity.
    [[nodiscard]] core::CoreRuntimeIdentity::IdTable runtimeIds() const {
        core::CoreRuntimeIdentity::IdTable ids;
        for (std::size_t position = 0; position < order_.size(); ++position) {
            const lower::LoweredDefinition& lowered = definition(position);
            // Positions are sorted by authored key, so among types with equal content the smallest
            // key wins: with keys "a" and "b", the id comes from "a" and the second type is
            // skipped.
            if (!core::CoreRuntimeIdentity::isType(*lowered.definition) || ids.contains(contentId(position))) {
                continue;
            }
            const auto& key = lowered.origin.declarationIdentity();
            if (!key) {
                throw base::ArgumentError("type " + lowered.origin.definitionName() + " has no authored key");
            }
            ids.emplace(contentId(position), typeRuntimeId(*key));
        }
        return ids;
    }

    const lower::LoweredProgram& lowered_;
    std::vector<std::size_t> order_;  // position -> index in lowered_.definitions
    std::unordered_map<DefinitionId, std::size_t> positions_;
    // Indexed by position. An empty entry means the definition's group is not formed yet, which is
    // how formGroups() recognises a link inside the current component.
    std::vector<std::optional<DefinitionId>> contentIds_;
};

}  // namespace

AssembledProgram assembleProgram(const lower::LoweredProgram& program) { return Assembler(program).assemble(); }

// Keeps only the artifact's bytes. A caller that also needs the map from provisional ids to
// occurrences has to use assembleProgram().
std::vector<std::uint8_t> buildArtifact(const lower::LoweredProgram& program) {
    return core::writeProgramArtifact(assembleProgram(program).artifact);
}

// Hashes the authored key under its own domain and the current identity version. The type's
// content does not enter, so changing a type's definition keeps its runtime id, while changing its
// key gives a new one. The member index is fixed at 0.
core::DefinitionId typeRuntimeId(std::string_view authoredKey) {
    core::CanonicalWriter writer;
    writer.writeString(authoredKey);
    const auto content = writer.takeBytes();
    return {core::DefinitionGroupId(
                core::ContentHasher::hash(typeDomain, core::CoreIdentityVersion::current(), content)),
            0};
}

}  // namespace vesk::compiler::assemble
