/*
 * Holds the source position data of a definition and gives it a lookup by node, a sort order,
 * equality, hash and text. The order looks at the root span and the name only, while equality and
 * hash take in all five fields.
 */
#include "core/store/definition_origin.hpp"

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"
#include "core/component.hpp"
#include "core/store/map_text.hpp"

namespace vesk::core {
namespace {

// Only the sign of the comparison counts: -3 gives less, 0 equivalent and 7 greater.
std::weak_ordering fromInt(int comparison) noexcept {
    return comparison < 0 ? std::weak_ordering::less
                          : (comparison > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent);
}

}  // namespace

CoreDefinitionOrigin::CoreDefinitionOrigin(std::string definitionName, source::SourceSpan rootSpan,
                                           std::map<std::int32_t, source::SourceSpan> nodeSpans,
                                           std::optional<std::string> declarationIdentity,
                                           std::map<std::int32_t, std::string> localNames)
    : definitionName_(std::move(definitionName)),
      rootSpan_(std::move(rootSpan)),
      nodeSpans_(std::move(nodeSpans)),
      declarationIdentity_(std::move(declarationIdentity)),
      localNames_(std::move(localNames)) {}

// The result points into nodeSpans_, so it must not be used after this origin is destroyed or
// assigned to.
const source::SourceSpan* CoreDefinitionOrigin::nodeSpan(std::int32_t nodeIndex) const noexcept {
    const auto found = nodeSpans_.find(nodeIndex);
    return found == nodeSpans_.end() ? nullptr : &found->second;
}

// Both root spans need a non-null source, since the document URI is read through it.
std::weak_ordering CoreDefinitionOrigin::compareTo(const CoreDefinitionOrigin& other) const noexcept {
    const source::SourceSpan& mine = rootSpan_;
    const source::SourceSpan& theirs = other.rootSpan_;
    if (const int byUri = base::compareUtf16(mine.source()->documentId().uri(), theirs.source()->documentId().uri());
        byUri != 0) {
        return fromInt(byUri);
    }
    // Reached only within one document: a span starting at 10 sorts before one starting at 25,
    // whatever their lengths.
    if (const auto byStart = mine.startOffset() <=> theirs.startOffset(); byStart != 0) {
        return byStart;
    }
    // With equal starts, a span of length 5 sorts before one of length 8, so a nested declaration
    // precedes the one around it.
    if (const auto byLength = mine.length() <=> theirs.length(); byLength != 0) {
        return byLength;
    }
    return fromInt(base::compareUtf16(definitionName_, other.definitionName_));
}

bool CoreDefinitionOrigin::operator==(const CoreDefinitionOrigin& other) const {
    return definitionName_ == other.definitionName_ && rootSpan_ == other.rootSpan_ && nodeSpans_ == other.nodeSpans_ &&
           declarationIdentity_ == other.declarationIdentity_ && localNames_ == other.localNames_;
}

// The maps enter through mapHash, a sum over their entries, while the fields themselves are
// combined in a fixed order.
std::int32_t CoreDefinitionOrigin::hashCode() const noexcept {
    std::int32_t hash = component::hash(definitionName_);
    hash = base::hashCombine(hash, rootSpan_.hashCode());
    hash = base::hashCombine(hash, detail::mapHash(nodeSpans_));
    hash = base::hashCombine(hash, component::hash(declarationIdentity_));
    return base::hashCombine(hash, detail::mapHash(localNames_));
}

std::string CoreDefinitionOrigin::toString() const {
    return base::RecordText("CoreDefinitionOrigin")
        .field("definitionName", definitionName_)
        .field("rootSpan", rootSpan_)
        .field("nodeSpans", detail::mapText(nodeSpans_))
        .field("declarationIdentity", declarationIdentity_)
        .field("localNames", detail::mapText(localNames_))
        .str();
}

}  // namespace vesk::core
