/*
 * Creates definition groups either from ready bytes, whose header is checked against the member
 * count, or from definitions alone, whose bytes and id are derived here.
 */
#include "core/store/definition_group.hpp"

#include <algorithm>
#include <string>

#include "base/failure.hpp"
#include "core/encoding/canonical_writer.hpp"
#include "core/encoding/content_hasher.hpp"
#include "core/encoding/core_codec.hpp"

namespace vesk::core {
namespace {

// The size test has to come first, because std::equal would read past the end of bytes shorter
// than the header.
bool startsWithHeader(std::span<const std::uint8_t> bytes, std::size_t memberCount) {
    CanonicalWriter header;
    header.writeTag("core-group").writeCount(memberCount);
    const std::vector<std::uint8_t> expected = header.takeBytes();
    return bytes.size() >= expected.size() && std::equal(expected.begin(), expected.end(), bytes.begin());
}

}  // namespace

CoreDefinitionGroup::CoreDefinitionGroup(const DefinitionGroupId& id, std::vector<CoreDefinitionPtr> definitions,
                                         std::vector<std::uint8_t> canonicalBytes)
    : id_(id), definitions_(std::move(definitions)), canonicalBytes_(std::move(canonicalBytes)) {
    // Absent members are reported before the bytes are looked at. Matching the id to the bytes is
    // up to the caller.
    base::requireElementsPresent(definitions_);
    if (!startsWithHeader(canonicalBytes_, definitions_.size())) {
        throw base::ArgumentError(
            std::string("definition group bytes must begin with the core-group tag and the member count"));
    }
}

CoreDefinitionGroup CoreDefinitionGroup::assemble(std::vector<CoreDefinitionPtr> definitions) {
    base::requireElementsPresent(definitions);
    // The id is a hash of the bytes, so encoding comes first. Both vectors are moved only after
    // their last read.
    std::vector<std::uint8_t> bytes = CoreCodec::encodeGroup(definitions, CoreCodec::unchangedLinks());
    const DefinitionGroupId id(ContentHasher::hash(groupDomain, CoreIdentityVersion::current(), bytes));
    return {id, std::move(definitions), std::move(bytes)};
}

bool CoreDefinitionGroup::operator==(const CoreDefinitionGroup& other) const noexcept {
    return id_ == other.id_ && canonicalBytes_ == other.canonicalBytes_;
}

}  // namespace vesk::core
