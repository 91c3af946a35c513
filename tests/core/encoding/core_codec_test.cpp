/*
 * Pins the canonical bytes of types, definition links, type parameters and nominal keys as
 * CoreCodec writes them. Types and links are built by hand, encoded either into a shared writer or
 * directly into a key, and compared with an ExpectedBytes chain. Links inside types pass through a
 * LinkMapper, which is where a caller can substitute another reference. Ordered parts keep their
 * declared order, while sets are sorted by the encoded bytes of their elements, so the same key
 * functions serve to build the expected order.
 */
#include "core/encoding/core_codec.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "support/failures.hpp"
#include "core/encoding/expected_bytes.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using testing::ExpectedBytes;
using Bytes = std::vector<std::uint8_t>;

// Makes a recognisable hash from one repeated byte. The first byte is set after the fill, since
// the fill would overwrite it; with 0xAA the result is 10 followed by 31 times AA, which
// groupHashHex spells out.
ContentHash groupHash(std::uint8_t fill) {
    ContentHash::Bytes bytes{};
    bytes.fill(fill);
    bytes[0] = 0x10;
    return ContentHash::of(bytes);
}

const char* const groupHashHex =
    "10 AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA AA";

// A declared type of category VALUE; unless told otherwise it has no arguments and is not
// nullable.
CoreTypePtr builtin(const char* name, std::vector<CoreTypePtr> arguments = {},
                    CoreNullability nullability = CoreNullability::NON_NULL) {
    return CoreType::Declared::make(CoreTypeConstructor::Builtin::make(BuiltinTypeId(name)), std::move(arguments),
                                    CoreValueCategory::VALUE, nullability);
}

// A declared type whose constructor is a definition link, which gives the mapper something to act
// on.
CoreTypePtr user(CoreDefinitionLinkPtr link) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(std::move(link)), {},
                                    CoreValueCategory::POLYMORPHIC, CoreNullability::NON_NULL);
}

// Standalone bytes of a type with links left unchanged. The set test also uses them as the
// expected sort keys.
Bytes typeBytes(const CoreTypePtr& type) { return CoreCodec::typeKey(type, CoreCodec::unchangedLinks()); }

TEST(CoreCodec, VoidIsTheTwentySixByteSpecialType) {
    const Bytes bytes = typeBytes(CoreType::Special::make(CoreType::SpecialKind::VOID));
    // Each tag costs a marker byte, a four-byte length and its text: 5 + 12 for "special-type" and
    // 5 + 4 for "VOID" make 26.
    EXPECT_EQ(bytes.size(), 26u);
    EXPECT_EQ(bytes,
              ExpectedBytes().hex("01 00 00 00 0C").ascii("special-type").hex("01 00 00 00 04").ascii("VOID").bytes());
    EXPECT_EQ(typeBytes(CoreType::Special::make(CoreType::SpecialKind::NULL_)),
              ExpectedBytes().tag("special-type").tag("NULL").bytes());
}

TEST(CoreCodec, ExternalLinkToMemberThree) {
    const auto link = DefinitionReference::External::make(DefinitionId(DefinitionGroupId(groupHash(0xAA)), 3));
    // An external link is self-contained: the group hash as 32 raw bytes (hex 20), then the member
    // number.
    EXPECT_EQ(CoreCodec::referenceBytes(link), ExpectedBytes()
                                                   .tag("external-definition")
                                                   .hex("06 00 00 00 20")
                                                   .hex(groupHashHex)
                                                   .hex("03 00 00 00 03")
                                                   .bytes());
    // A recursive link carries only a member number and no hash, so its meaning depends on the
    // group it is written in.
    EXPECT_EQ(CoreCodec::referenceBytes(DefinitionReference::RecursiveMember::make(2)),
              ExpectedBytes().tag("recursive-member").integer(2).bytes());
}

TEST(CoreCodec, LinksFailWhenMissingOrPending) {
    CanonicalWriter writer;
    // This earlier item shows whether a failing call leaves partial output behind, such as a tag
    // written before the link was checked.
    writer.writeBoolean(true);
    // outcome turns the exception into its type and message. For a missing value the message is
    // the name of the absent argument.
    EXPECT_EQ(outcome([&] { CoreCodec::writeReference(writer, nullptr); }), "MissingValueError: reference");
    EXPECT_EQ(outcome([&] { CoreCodec::writeReference(writer, PendingDefinitionReference::make("ui.Item")); }),
              "ArgumentError: canonical encoding contains a pending reference");
    EXPECT_EQ(outcome([&] { CoreCodec::writeType(writer, nullptr, CoreCodec::unchangedLinks()); }),
              "MissingValueError: type");
    EXPECT_EQ(writer.bytes(), ExpectedBytes().boolean(true).bytes());
}

