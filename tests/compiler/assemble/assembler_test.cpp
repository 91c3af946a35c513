/*
 * Checks how assembleProgram turns a lowered program into groups of definitions: the component
 * search behind the groups, the merging of equal content, the recorded links, occurrences and
 * runtime identities, and that the input order has no influence. Most tests assemble the shared
 * fixture, or an edited or reversed form of it, and look definitions up by their provisional ids.
 * occurrenceOf turns such an id into its occurrence, and contentOf goes on to the definition
 * behind it, so two provisional ids can lead to one content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "compiler/assemble/assembler.hpp"
#include "compiler/assemble/group_formation.hpp"
#include "core/artifact/artifact_writer.hpp"
#include "core/schema/runtime_schema.hpp"
#include "lowered_fixture.hpp"
#include "support/failures.hpp"

namespace vesk::compiler::assemble {
namespace {

using namespace vesk::testing;
using testing::Fixture;
using testing::provisional;

// The result refers into the program, so the program has to be kept in a variable while it is
// used.
const core::DefinitionOccurrenceId& occurrenceOf(const AssembledProgram& program, Fixture id) {
    return program.occurrences.at(provisional(id));
}

// Definitions merged for equal content give the same id here, while occurrenceOf still keeps them
// apart.
const core::DefinitionId& contentOf(const AssembledProgram& program, Fixture id) {
    return occurrenceOf(program, id).representative();
}

TEST(GroupFormation, ComponentsComeInDependencyOrderWithSortedMembers) {
    // 0 -> 1 -> 2 -> 1, 3 alone, 4 -> 0.
    const auto components = stronglyConnectedComponents({{1}, {2}, {1}, {}, {0}});
    // A component follows those it points to: {1, 2} before {0}, and {0} before {4}. Node 3 has no
    // links, so only the walk's own order places it.
    const std::vector<std::vector<std::size_t>> expected{{1, 2}, {0}, {3}, {4}};
    EXPECT_EQ(components, expected);
}

// A search that called itself once per node would go 200,000 calls deep here, so it has to keep
// its own stack.
TEST(GroupFormation, LongChainsNeedNoCallStack) {
    std::vector<std::vector<std::size_t>> successors(200'000);
    for (std::size_t i = 0; i + 1 < successors.size(); ++i) {
        successors[i] = {i + 1};
    }
    // This closing edge turns the chain into a cycle and so into one component. Without it there
    // would be 200,000 components of one node each.
    successors.back() = {0};
    const auto components = stronglyConnectedComponents(successors);
    ASSERT_EQ(components.size(), 1u);
    EXPECT_EQ(components[0].size(), successors.size());
}

// The two functions call each other, so neither can be identified before the other and they share
// a group. The index inside the group does not follow the provisional ids: isEven has the smaller
// one, 1, and still becomes member 1.
TEST(Assembler, MutualRecursionIsOneGroupOfTwoInKeyOrder) {
    const AssembledProgram program = assembleProgram(testing::loweredFixture());
    const core::DefinitionId even = contentOf(program, testing::isEven);
    const core::DefinitionId odd = contentOf(program, testing::isOdd);
    EXPECT_EQ(even.group(), odd.group());
    // By authored key: the netstring "5:isOdd" sorts before "6:isEven".
    EXPECT_EQ(odd.memberIndex(), 0);
    EXPECT_EQ(even.memberIndex(), 1);
    // The lookup yields something pointer-like that leads to the stored group pointer, hence two
    // dereferences.
    const auto& group = **program.artifact.store().program().groups().find(even.group());
    ASSERT_EQ(group.definitions().size(), 2u);
    // Inside the group the call is a recursive-member link.
    const auto& body = *group.definitions()[1]->as<core::CoreDefinition::Callable>().body();
    const auto& returned = body.statements()[0]->as<core::CoreStatement::ReturnStatement>();
    const auto& target = (*returned.value())->as<core::CoreExpression::Call>().target();
    ASSERT_EQ(target->kind(), core::CoreDefinitionLink::Kind::RecursiveMember);
    // The kind assertion above makes this cast valid. The body looked at is isEven's, member 1, so
    // its call must lead to member 0, isOdd.
    EXPECT_EQ(static_cast<const core::DefinitionReference::RecursiveMember&>(*target).memberIndex(), 0);
}

// Counter links to its constructor and its method, and both name Counter as their receiver, so the
// three form a cycle. Shape and its signature do the same.
TEST(Assembler, CyclesThroughTypesFormGroupsAndIdenticalContentIsMerged) {
    const AssembledProgram program = assembleProgram(testing::loweredFixture());
    EXPECT_EQ(contentOf(program, testing::counter).group(), contentOf(program, testing::counterNew).group());
    EXPECT_EQ(contentOf(program, testing::counter).group(), contentOf(program, testing::counterNext).group());
    EXPECT_EQ(contentOf(program, testing::shape).group(), contentOf(program, testing::shapeArea).group());
    // Two equal default values: one definition, two occurrences.
    EXPECT_EQ(contentOf(program, testing::defaultA), contentOf(program, testing::defaultB));
    // The ordinal tells the occurrences of one definition apart. The default of isOdd comes first,
    // which agrees with the key order of the parity group.
    EXPECT_EQ(occurrenceOf(program, testing::defaultB).ordinal(), 0);
    EXPECT_EQ(occurrenceOf(program, testing::defaultA).ordinal(), 1);
    // parity, counter, shape, default, doc.
    EXPECT_EQ(program.artifact.store().program().groups().size(), 5u);
    // One occurrence for each definition of the fixture: the merged defaults are one definition
    // but still count twice here.
    EXPECT_EQ(program.artifact.store().authoringMap().occurrences().size(), 10u);
    EXPECT_EQ(program.artifact.intrinsics, std::vector{abi::IntrinsicId::TO_STRING});
}

TEST(Assembler, ProvenanceSitesAndRuntimeIdentities) {
    const AssembledProgram program = assembleProgram(testing::loweredFixture());
    const core::CoreArtifact& store = program.artifact.store();
    const auto even = store.authoringMap().occurrence(occurrenceOf(program, testing::isEven));
    ASSERT_TRUE(even);
    // The key 2 is the node index of the call in isEven's body.
    EXPECT_EQ(even->references().at(2), occurrenceOf(program, testing::isOdd));
    // The application itself refers to the annotation; its second value to Counter.
    const auto& sites = store.authoringMap().annotationOccurrences();
    ASSERT_EQ(sites.size(), 2u);
    EXPECT_EQ(sites.begin()->second, occurrenceOf(program, testing::doc));
    EXPECT_EQ((sites.begin() + 1)->second, occurrenceOf(program, testing::counter));
    ASSERT_EQ(program.artifact.annotations.size(), 1u);
    EXPECT_EQ(program.artifact.annotations[0].target, occurrenceOf(program, testing::isEven));
    EXPECT_EQ(program.artifact.annotations[0].annotation, contentOf(program, testing::doc));

    const core::CoreRuntimeIdentity& identity = program.artifact.identity;
    // Functions, methods and default values get no runtime id.
    EXPECT_EQ(identity.runtimeIds().size(), 3u);  // Counter, Shape, Doc
    const auto counter = store.authoringMap().occurrence(occurrenceOf(program, testing::counter));
    // The runtime id is computed from the authored key, not from the content.
    EXPECT_EQ(identity.id(contentOf(program, testing::counter)),
              typeRuntimeId(*counter->origin().declarationIdentity()));
    EXPECT_NO_THROW(static_cast<void>(core::CoreRuntimeSchema::derive(identity)));
}

// Compares whole artifacts byte by byte, so the order of groups and tables must come out the same
// too, not only their content.
TEST(Assembler, TheResultDoesNotDependOnTheInputOrder) {
    EXPECT_EQ(buildArtifact(testing::loweredFixture()), buildArtifact(testing::loweredFixture({.reversed = true})));
}

// Only the literal in isOdd changes, from 1 to 2. isEven shares the group, so its id changes as
// well, which is why the loop below leaves it out. defaultB is left out because it has the content
// of defaultA.
TEST(Assembler, AnEditedBodyChangesItsGroupAndNothingElse) {
    const AssembledProgram base = assembleProgram(testing::loweredFixture());
    const AssembledProgram edited = assembleProgram(testing::loweredFixture({.isOddLiteral = 2}));
    const core::DefinitionGroupId parity = contentOf(base, testing::isOdd).group();
    EXPECT_NE(contentOf(edited, testing::isOdd).group(), parity);
    for (const Fixture id : {testing::counter, testing::counterNew, testing::counterNext, testing::shape,
                             testing::shapeArea, testing::defaultA, testing::doc}) {
        EXPECT_EQ(contentOf(base, id), contentOf(edited, id)) << int(id);
    }
    // Copying into a sorted set makes two tables comparable by content, whatever order they
    // iterate in.
    const auto idsOf = [](const core::CoreRuntimeIdentity::IdTable& table) {
        std::set<std::pair<core::DefinitionId, core::DefinitionId>> ids;
        for (const auto& [key, value] : table) {
            ids.emplace(key, value);
        }
        return ids;
    };
    // Equal because Counter, Shape and Doc lie outside the edited group.
    EXPECT_EQ(idsOf(base.artifact.identity.runtimeIds()), idsOf(edited.artifact.identity.runtimeIds()));
    // Every slot stays; only the members of the edited group are other definitions now.
    std::set<core::DefinitionId> baseSlots;
    std::set<core::DefinitionId> editedSlots;
    for (const auto& [slot, member] : base.artifact.identity.sourceMembers()) {
        baseSlots.insert(slot);
    }
    for (const auto& [slot, member] : edited.artifact.identity.sourceMembers()) {
        editedSlots.insert(slot);
    }
    EXPECT_EQ(baseSlots, editedSlots);
}

// The erased position relies on the fixture adding isEven first and isOdd second. The message
// names the linking definition by its name and the target by its provisional id, since nothing
// else is known of it.
TEST(Assembler, RefusesALinkToNothing) {
    lower::LoweredProgram program = testing::loweredFixture();
    program.definitions.erase(program.definitions.begin() + 1);  // isOdd
    const auto error = failureOf<base::ArgumentError>([&] { static_cast<void>(assembleProgram(program)); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()),
              "definition isEven links to " + provisional(testing::isOdd).toString() +
                  ", which the program does not define");
}

TEST(Assembler, TypeRuntimeIdsAreHashesOfTheAuthoredKey) {
    EXPECT_EQ(typeRuntimeId("authored/a"), typeRuntimeId("authored/a"));
    EXPECT_NE(typeRuntimeId("authored/a"), typeRuntimeId("authored/b"));
    EXPECT_EQ(typeRuntimeId("authored/a").memberIndex(), 0);
}

}  // namespace
}  // namespace vesk::compiler::assemble
