/*
 * Translates between the ids that definitions have in the program and the ids used at run time.
 * The constructor validates the type table and inverts it. `derive` fills the other tables in two
 * passes, since computing a member's slot already needs the type ids, keys and names. A slot is a
 * hash of content that `slotContent` picks, for which `definition` first rewrites links through
 * `id`. After construction the tables are only read.
 */
#include "core/identity/runtime_identity.hpp"

#include <unordered_set>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "core/encoding/canonical_writer.hpp"
#include "core/encoding/content_hasher.hpp"
#include "core/encoding/core_codec.hpp"
#include "core/rewrite/core_rewriter.hpp"
#include "core/store/definition_role.hpp"

namespace vesk::core {
namespace {

[[noreturn]] void notFound() { throw base::NotFoundError(std::string("No value present")); }

[[noreturn]] void invalidTable(const std::string& message) { throw base::ArgumentError(message); }

// Selects the roles for which `derive` records a slot. Types are left out because their runtime
// ids are supplied by the caller, and built-in conformances get no entry in the slot table either.
bool isMember(CoreDefinitionRole role) noexcept {
    switch (role) {
        case CoreDefinitionRole::CONSTRUCTOR:
        case CoreDefinitionRole::METHOD:
        case CoreDefinitionRole::METHOD_SIGNATURE:
        case CoreDefinitionRole::FUNCTION:
        case CoreDefinitionRole::EXTENSION:
        case CoreDefinitionRole::LAMBDA:
        case CoreDefinitionRole::DEFAULT_VALUE:
            return true;
        case CoreDefinitionRole::AGGREGATE:
        case CoreDefinitionRole::ENUM:
        case CoreDefinitionRole::INTERFACE:
        case CoreDefinitionRole::BUILTIN_CONFORMANCE:
            return false;
    }
    return false;
}

// Falling back to the argument lets callers pass the target of any link without asking first
// whether it is a type.
DefinitionId lookup(const CoreRuntimeIdentity::IdTable& table, const DefinitionId& definition) {
    const auto found = table.find(definition);
    return found == table.end() ? definition : found->second;
}

// The runtime identities of types: exactly the type definitions of the
// program, each a distinct member 0 outside the program. Returns the inverse.
CoreRuntimeIdentity::IdTable checkedInverse(const CoreProgram& program, const CoreRuntimeIdentity::IdTable& runtimeIds) {
    CoreRuntimeIdentity::IdTable inverse;
    inverse.reserve(runtimeIds.size());
    // Counts the type definitions met in the program, to be compared with the table's size after
    // the loop.
    std::size_t types = 0;
    for (const auto& [groupId, group] : program.groups()) {
        const auto& members = group->definitions();
        for (std::size_t i = 0; i < members.size(); ++i) {
            // A definition's id is its group plus its position in the group, so the loop index
            // must be the position in `definitions()`.
            const DefinitionId id(groupId, static_cast<std::int32_t>(i));
            if (!CoreRuntimeIdentity::isType(*members[i])) {
                if (runtimeIds.contains(id)) {
                    invalidTable("runtime identity given to " + id.toString() + ", which is not a type definition");
                }
                continue;
            }
            ++types;
            const auto found = runtimeIds.find(id);
            if (found == runtimeIds.end()) {
                invalidTable("type definition " + id.toString() + " has no runtime identity");
            }
            const DefinitionId& runtime = found->second;
            // Keeping runtime ids outside the program's groups means that no id can be read both
            // as a source id and as a runtime id, which the fallback in `lookup` relies on.
            if (runtime.memberIndex() != 0 || program.groups().find(runtime.group()) != nullptr) {
                invalidTable("runtime identity " + runtime.toString() +
                             " must be member 0 of a group outside the program");
            }
            // `emplace` refuses a key that is already there, which is how a runtime id given to a
            // second type shows up; the inverse would otherwise lose one of them.
            if (!inverse.emplace(runtime, id).second) {
                invalidTable("runtime identity " + runtime.toString() + " is given to two types");
            }
        }
    }
    // By now each type of the program has an entry, and entries for its other definitions have
    // been rejected. A larger table therefore holds ids from outside the program: with 3 types and
    // 4 entries, one is foreign, and the loop finds it for the message.
    if (types != runtimeIds.size()) {
        for (const auto& [source, runtime] : runtimeIds) {
            if (!program.definition(source)) {
                invalidTable("runtime identity given to " + source.toString() + ", which is not in the program");
            }
        }
    }
    return inverse;
}

void checkDistinctKeys(const CoreRuntimeIdentity::TextTable& authoredKeys) {
    // The set holds views into the strings of `authoredKeys`, which stays unchanged while the set
    // lives, so no key is copied.
    std::unordered_set<std::string_view> keys;
    keys.reserve(authoredKeys.size());
    for (const auto& [occurrence, key] : authoredKeys) {
        if (!keys.insert(key).second) {
            invalidTable("authored key " + key + " is given to two occurrences");
        }
    }
}

}  // namespace

bool CoreRuntimeIdentity::isType(const CoreDefinition& definition) noexcept {
    switch (definition.kind()) {
        case CoreDefinition::Kind::Aggregate:
        case CoreDefinition::Kind::Interface:
        case CoreDefinition::Kind::Enum:
            return true;
        case CoreDefinition::Kind::MethodSignature:
        case CoreDefinition::Kind::Callable:
        case CoreDefinition::Kind::BuiltinConformance:
            return false;
    }
    return false;
}

// `sourceIds_` is computed from `artifact_` and `runtimeIds_`, and members are initialized in the
// order the class declares them. Both must stay declared before `sourceIds_`, or the check would
// read members not yet constructed.
CoreRuntimeIdentity::CoreRuntimeIdentity(std::shared_ptr<const CoreArtifact> artifact, IdTable runtimeIds,
                                         TextTable authoredKeys, TextTable memberNames, IdTable sourceMembers)
    : artifact_(base::requirePresent(std::move(artifact), "artifact")),
      runtimeIds_(std::move(runtimeIds)),
      sourceIds_(checkedInverse(artifact_->program(), runtimeIds_)),
      authoredKeys_(std::move(authoredKeys)),
      memberNames_(std::move(memberNames)),
      sourceMembers_(std::move(sourceMembers)) {
    // Checks the member, not the parameter, which has been moved from by this point.
    checkDistinctKeys(authoredKeys_);
}

CoreRuntimeIdentity CoreRuntimeIdentity::derive(std::shared_ptr<const CoreArtifact> artifact, IdTable runtimeIds) {
    // Must come first, as the loop below dereferences the artifact before any constructor could
    // check it.
    component::checkPresent(artifact, "artifact");
    TextTable authoredKeys;
    TextTable memberNames;
    for (const auto& [id, occurrence] : artifact->authoringMap().occurrences()) {
        const CoreDefinitionOrigin& origin = occurrence->origin();
        // An occurrence without a declaration identity gets no entry here, and `key` then falls
        // back to its "artifact:" form.
        if (origin.declarationIdentity()) {
            authoredKeys.emplace(id, *origin.declarationIdentity());
        }
        memberNames.emplace(id, origin.definitionName());
    }
    // A provisional object that exists so that `slot` can be called. Its member table is empty,
    // which does no harm because `slot` never reads it. The artifact is copied, not moved, since
    // it is still needed below; the type ids and authored keys are validated here, before any slot
    // is computed.
    const CoreRuntimeIdentity tables(artifact, std::move(runtimeIds), std::move(authoredKeys), std::move(memberNames),
                                     {});

    // Slot to representative, and the role that put it there.
    std::unordered_map<DefinitionId, std::pair<DefinitionId, CoreDefinitionRole>> slots;
    for (const auto& [id, occurrence] : artifact->authoringMap().occurrences()) {
        if (!isMember(occurrence->role())) {
            continue;
        }
        const DefinitionId slot = tables.slot(id);
        const std::pair entry(id.representative(), occurrence->role());
        const auto [found, added] = slots.emplace(slot, entry);
        // Several occurrences may have the same representative. They then agree on the slot's
        // target, so this is no conflict, and the role recorded first stays.
        if (added || found->second.first == entry.first) {
            continue;
        }
        // A signature and its default implementation: the implementation wins.
        if (found->second.second == CoreDefinitionRole::METHOD_SIGNATURE &&
            entry.second == CoreDefinitionRole::METHOD) {
            // Reached when the signature came first. If the implementation came first, neither
            // branch applies and its entry stays, so the result does not depend on the map's
            // iteration order.
            found->second = entry;
        } else if (found->second.second != CoreDefinitionRole::METHOD ||
                   entry.second != CoreDefinitionRole::METHOD_SIGNATURE) {
            // Any other pair ends here, including two methods or two signatures with different
            // representatives, because the slot could then lead back to only one of them.
            invalidTable("runtime member slot " + slot.toString() + " is shared by " +
                         found->second.first.toString() + " and " + entry.first.toString());
        }
    }
    IdTable sourceMembers;
    sourceMembers.reserve(slots.size());
    for (const auto& [slot, entry] : slots) {
        sourceMembers.emplace(slot, entry.first);
    }
    // Runs the public constructor again, now with the member table. `tables` is const, so its
    // tables are copied.
    return {std::move(artifact), tables.runtimeIds_, tables.authoredKeys_, tables.memberNames_,
            std::move(sourceMembers)};
}

DefinitionId CoreRuntimeIdentity::id(const DefinitionId& definition) const { return lookup(runtimeIds_, definition); }

DefinitionId CoreRuntimeIdentity::source(const DefinitionId& definition) const {
    return lookup(sourceIds_, definition);
}

DefinitionId CoreRuntimeIdentity::sourceMember(const DefinitionId& definition) const {
    return lookup(sourceMembers_, definition);
}

std::string CoreRuntimeIdentity::key(const DefinitionOccurrenceId& occurrence) const {
    const auto found = authoredKeys_.find(occurrence);
    return found != authoredKeys_.end() ? found->second : "artifact:" + occurrence.toString();
}

// The reference points into this object's table and must not outlive the object.
const std::string& CoreRuntimeIdentity::name(const DefinitionOccurrenceId& occurrence) const {
    const auto found = memberNames_.find(occurrence);
    if (found == memberNames_.end()) {
        throw base::MissingValueError(std::string("runtime member name"));
    }
    return found->second;
}

DefinitionId CoreRuntimeIdentity::slot(const DefinitionOccurrenceId& occurrence) const {
    const DefinitionId& representative = occurrence.representative();
    const CoreDefinitionPtr definition = artifact_->program().definition(representative);
    if (!definition) {
        notFound();
    }
    const std::vector<std::uint8_t> content = slotContent(occurrence, representative, definition);
    const CoreDefinitionOccurrencePtr authored = artifact_->authoringMap().occurrence(occurrence);
    if (!authored) {
        notFound();
    }
    // The domain goes into the hash, so a constructor and another member with identical content
    // bytes still hash different input.
    const std::string_view domain =
        authored->role() == CoreDefinitionRole::CONSTRUCTOR ? constructorDomain : memberDomain;
    return {DefinitionGroupId(ContentHasher::hash(domain, CoreIdentityVersion::current(), content)), 0};
}

// Chooses the bytes that identify a member: an encoded signature for signatures and for callables
// with a receiver type, the text key for everything else. A change to these bytes changes the slot
// ids.
std::vector<std::uint8_t> CoreRuntimeIdentity::slotContent(const DefinitionOccurrenceId& occurrence,
                                                           const DefinitionId& representative,
                                                           const CoreDefinitionPtr& definition) const {
    // The kind is tested first because `as<Callable>` is meant only for callables.
    const auto isMethod = [](const CoreDefinition& value) {
        return value.kind() == CoreDefinition::Kind::Callable && value.as<CoreDefinition::Callable>().receiverType();
    };
    if (definition->kind() == CoreDefinition::Kind::MethodSignature) {
        // `this->` is needed because the parameter `definition` hides the method of the same name.
        return CoreCodec::encodeDefinition(this->definition(representative, definition), CoreCodec::unchangedLinks());
    }
    if (isMethod(*definition)) {
        // Constructors and methods: the signature of the runtime form, under
        // the occurrence's name (a constructor's is its type's name).
        const CoreDefinitionPtr runtimeForm = this->definition(representative, definition);
        const auto& method = runtimeForm->as<CoreDefinition::Callable>();
        // Only the types are taken over, so renaming a parameter leaves the slot as it was.
        std::vector<CoreTypePtr> parameterTypes;
        parameterTypes.reserve(method.parameters().size());
        for (const CoreCallableParameter& parameter : method.parameters()) {
            parameterTypes.push_back(parameter.type());
        }
        // Building the same kind of definition that an interface method has makes a default
        // implementation encode to the same bytes as its signature when name and types agree. That
        // is the shared slot `derive` expects.
        const CoreDefinitionPtr signature = CoreDefinition::MethodSignature::make({.name = name(occurrence),
                                                                                 .receiverType = *method.receiverType(),
                                                                                 .typeParameters = method.typeParameters(),
                                                                                 .parameterTypes = std::move(parameterTypes),
                                                                                 .returnType = method.returnType()});
        return CoreCodec::encodeDefinition(signature, CoreCodec::unchangedLinks());
    }
    CanonicalWriter writer;
    // Here the identity rests on the key alone, so a changed signature matters only as far as the
    // key contains it.
    writer.writeString(key(occurrence));
    return writer.takeBytes();
}

CoreDefinitionPtr CoreRuntimeIdentity::definition(const DefinitionId& owner, const CoreDefinitionPtr& definition) const {
    if (!definition) {
        throw base::MissingValueError();
    }
    CoreDefinitionPtr bodiless = definition;
    if (definition->kind() == CoreDefinition::Kind::Callable) {
        CoreDefinition::Callable::Fields fields = definition->as<CoreDefinition::Callable>().components();
        // The body is emptied before the links are mapped, so links inside it are neither resolved
        // nor able to fail. The edit is made on a local set of fields, from which a new callable
        // is made.
        fields.body = CoreBlock::make({.nodeIndex = 0});
        bodiless = CoreDefinition::Callable::make(std::move(fields));
    }
    const CoreProgram& program = artifact_->program();
    return CoreRewriter::map(bodiless, [&](const CoreDefinitionLinkPtr& link) -> CoreDefinitionLinkPtr {
        if (!base::requirePresent(link, "link")->isReference()) {
            throw base::ArgumentError(std::string("runtime definition contains a pending reference"));
        }
        // The link is resolved against the owner first, because the table behind `id` is keyed by
        // absolute ids. Targets that are not types keep their resolved id.
        return DefinitionReference::External::make(
            id(program.resolve(owner, static_cast<const DefinitionReference&>(*link))));
    });
}

// Unlike `definition`, this has no owner to resolve against, so a link relative to a group cannot
// be accepted; a null link is refused with the same error.
CoreTypePtr CoreRuntimeIdentity::absoluteType(const CoreTypePtr& type) const {
    return CoreTypes::mapLinks(type, [this](const CoreDefinitionLinkPtr& link) -> CoreDefinitionLinkPtr {
        if (!link || link->kind() != CoreDefinitionLink::Kind::External) {
            throw base::ArgumentError(std::string("runtime type requires an absolute reference"));
        }
        return DefinitionReference::External::make(
            id(static_cast<const DefinitionReference::External&>(*link).definition()));
    });
}

}  // namespace vesk::core
