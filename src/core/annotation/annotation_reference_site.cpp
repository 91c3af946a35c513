/*
 * Implements owner comparison, hashing and text, and the same for whole sites, for keys made of an
 * owner and a path. Owners form a closed family without virtual methods, so each operation
 * switches on the stored kind and casts to the matching subclass. Sites build on this: they
 * combine the owner's result with that of the path.
 */
#include "core/annotation/annotation_reference_site.hpp"

#include <array>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"

namespace vesk::core {

std::string_view name(CoreAnnotationReferenceSite::Owner::Kind kind) noexcept {
    // The names come from the same macro list as the enumerators, so an ordinal indexes its own
    // name.
    constexpr std::array names{VESK_CORE_REFERENCE_SITE_OWNER_KINDS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}

bool CoreAnnotationReferenceSite::Owner::operator==(const Owner& other) const noexcept {
    // Differing kinds must be ruled out first: the switch looks only at this object's kind, yet
    // casts `other` to the same subclass.
    if (kind_ != other.kind_) {
        return false;
    }
    switch (kind_) {
        case Kind::Definition:
            return static_cast<const Definition&>(*this).occurrence() ==
                   static_cast<const Definition&>(other).occurrence();
        case Kind::Metadata:
            return static_cast<const Metadata&>(*this).application() ==
                   static_cast<const Metadata&>(other).application();
    }
    return false;
}

std::int32_t CoreAnnotationReferenceSite::Owner::hashCode() const noexcept {
    switch (kind_) {
        case Kind::Definition: return static_cast<const Definition&>(*this).occurrence().hashCode();
        case Kind::Metadata: return static_cast<const Metadata&>(*this).application().hashCode();
    }
    return 0;
}

std::string CoreAnnotationReferenceSite::Owner::toString() const {
    switch (kind_) {
        case Kind::Definition:
            return base::RecordText("Definition")
                .field("occurrence", static_cast<const Definition&>(*this).occurrence())
                .str();
        case Kind::Metadata:
            return base::RecordText("Metadata")
                .field("application", static_cast<const Metadata&>(*this).application())
                .str();
    }
    return "";
}

CoreAnnotationReferenceSite::CoreAnnotationReferenceSite(OwnerPtr owner, CoreAnnotationPath path)
    : owner_(base::requirePresent(std::move(owner), "owner")), path_(std::move(path)) {}

CoreAnnotationReferenceSite CoreAnnotationReferenceSite::child(CoreAnnotationPath::Kind kind,
                                                               std::int32_t index) const {
    // The child shares the owner object rather than copying it, as owners cannot be copied.
    return {owner_, path_.child(kind, index)};
}

bool CoreAnnotationReferenceSite::operator==(const CoreAnnotationReferenceSite& other) const noexcept {
    // The pointer test is a shortcut for sites that share an owner; separately made owners still
    // match by content.
    return (owner_ == other.owner_ || *owner_ == *other.owner_) && path_ == other.path_;
}

std::int32_t CoreAnnotationReferenceSite::hashCode() const noexcept {
    // Hashes the owner's content, not its address, so that equal sites with distinct owner objects
    // hash alike.
    return base::hashCombine(base::hashCombine(0, owner_->hashCode()), path_.hashCode());
}

std::string CoreAnnotationReferenceSite::toString() const {
    return base::RecordText("CoreAnnotationReferenceSite").field("owner", *owner_).field("path", path_).str();
}

}  // namespace vesk::core
