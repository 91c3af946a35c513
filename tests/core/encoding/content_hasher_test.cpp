/*
 * Pins content digests to fixed SHA-256 values, together with the version numbers that feed them.
 * A digest covers the domain text, a header holding schema version, semantics version and content
 * length, and then the content.
 */
#include "core/encoding/content_hasher.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "core/encoding/canonical_writer.hpp"

namespace vesk::core {
namespace {

using namespace std::string_view_literals;

// The sv suffix keeps the trailing NUL, giving 23 characters; building the view from a plain const
// char* would stop before it and change the digests.
constexpr auto memberDomain = "vesk:runtime:member:v1\0"sv;

// Digests computed with coreutils, e.g.
//   printf 'vesk:runtime:member:v1\0\0\0\0\x16\0\0\0\x0f\0\0\0\0' | sha256sum
TEST(ContentHasher, EmptyContentHashesDomainAndHeader) {
    // The hashed input is 35 bytes: 23 of domain, then three four-byte numbers, 22, 15 and 0.
    EXPECT_EQ(ContentHasher::hash(memberDomain, CoreIdentityVersion::current(), {}).toString(),
              "d22cf3837227b76dd3f851c34ee204cb75e8178886a4a12c47550b91ff0b34c7");
}

TEST(ContentHasher, EmptyDomainHashesHeaderAndContentOnly) {
    EXPECT_EQ(ContentHasher::hash("", CoreIdentityVersion::current(), {}).toString(),
              "274d4ed54e87e4aea77ff45a1dbb846a6d7c2a849d201e755e37c42c0aa05eab");
}

TEST(ContentHasher, HeaderCarriesContentLengthAndVersions) {
    // The content is the encoded string, marker and length included, so the header's length is 10,
    // not 5.
    const std::vector<std::uint8_t> content = CanonicalWriter().writeString("close").takeBytes();
    EXPECT_EQ(ContentHasher::hash(memberDomain, CoreIdentityVersion::current(), content).toString(),
              "d24df3133db2fd496278ec525fc146a4d8e6e44cc23b20f91829047faf72ffd7");
    EXPECT_EQ(ContentHasher::hash(memberDomain, {CoreSchemaVersion::V1, LanguageSemanticsVersion::V2}, {}).toString(),
              "00317eb84f692bb2020770764fb3d278e1abdfe3e2f4b0e244d2e6bfa3aabe37");
}

TEST(ContentHasher, RefusesNonAsciiDomain) {
    try {
        (void)ContentHasher::hash("vesk:caf\xC3\xA9", CoreIdentityVersion::current(), {});
        // Returns from the test when nothing was thrown.
        FAIL();
    } catch (const base::ArgumentError& failure) {
        EXPECT_EQ(failure.message(), "content hash domain must be ASCII");
    }
}

TEST(CoreIdentityVersion, NumbersNamesAndText) {
    const CoreIdentityVersion current = CoreIdentityVersion::current();
    // Raising either current version also changes the digests above that use current(); the V1 and
    // V2 digest stays the same.
    EXPECT_EQ(number(current.schema()), 22);
    EXPECT_EQ(number(current.semantics()), 15);
    EXPECT_EQ(number(CoreSchemaVersion::V1), 1);
    EXPECT_EQ(name(LanguageSemanticsVersion::V9), "V9");
    EXPECT_EQ(current.toString(), "CoreIdentityVersion[schema=V22, semantics=V15]");
    EXPECT_EQ(current, CoreIdentityVersion(CoreSchemaVersion::V22, LanguageSemanticsVersion::V15));
    EXPECT_NE(current, CoreIdentityVersion(CoreSchemaVersion::V21, LanguageSemanticsVersion::V15));
}

}  // namespace
}  // namespace vesk::core
