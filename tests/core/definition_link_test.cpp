/*
 * Tests the links by which one definition names another: external links hold a full id, recursive
 * members hold just an index within the owner's group, and pending references hold a symbol.
 * Resolving a reference turns it into an id, with the caller's predicate deciding whether a
 * recursive member exists. Equality, hash codes and text are checked on separately built links.
 */
#include "core/definition_link.hpp"

#include <gtest/gtest.h>

#include <string>

#include "support/failures.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using External = DefinitionReference::External;
using RecursiveMember = DefinitionReference::RecursiveMember;

const std::string hex = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";
const std::string otherHex = "ff0102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(DefinitionReference, ResolvesInsideAndOutsideTheGroup) {
    const DefinitionId owner = DefinitionId::parse(hex + ":0");
    const DefinitionId elsewhere = DefinitionId::parse(otherHex + ":9");
    // The owner's group has members 0 to 2.
    int asked = 0;
    // Counting the questions lets the test tell a link that was checked from one that was passed
    // through.
    const auto isMember = [&](const DefinitionId& id) {
        ++asked;
        return id.group() == owner.group() && id.memberIndex() <= 2;
    };

    EXPECT_EQ(RecursiveMember::make(2)->resolve(owner, isMember), DefinitionId::parse(hex + ":2"));
    EXPECT_EQ(asked, 1);
    // The id hex:3 would lie in the owner's group, but the predicate ends at member 2, so it is
    // refused.
    EXPECT_EQ(outcome([&] { return RecursiveMember::make(3)->resolve(owner, isMember); }),
              "ArgumentError: recursive definition reference is outside its group");
    // An external link is returned as it is, without asking, even when it
    // names no definition.
    asked = 0;
    EXPECT_EQ(External::make(elsewhere)->resolve(owner, isMember), elsewhere);
    EXPECT_EQ(asked, 0);
}

TEST(DefinitionReference, EqualityHashAndText) {
    const DefinitionId id = DefinitionId::parse(hex + ":4");
    const CoreDefinitionLinkPtr external = External::make(id);
    const CoreDefinitionLinkPtr member = RecursiveMember::make(4);
    EXPECT_EQ(*external, *External::make(id));
    // Both links use member index 4, yet links of different kinds are not equal, even where
    // resolving them could give the same id.
    EXPECT_NE(*external, *member);
    EXPECT_EQ(external->hashCode(), id.hashCode());
    EXPECT_EQ(member->hashCode(), 4);
    EXPECT_EQ(external->toString(), "External[definition=" + hex + ":4]");
    EXPECT_EQ(member->toString(), "RecursiveMember[memberIndex=4]");
    const CoreDefinitionLinkPtr pending = PendingDefinitionReference::make("std.core.List");
    EXPECT_FALSE(pending->isReference());
    EXPECT_TRUE(member->isReference());
    EXPECT_EQ(pending->toString(), "PendingDefinitionReference[symbol=std.core.List]");
}

}  // namespace
}  // namespace vesk::core
