/*
 * Parses, hashes and prints definition ids, which are a group hash and a member index joined by a
 * colon. In parse, isCanonicalIndex vets the member text before parseIndex converts it, so
 * parseIndex can assume plain digits. The constructor rejects negative indexes for callers that
 * pass a number directly. An occurrence id builds its hash and text from a representative and an
 * ordinal.
 */
#include "core/definition_id.hpp"

#include <exception>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::core {
namespace {

constexpr std::size_t hashDigits = 2 * ContentHash::size;

// "0", or a digit 1-9 followed by ASCII digits only.
bool isCanonicalIndex(std::string_view text) noexcept {
    if (text.empty()) {
        return false;
    }
    if (text == "0") {
        return true;
    }
    // Leading zeros are refused, so each index has a single spelling: "7" passes, "07" does not.
    if (text.front() < '1' || text.front() > '9') {
        return false;
    }
    for (const char digit : text) {
        if (digit < '0' || digit > '9') {
            return false;
        }
    }
    return true;
}

std::int32_t parseIndex(std::string_view digits) {
    std::int64_t value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
        // Testing after each digit keeps the 64-bit value from overflowing, however long the text
        // is. For "2147483648", nine digits give 214748364 and the last makes 2147483648, one
        // above the limit, so it throws.
        if (value > INT32_MAX) {
            const std::string cause = "For input string: \"" + std::string(digits) + "\"";
            throw base::ArgumentError(std::string("definition member index exceeds the supported range"),
                                      std::make_exception_ptr(base::ArgumentError(cause)));
        }
    }
    return static_cast<std::int32_t>(value);
}

}  // namespace

DefinitionId::DefinitionId(const DefinitionGroupId& group, std::int32_t memberIndex)
    : group_(group), memberIndex_(memberIndex) {
    if (memberIndex < 0) {
        throw base::ArgumentError(std::string("definition member index must not be negative"));
    }
}

DefinitionId DefinitionId::parse(std::string_view text) {
    // Positions count UTF-16 code units; the colon itself is ASCII, so the
    // prefix before it must be 64 units long.
    const std::size_t colon = text.find(':');
    // The npos test comes first so that the later uses of colon have a real position. A second
    // colon fails here, not as a bad index.
    if (colon == std::string_view::npos || base::utf16Length(text.substr(0, colon)) != hashDigits ||
        text.find(':', colon + 1) != std::string_view::npos) {
        throw base::ArgumentError(std::string("definition id must contain a group hash and member index"));
    }
    // The member text is checked before the hash, so it is reported first.
    const std::string_view member = text.substr(colon + 1);
    if (!isCanonicalIndex(member)) {
        throw base::ArgumentError(std::string("definition member index must be a canonical non-negative integer"));
    }
    // Parsing the hash in its own statement means a malformed hash is reported ahead of an index
    // that is too large.
    const ContentHash hash = ContentHash::parse(text.substr(0, colon));
    return DefinitionId(DefinitionGroupId(hash), parseIndex(member));
}

std::int32_t DefinitionId::hashCode() const noexcept {
    return base::hashCombine(group_.hashCode(), memberIndex_);
}

std::string DefinitionId::toString() const {
    return group_.toString() + ":" + std::to_string(memberIndex_);
}

std::int32_t DefinitionOccurrenceId::hashCode() const noexcept {
    return base::hashCombine(representative_.hashCode(), ordinal_);
}

std::string DefinitionOccurrenceId::toString() const {
    return base::RecordText("DefinitionOccurrenceId")
        .field("representative", representative_)
        .field("ordinal", ordinal_)
        .str();
}

}  // namespace vesk::core
