/*
 * Implements comparison, hashing, printing and resolution for definition links by switching on the
 * stored kind and casting down to the matching class, with no virtual calls. Each concrete
 * constructor passes its own kind to the base, and that pairing is what makes every static_cast
 * here valid. A new kind therefore needs a case in each switch. Resolution turns a reference found
 * inside one definition into an absolute id, while the make functions create the shared, immutable
 * link objects.
 */
#include "core/definition_link.hpp"

#include <utility>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::core {

using External = DefinitionReference::External;
using RecursiveMember = DefinitionReference::RecursiveMember;

// The text doubles as the record name that toString prints, so changing it changes the printed
// form. The pending kind prints its class name, not its enumerator.
std::string_view name(CoreDefinitionLink::Kind kind) noexcept {
    switch (kind) {
        case CoreDefinitionLink::Kind::External:
            return "External";
        case CoreDefinitionLink::Kind::RecursiveMember:
            return "RecursiveMember";
        case CoreDefinitionLink::Kind::Pending:
            return "PendingDefinitionReference";
    }
    return {};
}

bool CoreDefinitionLink::operator==(const CoreDefinitionLink& other) const noexcept {
    if (this == &other) {
        return true;
    }
    // Must come before the switch: the cast of other relies on both links having the same kind.
    if (kind_ != other.kind_) {
        return false;
    }
    switch (kind_) {
        case Kind::External:
            return static_cast<const External&>(*this).definition() ==
                   static_cast<const External&>(other).definition();
        case Kind::RecursiveMember:
            return static_cast<const RecursiveMember&>(*this).memberIndex() ==
                   static_cast<const RecursiveMember&>(other).memberIndex();
        case Kind::Pending:
            return static_cast<const PendingDefinitionReference&>(*this).symbol() ==
                   static_cast<const PendingDefinitionReference&>(other).symbol();
    }
    return false;
}

// The kind is not mixed in, so a RecursiveMember with index 3 hashes to 3 and may collide with a
// link of another kind. Equality still tells them apart.
std::int32_t CoreDefinitionLink::hashCode() const noexcept {
    switch (kind_) {
        case Kind::External:
            return static_cast<const External&>(*this).definition().hashCode();
        case Kind::RecursiveMember:
            return static_cast<const RecursiveMember&>(*this).memberIndex();
        case Kind::Pending:
            return base::stringHash(static_cast<const PendingDefinitionReference&>(*this).symbol());
    }
    return 0;
}

std::string CoreDefinitionLink::toString() const {
    base::RecordText text(name(kind_));
    switch (kind_) {
        case Kind::External:
            text.field("definition", static_cast<const External&>(*this).definition());
            break;
        case Kind::RecursiveMember:
            text.field("memberIndex", static_cast<const RecursiveMember&>(*this).memberIndex());
            break;
        case Kind::Pending:
            text.field("symbol", static_cast<const PendingDefinitionReference&>(*this).symbol());
            break;
    }
    return text.str();
}

DefinitionId DefinitionReference::resolve(const DefinitionId& owner,
                                          const std::function<bool(const DefinitionId&)>& isMember) const {
    if (kind() == Kind::External) {
        return static_cast<const External&>(*this).definition();
    }
    // Keeps the owner's group and swaps the index: owner G:0 with member index 2 gives G:2. A
    // negative index already fails in this constructor, before isMember is asked.
    const DefinitionId member(owner.group(), static_cast<const RecursiveMember&>(*this).memberIndex());
    if (!base::requirePresent(isMember, "isMember")(member)) {
        throw base::ArgumentError(std::string("recursive definition reference is outside its group"));
    }
    return member;
}

// Token is private to the class, so outside code cannot name it, yet the constructor stays public
// as make_shared needs.
std::shared_ptr<const External> External::make(const DefinitionId& definition) {
    return std::make_shared<const External>(Token{}, definition);
}

std::shared_ptr<const RecursiveMember> RecursiveMember::make(std::int32_t memberIndex) {
    return std::make_shared<const RecursiveMember>(Token{}, memberIndex);
}

std::shared_ptr<const PendingDefinitionReference> PendingDefinitionReference::make(std::string symbol) {
    return std::make_shared<const PendingDefinitionReference>(Token{}, std::move(symbol));
}

}  // namespace vesk::core
