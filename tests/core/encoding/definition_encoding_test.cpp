/*
 * Checks the canonical bytes of core definitions against sequences written out by hand. Each test
 * builds a definition with the fixture builders, encodes it through CoreCodec, and compares the
 * result with an ExpectedBytes chain or with an encoding of the same content given in another
 * order. In these chains a tag or string takes five bytes plus its text, an integer five bytes and
 * a boolean two, so sizes can be added up by hand. The tests share no mutable state. When the
 * encoding changes on purpose, the chains and the fixed digest have to change with it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/definition.hpp"
#include "core/encoding/core_codec.hpp"
#include "core/encoding/expected_bytes.hpp"
#include "core/fixtures.hpp"
#include "core/store/definition_group.hpp"

namespace vesk::core {
namespace {

using testing::ExpectedBytes;
using namespace vesk::core::testing;
using D = CoreDefinition;

// The absent last component is what the encodings show as boolean(false) after the visibility tag.
// Two components are "ui", so the bytes hold that string twice, before and after the 11.
CoreNominalTypeKey key(const char* name) {
    return {coordinates::ModuleCoordinate("ui", 11), "ui", name, CoreVisibility::PUBLIC, std::nullopt};
}

// The callers here all take the POLYMORPHIC default. In the bytes, the constructor comes first,
// then the category and nullability, and the empty argument list closes the type as integer(0).
CoreTypePtr userType(CoreDefinitionLinkPtr link, CoreValueCategory category = CoreValueCategory::POLYMORPHIC) {
    return CoreType::Declared::make(CoreTypeConstructor::User::make(std::move(link)), {}, category,
                                    CoreNullability::NON_NULL);
}

// Comes to 90 bytes: 14 and 17 for the two leading tags, 7 + 5 + 7 + 12 for the names and the 11,
// 11 for PUBLIC, 2 for the boolean and 15 for the three counts.
ExpectedBytes itemKeyInterface() {
    return ExpectedBytes()
        .tag("interface")
        .tag("nominal-type")
        .string("ui")
        .integer(11)
        .string("ui")
        .string("ItemKey")
        .tag("PUBLIC")
        .boolean(false)
        .integer(0)   // type parameters
        .integer(0)   // parents
        .integer(0);  // declared methods
}

// The size adds up as 15 bytes for the "core-group" tag, 5 for the integer 1 and 90 for the
// interface.
TEST(GroupEncoding, SmallestGroupIsOneInterfaceInOneHundredTenBytes) {
    const CoreDefinitionPtr itemKey = D::Interface::make({.nominalType = key("ItemKey")});
    const auto bytes = CoreCodec::encodeGroup({itemKey}, CoreCodec::unchangedLinks());
    EXPECT_EQ(bytes.size(), 110u);
    EXPECT_EQ(bytes, ExpectedBytes().tag("core-group").integer(1).then(itemKeyInterface()).bytes());

    // printf 'vesk:core:group:v1\0' + the 12-byte header (22, 15, 110) + the bytes | sha256sum
    const CoreDefinitionGroup group = CoreDefinitionGroup::assemble({itemKey});
    // The fixed digest also covers the prefix and the header, which the byte comparison above
    // cannot see. If any hashed input changes, this text must be computed again with the command
    // above.
    EXPECT_EQ(group.id().toString(), "4928c116a7a45eee37be6be7966427238758feed3299664a747543705dce84e4");
    // The group must hold the same bytes that encodeGroup gives for this member, since its id is a
    // digest over them.
    EXPECT_EQ(std::vector<std::uint8_t>(group.canonicalBytes().begin(), group.canonicalBytes().end()), bytes);
}

TEST(GroupEncoding, MethodSignatureCloseReturningVoid) {
    const CoreTypePtr receiver = userType(external(3));
    const CoreDefinitionPtr close = D::MethodSignature::make(
        {.name = "close", .receiverType = receiver, .returnType = special(CoreType::SpecialKind::VOID)});
    // The chain returns a reference to a temporary, so plain auto is needed to keep a copy; a
    // reference would dangle. The raw hex is an item head of kind 6 with length 0x20 = 32, the
    // size of groupHex once its 64 digits are decoded.
    const auto expectedReceiver = ExpectedBytes()
                                      .tag("declared-type")
                                      .tag("user-type")
                                      .tag("external-definition")
                                      .hex("06 00 00 00 20")
                                      .hex(groupHex)
                                      .integer(3)
                                      .tag("POLYMORPHIC")
                                      .tag("NON_NULL")
                                      .integer(0);
    // The receiver follows the name and the return type closes the signature. A special type is
    // just two tags, without the category, nullability and argument count of a declared type.
    EXPECT_EQ(CoreCodec::encodeDefinition(close, CoreCodec::unchangedLinks()), ExpectedBytes()
                                                                                   .tag("method-signature")
                                                                                   .string("close")
                                                                                   .then(expectedReceiver)
                                                                                   .integer(0)
                                                                                   .integer(0)
                                                                                   .tag("special-type")
                                                                                   .tag("VOID")
                                                                                   .bytes());
}

// Sorting keeps the order of declaration out of the bytes, and so out of a digest taken over them.
TEST(GroupEncoding, InterfaceSetsAreSortedHoweverDeclared) {
    const CoreTypePtr first = userType(external(1));
    const CoreTypePtr second = userType(recursive(0));
    const auto encode = [&](std::vector<CoreTypePtr> parents, std::vector<CoreDefinitionLinkPtr> methods) {
        return CoreCodec::encodeDefinition(D::Interface::make({.nominalType = key("Row"),
                                                               .directParents = std::move(parents),
                                                               .declaredMethods = std::move(methods)}),
                                           CoreCodec::unchangedLinks());
    };
    // Both lists are reversed at once, so equality needs the parents and the methods to be sorted
    // alike.
    EXPECT_EQ(encode({first, second}, {external(2), recursive(1)}),
              encode({second, first}, {recursive(1), external(2)}));
    // "recursive-member" (16 bytes) sorts before "external-definition" (19).
    const auto bytes = encode({first, second}, {external(2), recursive(1)});
    // The encoded bytes decide the order, not the alphabet: both tags start with kind byte 1, then
    // length 16 comes before 19, although "e" precedes "r". Starting the pattern at the count 2
    // ties it to the method list, because in the parent list that count is followed by
    // "declared-type".
    const auto tail = ExpectedBytes().integer(2).tag("recursive-member").integer(1).tag("external-definition");
    const auto found = std::search(bytes.begin(), bytes.end(), tail.bytes().begin(), tail.bytes().end());
    EXPECT_NE(found, bytes.end());
}

// The node indexes 0, 1 and 2 of the block, the return and the local read do not appear in the
// bytes. "block" is followed by the statement count 1, and "local-read" by the local index 0.
TEST(GroupEncoding, CallableLocalsWriteTheirKindBeforeTheirType) {
    // The parameter, the one entry in locals and the read in the body all name local index 0, so
    // they describe the same slot.
    const CoreDefinitionPtr function = D::Callable::make(
        {.parameters = {CoreCallableParameter({.name = "code", .type = integerType(), .localIndex = 0})},
         .returnType = integerType(),
         .locals = {CoreLocal({.index = 0, .type = integerType(), .kind = CoreLocalKind::PARAMETER})},
         .body = block(0, {CoreStatement::ReturnStatement::make({.nodeIndex = 1, .value = localRead(2, 0)})})});
    const auto integer = testing::declaredBuiltin("std.core.Integer");
    // The Integer type is written out in full four times: for the parameter, the return type, the
    // local and the read. Nothing refers back to an earlier copy.
    EXPECT_EQ(CoreCodec::encodeDefinition(function, CoreCodec::unchangedLinks()),
              ExpectedBytes()
                  .tag("callable")
                  .boolean(false)  // no receiver
                  .integer(0)      // type parameters
                  .integer(0)      // capture types
                  .integer(0)      // capture locals
                  .integer(1)
                  .string("code")
                  .then(integer)
                  .integer(0)
                  .integer(0)  // the parameter's interceptors
                  .integer(0)  // reified type locals
                  .integer(0)  // interceptors
                  .then(integer)
                  .integer(1)
                  .integer(0)
                  .tag("PARAMETER")
                  .then(integer)
                  .tag("block")
                  .integer(1)
                  .tag("return")
                  .boolean(true)
                  .tag("local-read")
                  .integer(0)
                  .then(integer)
                  .bytes());
}

// Nested lists are written depth first, each as a count followed by its elements in full. Here one
// variant holds one field, which holds one interceptor with one argument.
TEST(GroupEncoding, EnumVariantsFieldsAndInterceptorValues) {
    // An annotation value carries its own type, which is written ahead of the literal.
    const CoreAnnotationValue label(stringType(), CoreAnnotationValue::Literal::make({"id"}));
    // No member 4 exists here. Encoding a single definition writes the link as it stands, without
    // needing its target.
    const CoreField field({.visibility = CoreVisibility::PRIVATE,
                           .name = "code",
                           .ordinal = 0,
                           .type = integerType(),
                           .interceptors = {CoreInterceptor({recursive(4), {label}})}});
    const CoreDefinitionPtr status = D::Enum::make(
        {.nominalType = key("Status"), .variants = {CoreEnumVariant({.key = "FAILED", .fields = {field}})}});
    EXPECT_EQ(CoreCodec::encodeDefinition(status, CoreCodec::unchangedLinks()),
              ExpectedBytes()
                  .tag("enum")
                  .tag("nominal-type")
                  .string("ui")
                  .integer(11)
                  .string("ui")
                  .string("Status")
                  .tag("PUBLIC")
                  .boolean(false)
                  .integer(0)
                  .integer(1)
                  .string("FAILED")
                  .integer(1)
                  .tag("PRIVATE")
                  .string("code")
                  .integer(0)
                  .then(testing::declaredBuiltin("std.core.Integer"))
                  .integer(1)
                  .tag("recursive-member")
                  .integer(4)
                  .integer(1)
                  .then(testing::declaredBuiltin("std.core.String"))
                  .tag("literal-value")
                  .string("id")
                  .boolean(false)  // no initializer
                  .bytes());
}

TEST(GroupEncoding, AggregateConformancesAreSortedByInterfaceType) {
    const auto aggregate = [](std::vector<CoreConformance> conformances) {
        return D::Aggregate::make({.nominalType = key("Item"),
                                   .kind = CoreAggregateKind::CLASS,
                                   .valueCategory = CoreValueCategory::IDENTITY,
                                   .conformances = std::move(conformances)});
    };
    // Has no witnesses, so the two conformances differ in length as well as in their interface
    // type.
    const CoreConformance byExternal({.interfaceType = userType(external(4))});
    const CoreConformance byRecursive(
        {.interfaceType = userType(recursive(1)),
         .witnesses = {
             CoreWitness({recursive(2), CoreWitnessTarget::Intrinsic::make({abi::IntrinsicId::LIST_ITERATOR})})}});
    // The external one is passed first, so the encoder has to swap the pair to reach the sorted
    // order.
    const auto bytes = CoreCodec::encodeDefinition(aggregate({byExternal, byRecursive}), CoreCodec::unchangedLinks());
    EXPECT_EQ(bytes, CoreCodec::encodeDefinition(aggregate({byRecursive, byExternal}), CoreCodec::unchangedLinks()));

    // These expected bytes come from the encoder itself, so they prove just the count, the order
    // and the position; the content of a conformance is spelled out further down. Both interface
    // types begin with the same two tags and part at the link tag, where length 16 sorts before
    // 19.
    CanonicalWriter conformances;
    conformances.writeInt(2);
    CoreCodec::writeConformance(conformances, byRecursive, CoreCodec::unchangedLinks());
    CoreCodec::writeConformance(conformances, byExternal, CoreCodec::unchangedLinks());
    const auto expectedTail = conformances.takeBytes();
    // Stops the test before the backward comparison could run past the start of bytes.
    ASSERT_GE(bytes.size(), expectedTail.size());
    // Comparing from the back avoids spelling out the head of the aggregate. It works because the
    // conformance list comes last in the encoding.
    EXPECT_TRUE(std::equal(expectedTail.rbegin(), expectedTail.rend(), bytes.rbegin()));

    CanonicalWriter witness;
    CoreCodec::writeConformance(witness, byRecursive, CoreCodec::unchangedLinks());
    // A conformance is its interface type, a witness count, then for each witness the requirement
    // link and the target. The intrinsic is written by name, not by number.
    EXPECT_EQ(witness.takeBytes(), ExpectedBytes()
                                       .tag("declared-type")
                                       .tag("user-type")
                                       .tag("recursive-member")
                                       .integer(1)
                                       .tag("POLYMORPHIC")
                                       .tag("NON_NULL")
                                       .integer(0)
                                       .integer(1)
                                       .tag("recursive-member")
                                       .integer(2)
                                       .tag("intrinsic-witness")
                                       .tag("LIST_ITERATOR")
                                       .bytes());
}

}  // namespace
}  // namespace vesk::core