TEST(CoreCodec, DeclaredTypesKeepArgumentOrder) {
    // Only the map itself is nullable; its arguments keep the default, so their nullability must
    // be written separately from the map's.
    const CoreTypePtr map =
        builtin("std.core.Map", {builtin("std.core.String"), builtin("std.core.Integer")}, CoreNullability::NULLABLE);
    const auto declaredString = testing::declaredBuiltin("std.core.String");
    const auto declaredInteger = testing::declaredBuiltin("std.core.Integer");
    // The map's own category and nullability come before the argument count, and the argument
    // encodings follow that count.
    Bytes expected = ExpectedBytes()
                         .tag("declared-type")
                         .tag("builtin-type")
                         .string("std.core.Map")
                         .tag("VALUE")
                         .tag("NULLABLE")
                         .integer(2)
                         .bytes();
    // The arguments are appended as complete type encodings, String first because that is the
    // declared order.
    expected.insert(expected.end(), declaredString.bytes().begin(), declaredString.bytes().end());
    expected.insert(expected.end(), declaredInteger.bytes().begin(), declaredInteger.bytes().end());
    EXPECT_EQ(typeBytes(map), expected);
}

TEST(CoreCodec, FunctionParameterAndReferenceTypes) {
    const CoreTypePtr parameter = CoreType::Parameter::make(1, CoreNullability::NULLABLE);
    EXPECT_EQ(typeBytes(parameter), ExpectedBytes().tag("type-parameter").integer(1).tag("NULLABLE").bytes());

    // The function's nullability precedes its return type, and the parameter count comes after it.
    // The nullable parameter and the non-null function differ on purpose, so neither flag can
    // stand in for the other.
    const CoreTypePtr function = CoreType::Function::make(CoreType::Special::make(CoreType::SpecialKind::VOID),
                                                          {parameter}, CoreNullability::NON_NULL);
    EXPECT_EQ(typeBytes(function), ExpectedBytes()
                                       .tag("function-type")
                                       .tag("NON_NULL")
                                       .tag("special-type")
                                       .tag("VOID")
                                       .integer(1)
                                       .tag("type-parameter")
                                       .integer(1)
                                       .tag("NULLABLE")
                                       .bytes());

    // A reference type adds only its tag. The NON_NULL at the end belongs to the type parameter
    // inside it.
    const CoreTypePtr reference = CoreType::Reference::make(CoreType::Parameter::make(0, CoreNullability::NON_NULL));
    EXPECT_EQ(typeBytes(reference),
              ExpectedBytes().tag("reference-type").tag("type-parameter").integer(0).tag("NON_NULL").bytes());
}

TEST(CoreCodec, UserTypesWriteTheMappedLink) {
    const auto external = DefinitionReference::External::make(DefinitionId(DefinitionGroupId(groupHash(0xAA)), 3));
    std::vector<CoreDefinitionLinkPtr> seen;
    // Records what it receives and answers with the external link, so the test can check both the
    // mapper's input and the use made of its output.
    const CoreCodec::LinkMapper toExternal = [&](const CoreDefinitionLinkPtr& link) {
        seen.push_back(link);
        return CoreDefinitionLinkPtr(external);
    };
    const auto recursive = DefinitionReference::RecursiveMember::make(0);
    EXPECT_EQ(CoreCodec::typeKey(user(recursive), toExternal), ExpectedBytes()
                                                                   .tag("declared-type")
                                                                   .tag("user-type")
                                                                   .tag("external-definition")
                                                                   .hex("06 00 00 00 20")
                                                                   .hex(groupHashHex)
                                                                   .integer(3)
                                                                   .tag("POLYMORPHIC")
                                                                   .tag("NON_NULL")
                                                                   .integer(0)
                                                                   .bytes());
    // One link in the type means one call, and the mapper gets the original recursive link rather
    // than an already mapped one. The comparison dereferences both pointers, so it tests value and
    // not identity.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(*seen[0], *recursive);
    // A null mapper is refused instead of being taken to mean unchanged links.
    EXPECT_EQ(outcome([&] { (void)CoreCodec::typeKey(user(recursive), nullptr); }),
              "MissingValueError: linkMapper");
}

