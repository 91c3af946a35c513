/*
 * Checks the records that tie definitions back to source text. An origin gives a name and a span
 * in a file, an occurrence joins an origin to the definitions it represents, and an authoring map
 * finds occurrences by id and links annotation sites to them. Small helpers build each layer from
 * the one below, so a test states only the values it is about. Much of the checking concerns
 * order: how origins sort, and which sequence the map keeps.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/failures.hpp"
#include "core/store/authoring_map.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
// The default text is 64 spaces, which gives spans such as 50 to 60 something to lie in without
// any real source.
std::shared_ptr<const source::SourceFile> file(const char* uri, std::string text = std::string(64, ' ')) {
    return std::make_shared<const source::SourceFile>(source::DocumentId(uri), "/m.vesk", std::move(text));
}

// Node 0 gets the same span as the root, and the identity comes from the start offset, so start 4
// gives "authored/4". Origins with different starts therefore differ in identity too.
CoreDefinitionOrigin origin(const std::shared_ptr<const source::SourceFile>& source, std::int32_t start,
                            std::int32_t end, std::string name) {
    const source::SourceSpan root(source, start, end, 0);
    return {std::move(name), root, {{0, root}}, "authored/" + std::to_string(start), {{1, "code"}}};
}

// The group number fills the first byte and the rest stay zero, which gives readable ids whose
// order is easy to predict: group 1 sorts before group 2.
DefinitionId definition(std::uint8_t group, std::int32_t member) {
    ContentHash::Bytes bytes{};
    bytes[0] = group;
    return {DefinitionGroupId(ContentHash::of(bytes)), member};
}

// The id's representative is the only definition represented, which is enough for tests that just
// need something to look up.
CoreDefinitionOccurrencePtr occurrence(const DefinitionOccurrenceId& id, CoreDefinitionOrigin from) {
    return std::make_shared<const CoreDefinitionOccurrence>(id, std::vector<DefinitionId>{id.representative()},
                                                            CoreDefinitionRole::FUNCTION, std::move(from),
                                                            std::map<std::int32_t, DefinitionOccurrenceId>{});
}

// The less important keys are set against the expected result, so they cannot decide it by
// accident. With equal starts, 4 to 6 named "z" comes before 4 to 9 named "a" because length 2
// beats length 5.
TEST(CoreDefinitionOrigin, OrdersByFileStartLengthThenName) {
    const auto a = file("file:///a.vesk");
    const auto b = file("file:///b.vesk");
    EXPECT_TRUE(origin(a, 4, 6, "z").compareTo(origin(a, 4, 9, "a")) < 0);  // shorter first
    EXPECT_TRUE(origin(a, 4, 6, "alpha").compareTo(origin(a, 4, 6, "beta")) < 0);
    EXPECT_TRUE(origin(a, 3, 40, "z").compareTo(origin(a, 4, 5, "a")) < 0);   // start before length
    EXPECT_TRUE(origin(a, 50, 60, "z").compareTo(origin(b, 0, 1, "a")) < 0);  // file before offsets
    EXPECT_TRUE(origin(b, 0, 1, "a").compareTo(origin(a, 50, 60, "z")) > 0);

    // Ties on all four are equivalent even when other components differ.
    const CoreDefinitionOrigin first = origin(a, 4, 6, "run");
    // The name and root span match, but node spans, identity and local names are left out.
    // compareTo() sees a tie where equality does not, so a container ordered by compareTo() alone
    // would treat the two as one.
    const CoreDefinitionOrigin second("run", first.rootSpan(), {}, std::nullopt, {});
    EXPECT_TRUE(first.compareTo(second) == 0);
    EXPECT_NE(first, second);
}

TEST(CoreDefinitionOrigin, UriOrderIsByUtf16Units) {
    // U+FF5E sorts after U+1F600 in UTF-8 byte order but before it in UTF-16.
    const auto wide = file("file:///\xEF\xBD\x9E");
    const auto emoji = file("file:///\xF0\x9F\x98\x80");
    // In UTF-16 the emoji is the pair D83D DE00, and D83D is less than FF5E, so the wide character
    // compares greater. Comparing UTF-8 bytes would give the opposite result, since EF is less
    // than F0.
    EXPECT_TRUE(origin(wide, 0, 1, "a").compareTo(origin(emoji, 0, 1, "a")) > 0);
}

TEST(CoreDefinitionOrigin, SpansTextAndEquality) {
    // The text is 12 characters long, so the span 0 to 12 covers all of it.
    const auto a = file("file:///a.vesk", "fun run() {}");
    const CoreDefinitionOrigin built = origin(a, 0, 12, "run");
    EXPECT_EQ(built, origin(a, 0, 12, "run"));
    EXPECT_EQ(built.hashCode(), origin(a, 0, 12, "run").hashCode());
    // The assertion stops the test on null, because the next check dereferences the result. A node
    // without a recorded span, such as 1 below, gives null.
    ASSERT_NE(built.nodeSpan(0), nullptr);
    EXPECT_EQ(*built.nodeSpan(0), built.rootSpan());
    EXPECT_EQ(built.nodeSpan(1), nullptr);
    EXPECT_EQ(built.toString(), "CoreDefinitionOrigin[definitionName=run, rootSpan=" + built.rootSpan().toString() +
                                    ", nodeSpans={0=" + built.rootSpan().toString() +
                                    "}, declarationIdentity=Optional[authored/0], localNames={1=code}]");
}

TEST(CoreDefinitionOccurrence, RepresentedDefinitionsAreASortedSet) {
    // The representative, definition(2, 0), is missing from the list passed next. The constructor
    // neither demands it nor adds it to the result.
    const DefinitionOccurrenceId id(definition(2, 0), 0);
    const CoreDefinitionOccurrence built(id, {definition(2, 10), definition(1, 5), definition(2, 2), definition(1, 5)},
                                         CoreDefinitionRole::LAMBDA, origin(file("file:///a.vesk"), 0, 1, "x"),
                                         {{3, DefinitionOccurrenceId(definition(9, 0), 1)}});
    // The repeated definition(1, 5) is dropped and the rest sort by group, then by member as a
    // number: 2 comes before 10, which a text comparison would reverse.
    EXPECT_EQ(built.representedDefinitions(),
              (std::vector<DefinitionId>{definition(1, 5), definition(2, 2), definition(2, 10)}));
    EXPECT_EQ(built.references().at(3), DefinitionOccurrenceId(definition(9, 0), 1));
    EXPECT_EQ(name(built.role()), "LAMBDA");
}

TEST(CoreAuthoringMap, LooksUpOccurrencesAndKeepsSiteOrder) {
    const auto a = file("file:///a.vesk");
    const DefinitionOccurrenceId first(definition(1, 0), 0);
    // Both ids share one definition and differ only in the second number, so a lookup has to use
    // both parts.
    const DefinitionOccurrenceId second(definition(1, 0), 1);
    // Sites made here differ only by ordinal, and a newly built one with the same ordinal serves
    // as an equal key in the lookups below.
    const auto site = [](std::int32_t ordinal) {
        return CoreAnnotationReferenceSite(
            CoreAnnotationReferenceSite::Metadata::make(
                {coordinates::ModuleSourceCoordinate(coordinates::ModuleCoordinate("ui", 11), "ui/a.vesk"), ordinal}),
            {});
    };
    // The ordinals 5, 0, 3 are in neither rising nor falling order, so a map that sorted its keys
    // would fail. Two sites may point to the same occurrence.
    const CoreAuthoringMap map({occurrence(first, origin(a, 0, 1, "f")), occurrence(second, origin(a, 2, 3, "f"))},
                               {{site(5), first}, {site(0), second}, {site(3), first}});
    EXPECT_EQ(map.occurrence(second)->origin().rootSpan().startOffset(), 2);
    EXPECT_EQ(map.occurrence(DefinitionOccurrenceId(definition(1, 0), 2)), nullptr);
    EXPECT_EQ(map.occurrences().size(), 2u);
    std::vector<std::int32_t> ordinals;
    for (const auto& [key, target] : map.annotationOccurrences()) {
        // The cast is unchecked and holds because the sites in this test are all built with a
        // Metadata owner.
        ordinals.push_back(
            static_cast<const CoreAnnotationReferenceSite::Metadata&>(*key.owner()).application().ordinal());
    }
    EXPECT_EQ(ordinals, (std::vector<std::int32_t>{5, 0, 3}));
    ASSERT_NE(map.annotationOccurrences().find(site(0)), nullptr);
    EXPECT_EQ(*map.annotationOccurrences().find(site(0)), second);
    // A lookup matches the whole site and does not fall back from a child to its parent.
    EXPECT_EQ(map.annotationOccurrences().find(site(0).child(CoreAnnotationPath::Kind::VALUE, 0)), nullptr);
}

// The two occurrences have different names and spans; sharing an id is enough to make them
// duplicates.
TEST(CoreAuthoringMap, RefusesDuplicatesAndAbsentOccurrences) {
    const auto a = file("file:///a.vesk");
    const DefinitionOccurrenceId id(definition(1, 0), 0);
    EXPECT_EQ(
        outcome([&] {
            return CoreAuthoringMap({occurrence(id, origin(a, 0, 1, "f")), occurrence(id, origin(a, 2, 3, "g"))}, {});
        }),
        "ArgumentError: duplicate definition occurrence " + id.toString());
    EXPECT_EQ(outcome([&] {
                  return CoreAuthoringMap({occurrence(id, origin(a, 0, 1, "f")), nullptr}, {});
              }),
              "MissingValueError");
}

}  // namespace
}  // namespace vesk::core
