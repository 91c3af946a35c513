/*
 * Checks the program store, where definitions are assembled into groups, groups are put into a
 * program, and a definition is found again by group id and member index. References between
 * definitions are either recursive, meaning an index into the owner's own group, or external,
 * carrying a complete id. A shared fixture holds one program with a two-member group and a
 * one-member group. The later tests cover what groups, records and programs refuse and how groups
 * compare.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/fixtures.hpp"
#include "support/failures.hpp"
#include "core/store/program.hpp"

namespace vesk::core {
namespace {

using namespace vesk::testing;
using D = CoreDefinition;

// The module and visibility are the same for each call, so the name alone tells two of these
// interfaces apart.
CoreDefinitionPtr interface(const char* name) {
    return D::Interface::make({.nominalType = CoreNominalTypeKey(coordinates::ModuleCoordinate("ui", 11), "ui", name,
                                                                 CoreVisibility::PUBLIC, std::nullopt)});
}

// assemble() works out the group's id and canonical bytes from the members, so tests read both
// from the result instead of spelling them out.
CoreDefinitionGroupPtr group(std::vector<CoreDefinitionPtr> members) {
    return std::make_shared<const CoreDefinitionGroup>(CoreDefinitionGroup::assemble(std::move(members)));
}

// C++ initialises these members in declaration order: pair needs row and cell, and program needs
// pair and single. Moving a member above one it uses would read an object that is not yet built.
class ProgramStore : public ::testing::Test {
protected:
    CoreDefinitionPtr row = interface("Row");
    CoreDefinitionPtr cell = interface("Cell");
    CoreDefinitionGroupPtr pair = group({row, cell});
    CoreDefinitionGroupPtr single = group({interface("ItemKey")});
    CoreProgram program{{pair, single}};
};

// A miss at either step gives null and not an error, whether the group is unknown or the index is
// past the end.
TEST_F(ProgramStore, DefinitionLooksUpGroupThenMember) {
    EXPECT_EQ(program.definition(DefinitionId(pair->id(), 0)), row);
    EXPECT_EQ(program.definition(DefinitionId(pair->id(), 1)), cell);
    EXPECT_EQ(program.definition(DefinitionId(pair->id(), 2)), nullptr);  // index = member count
    const DefinitionGroupId unknown(ContentHash::parse(testing::groupHex));
    EXPECT_EQ(program.definition(DefinitionId(unknown, 0)), nullptr);
}

// A recursive link takes its group from the owner, so recursive(1) becomes pair's id with index 1.
// recursive(2) lies beyond the two members and raises an error, unlike definition(), which answers
// null for that index.
TEST_F(ProgramStore, ResolvesExternalAndRecursiveLinks) {
    const DefinitionId owner(pair->id(), 0);
    EXPECT_EQ(program.resolve(owner, static_cast<const DefinitionReference&>(*testing::recursive(1))),
              DefinitionId(pair->id(), 1));
    EXPECT_EQ(outcome([&] {
                  return program.resolve(owner, static_cast<const DefinitionReference&>(*testing::recursive(2)));
              }),
              "ArgumentError: recursive definition reference is outside its group");
    // An external link comes back as it is, even when it names no definition.
    EXPECT_EQ(program.resolve(owner, static_cast<const DefinitionReference&>(*testing::external(7))),
              DefinitionId::parse(testing::groupHex + ":7"));
}

// Records run group by group and then by member: Row, Cell, ItemKey. Member indices restart in
// each group, so the third record has index 0.
TEST_F(ProgramStore, KeepsAssemblyOrderAndListsRecords) {
    std::vector<DefinitionGroupId> order;
    for (const auto& [id, member] : program.groups()) {
        order.push_back(id);
    }
    EXPECT_EQ(order, (std::vector<DefinitionGroupId>{pair->id(), single->id()}));
    const auto records = program.records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], CoreDefinitionRecord(DefinitionId(pair->id(), 1), cell));
    EXPECT_EQ(records[2].id(), DefinitionId(single->id(), 0));
}

// A repeated group is refused, not merged, even when it is the same pointer and not adjacent.
TEST_F(ProgramStore, RefusesDuplicateAndAbsentGroups) {
    EXPECT_EQ(outcome([&] {
                  return CoreProgram({pair, single, pair});
              }),
              "ArgumentError: duplicate definition group " + pair->id().toString());
    EXPECT_EQ(outcome([&] { return CoreProgram({pair, nullptr}); }), "MissingValueError");
}

TEST_F(ProgramStore, GroupsCompareByIdAndBytes) {
    const std::vector<std::uint8_t> bytes(pair->canonicalBytes().begin(), pair->canonicalBytes().end());
    const CoreDefinitionGroup same(pair->id(), {cell, row}, bytes);  // the definitions are not compared
    EXPECT_EQ(same, *pair);
    EXPECT_EQ(same.hashCode(), pair->id().hashCode());

    std::vector<std::uint8_t> changed = bytes;
    // Flipping one bit of the last byte guarantees a difference while the header at the front
    // stays intact, so the constructor still accepts the bytes.
    changed.back() ^= 1;
    EXPECT_NE(CoreDefinitionGroup(pair->id(), {row, cell}, changed), *pair);
    // The constructor takes an id that belongs to other bytes without complaint; the two groups
    // then differ by id alone.
    EXPECT_NE(CoreDefinitionGroup(single->id(), {row, cell}, bytes), *pair);
}

// The bytes were made for two members, so {row} contradicts the count in the header. With {row,
// nullptr} the count fits, and the null member is what gets reported.
TEST_F(ProgramStore, GroupBytesMustStartWithTheirHeader) {
    const std::vector<std::uint8_t> bytes(pair->canonicalBytes().begin(), pair->canonicalBytes().end());
    EXPECT_EQ(outcome([&] { return CoreDefinitionGroup(pair->id(), {row}, bytes); }),
              "ArgumentError: definition group bytes must begin with the core-group tag and the member count");
    EXPECT_EQ(outcome([&] {
                  return CoreDefinitionGroup(pair->id(), {row, nullptr}, bytes);
              }),
              "MissingValueError");
    EXPECT_EQ(outcome([&] { return CoreDefinitionRecord(DefinitionId(pair->id(), 0), nullptr); }),
              "MissingValueError: definition");
}

// An empty authoring map is accepted beside a program that does have definitions.
TEST(CoreArtifact, HoldsProgramAndProvenance) {
    const CoreArtifact artifact(CoreProgram({group({interface("A")})}), CoreAuthoringMap());
    EXPECT_EQ(artifact.program().groups().size(), 1u);
    EXPECT_TRUE(artifact.authoringMap().occurrences().empty());
}

}  // namespace
}  // namespace vesk::core