TEST(CoreCodec, TypeParametersWriteOptionalsAsFlags) {
    // Each entry has an index and two optional types. Parameter 1 sets only the first and
    // parameter 2 only the second, so writing the two in the wrong order would change the bytes.
    const std::vector<CoreTypeParameter> parameters{
        CoreTypeParameter(0, std::nullopt, std::nullopt),
        CoreTypeParameter(1, CoreType::Special::make(CoreType::SpecialKind::DYNAMIC), std::nullopt),
        CoreTypeParameter(2, std::nullopt, CoreType::Special::make(CoreType::SpecialKind::NULL_)),
    };
    CanonicalWriter writer;
    CoreCodec::writeTypeParameters(writer, parameters, CoreCodec::unchangedLinks());
    // Parameter 0 shrinks to its index and two false flags. For the others, a type follows its
    // true flag directly, before the next flag.
    EXPECT_EQ(writer.bytes(), ExpectedBytes()
                                  .integer(3)
                                  .integer(0)
                                  .boolean(false)
                                  .boolean(false)
                                  .integer(1)
                                  .boolean(true)
                                  .tag("special-type")
                                  .tag("DYNAMIC")
                                  .boolean(false)
                                  .integer(2)
                                  .boolean(false)
                                  .boolean(true)
                                  .tag("special-type")
                                  .tag("NULL")
                                  .bytes());
}

TEST(CoreCodec, SetsAreSortedByTheirCanonicalBytes) {
    const CoreTypePtr string = builtin("std.core.String");
    const CoreTypePtr integer = builtin("std.core.Integer");
    const CoreTypePtr special = CoreType::Special::make(CoreType::SpecialKind::VOID);
    CanonicalWriter declaredOrder;
    CanonicalWriter otherOrder;
    // The same three types in two input orders must give identical bytes, which holds only if the
    // codec sorts them itself.
    CoreCodec::writeTypeSet(declaredOrder, {string, special, integer}, CoreCodec::unchangedLinks());
    CoreCodec::writeTypeSet(otherOrder, {integer, string, special}, CoreCodec::unchangedLinks());
    EXPECT_EQ(declaredOrder.bytes(), otherOrder.bytes());
    // Lengths lead the items, so the 12-byte tag "special-type" sorts before
    // "declared-type", and the 15-byte name "std.core.String" before the
    // 16-byte "std.core.Integer".
    Bytes expected = ExpectedBytes().integer(3).bytes();
    // The expected set is the count followed by each element's own key, with nothing between the
    // elements.
    for (const CoreTypePtr& type : {special, string, integer}) {
        const Bytes key = typeBytes(type);
        expected.insert(expected.end(), key.begin(), key.end());
    }
    EXPECT_EQ(declaredOrder.bytes(), expected);

    // Links sort by their own bytes: "recursive-member" (16) before
    // "external-definition" (19).
    const auto external = DefinitionReference::External::make(DefinitionId(DefinitionGroupId(groupHash(0xAA)), 0));
    // Members 1 and 0x80 differ only in the last byte of their number. A signed byte comparison
    // would place 0x80 first, so this pair also tests that links are ordered by unsigned bytes.
    const auto low = DefinitionReference::RecursiveMember::make(1);
    const auto high = DefinitionReference::RecursiveMember::make(0x80);
    CanonicalWriter links;
    CoreCodec::writeReferenceSet(links, {external, high, low}, CoreCodec::unchangedLinks());
    Bytes expectedLinks = ExpectedBytes().integer(3).bytes();
    for (const CoreDefinitionLinkPtr& link : std::vector<CoreDefinitionLinkPtr>{low, high, external}) {
        // Mapping leaves the links unchanged here, so the plain reference bytes equal what the set
        // writes for each element.
        const Bytes key = CoreCodec::referenceBytes(link);
        expectedLinks.insert(expectedLinks.end(), key.begin(), key.end());
    }
    EXPECT_EQ(links.bytes(), expectedLinks);
}

TEST(CoreCodec, NominalTypeKey) {
    CanonicalWriter writer;
    // The text "ui" occurs twice, once in the module coordinate before its number 11 and once as a
    // separate string after it. The path at the end follows a true flag, the same form that
    // present optionals take elsewhere.
    CoreCodec::writeNominalTypeKey(writer, CoreNominalTypeKey(coordinates::ModuleCoordinate("ui", 11), "ui", "Row",
                                                              CoreVisibility::PRIVATE, "ui/row.vesk"));
    EXPECT_EQ(writer.bytes(), ExpectedBytes()
                                  .tag("nominal-type")
                                  .string("ui")
                                  .integer(11)
                                  .string("ui")
                                  .string("Row")
                                  .tag("PRIVATE")
                                  .boolean(true)
                                  .string("ui/row.vesk")
                                  .bytes());
}

}  // namespace
}  // namespace vesk::core
