/*
 * Writes the assembled fixture program to bytes, reads it back and compares the two stores, then
 * gives the reader damaged bytes and overly nested types, which it must refuse. The damage tests
 * work on raw offsets: sectionContent finds a section by searching for its name, putU32 overwrites
 * a word there, and each table row says which problem and which offset the reader has to report. A
 * change to the byte layout or to the shared fixture therefore moves numbers that are written out
 * here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiler/assemble/assembler.hpp"
#include "core/artifact/artifact_error.hpp"
#include "core/artifact/artifact_format.hpp"
#include "core/artifact/artifact_reader.hpp"
#include "core/artifact/artifact_writer.hpp"
#include "lowered_fixture.hpp"
#include "support/failures.hpp"

namespace vesk::compiler::assemble {
namespace {

using namespace vesk::testing;
using Bytes = std::vector<std::uint8_t>;

// The offset of a section's content (after its name and length).
std::size_t sectionContent(const Bytes& bytes, core::artifact_format::Section section) {
    // The first match wins, so the section's name must not occur earlier in the bytes, for
    // instance inside a string.
    const std::string_view name = core::artifact_format::name(section);
    const auto found = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    EXPECT_NE(found, bytes.end()) << name;
    // The 8 steps over a four-letter name such as SITE and a four-byte length. The
    // misplaced-section row subtracts the same 8 to get back to the name.
    return static_cast<std::size_t>(found - bytes.begin()) + 8;
}

// Stores the value big-endian over four existing bytes: the shifts 24, 16, 8 and 0 turn 0x10000000
// into 10 00 00 00. The vector is never grown, so at + 3 must lie inside it.
void putU32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

TEST(ProgramArtifact, RoundTripGivesTheSameStore) {
    const AssembledProgram assembled = assembleProgram(testing::loweredFixture());
    const core::CoreProgramArtifact& written = assembled.artifact;
    const Bytes bytes = core::writeProgramArtifact(written);
    const core::CoreProgramArtifact read = core::readProgramArtifact(bytes);

    // The loop below pairs groups by position, so both stores must also iterate their groups in
    // the same order.
    const auto& writtenGroups = written.store().program().groups();
    const auto& readGroups = read.store().program().groups();
    ASSERT_EQ(readGroups.size(), writtenGroups.size());
    for (std::size_t i = 0; i < writtenGroups.size(); ++i) {
        // Adding an offset to begin() needs random-access iterators, which a node-based map would
        // not offer.
        const auto& a = *(writtenGroups.begin() + static_cast<std::ptrdiff_t>(i))->second;
        const auto& b = *(readGroups.begin() + static_cast<std::ptrdiff_t>(i))->second;
        EXPECT_EQ(a, b);
        ASSERT_EQ(a.definitions().size(), b.definitions().size());
        for (std::size_t m = 0; m < a.definitions().size(); ++m) {
            EXPECT_EQ(*a.definitions()[m], *b.definitions()[m]);  // node indexes included
        }
    }
    const auto& writtenOccurrences = written.store().authoringMap().occurrences();
    ASSERT_EQ(read.store().authoringMap().occurrences().size(), writtenOccurrences.size());
    // Occurrences are looked up by id, not by position. Together with the equal sizes, finding
    // each written id means that the read store holds no extra one.
    for (const auto& [id, occurrence] : writtenOccurrences) {
        ASSERT_TRUE(read.store().authoringMap().occurrence(id)) << id.toString();
        EXPECT_EQ(*read.store().authoringMap().occurrence(id), *occurrence);
    }
    const auto& writtenSites = written.store().authoringMap().annotationOccurrences();
    const auto& readSites = read.store().authoringMap().annotationOccurrences();
    ASSERT_EQ(readSites.size(), writtenSites.size());
    // This form of std::equal takes the length from the first range alone, so the size assertion
    // above keeps the second one in bounds.
    EXPECT_TRUE(std::equal(writtenSites.begin(), writtenSites.end(), readSites.begin(),
                           [](const auto& a, const auto& b) { return a.first == b.first && a.second == b.second; }));
    EXPECT_EQ(read.identity.runtimeIds(), written.identity.runtimeIds());
    EXPECT_EQ(read.identity.sourceMembers(), written.identity.sourceMembers());
    EXPECT_EQ(read.identity.authoredKeys(), written.identity.authoredKeys());
    ASSERT_EQ(read.sources.size(), 1u);
    EXPECT_EQ(*read.sources[0], *written.sources[0]);
    EXPECT_EQ(read.coordinates, written.coordinates);
    EXPECT_EQ(read.intrinsics, written.intrinsics);
    EXPECT_EQ(read.annotations, written.annotations);
    // Nothing is lost or added: the store writes back to the very same bytes.
    EXPECT_EQ(core::writeProgramArtifact(read), bytes);
}

// A store with one callable whose return type nests `depth` function types.
Bytes deeplyNested(std::size_t depth) {
    // Each round wraps the type so far as the return type of a new function type. Depth 2 gives a
    // function that returns a function that returns an integer.
    core::CoreTypePtr type = testing::integer();
    for (std::size_t i = 0; i < depth; ++i) {
        type = core::CoreType::Function::make(type, {}, core::CoreNullability::NON_NULL);
    }
    const auto callable = core::CoreDefinition::Callable::make(
        {.returnType = type, .body = core::CoreBlock::make({.nodeIndex = 0})});
    auto group = std::make_shared<const core::CoreDefinitionGroup>(core::CoreDefinitionGroup::assemble({callable}));
    const auto store = std::make_shared<const core::CoreArtifact>(core::CoreProgram({group}), core::CoreAuthoringMap());
    // The identity is derived from the store and carries it into the artifact; the other fields
    // stay empty.
    return core::writeProgramArtifact({{}, {}, {}, core::CoreRuntimeIdentity::derive(store, {}), {}});
}

// One way to spoil a valid artifact. The damage function edits the bytes in place, the problem is
// the start of the text the reader must give, and the offset function says where the error must
// point. A null offset function leaves the position unchecked.
struct DamageCase {
    const char* name;
    std::function<void(Bytes&)> damage;
    std::string problem;
    std::function<std::size_t(const Bytes&)> offset;
};

TEST(ProgramArtifact, DamagedArtifactsAreRefusedWithTheirProblemAndOffset) {
    using core::artifact_format::Section;
    const Bytes valid = buildArtifact(testing::loweredFixture());
    // The number of groups the fixture assembles to, quoted by the dangling-link message. A new
    // group in the fixture changes it.
    const std::size_t groupCount = 5;
    // How the offsets add up: a section's content opens with a four-byte count, so its first entry
    // lies at + 4. A link is a group index at + 4 and a member index at + 8, and both link faults
    // are reported at the link's start. The intrinsic's text starts at + 8, after the count and a
    // length, and its character 8 is the G of TO_STRING, hence TO_STRINX. The count 0x10000000 is
    // 268435456 in decimal.
    const std::vector<DamageCase> cases{
        {"foreign", [](Bytes& b) { b[0] = 'X'; },
         "not a program artifact: the file does not begin with the artifact magic", [](const Bytes&) { return 0u; }},
        {"empty", [](Bytes& b) { b.clear(); },
         "not a program artifact: the file does not begin with the artifact magic", [](const Bytes&) { return 0u; }},
        {"wrong version", [](Bytes& b) { putU32(b, 8, 7); },
         "format version 7 is not supported (this runtime reads 1)", [](const Bytes&) { return 8u; }},
        {"other identity version", [](Bytes& b) { b[12] = 21; },
         "identities hashed under schema 21 and semantics 15, not this runtime's 22 and 15",
         [](const Bytes&) { return 12u; }},
        {"truncated", [](Bytes& b) { b.resize(b.size() - 3); }, "truncated: a section needs", nullptr},
        {"trailing bytes", [](Bytes& b) { b.push_back(0); }, "the artifact has 1 unread bytes at its end",
         [](const Bytes& b) { return b.size() - 1; }},
        {"flipped digest byte",
         [](Bytes& b) { b[sectionContent(b, Section::groups) + 4 + 7] ^= 0x10; },
         "group 0 digest does not match its content",
         [](const Bytes& b) { return sectionContent(b, Section::groups) + 4; }},
        {"dangling link",
         [](Bytes& b) { putU32(b, sectionContent(b, Section::identity) + 4, 40); },
         "link to group 40, but the artifact holds " + std::to_string(groupCount) + " groups",
         [](const Bytes& b) { return sectionContent(b, Section::identity) + 4; }},
        {"dangling member",
         [](Bytes& b) { putU32(b, sectionContent(b, Section::identity) + 8, 9); },
         "link to member 9 of group", [](const Bytes& b) { return sectionContent(b, Section::identity) + 4; }},
        {"unknown intrinsic",
         [](Bytes& b) { b[sectionContent(b, Section::intrinsics) + 8 + 8] = 'X'; },
         "invalid intrinsic table: unknown intrinsic id TO_STRINX",
         [](const Bytes& b) { return sectionContent(b, Section::intrinsics) + 4; }},
        {"count beyond the file",
         [](Bytes& b) { putU32(b, sectionContent(b, Section::occurrences), 0x10000000); },
         "count 268435456 exceeds the", [](const Bytes& b) { return sectionContent(b, Section::occurrences); }},
        {"misplaced section", [](Bytes& b) { b[sectionContent(b, Section::sites) - 8] = 'X'; },
         "section SITE expected", [](const Bytes& b) { return sectionContent(b, Section::sites) - 8; }},
    };
    for (const DamageCase& damageCase : cases) {
        // A fresh copy for each row, so that damages do not add up.
        Bytes bytes = valid;
        damageCase.damage(bytes);
        try {
            static_cast<void>(core::readProgramArtifact(bytes));
            ADD_FAILURE() << damageCase.name << ": read";
        } catch (const core::CoreArtifactError& error) {
            // Only the start of the text is compared, so a row may leave out what follows, as the
            // truncated row does.
            EXPECT_TRUE(error.problem().starts_with(damageCase.problem)) << damageCase.name << ": " << error.what();
            if (damageCase.offset) {
                Bytes located = valid;  // offsets are found in the undamaged layout
                // Damage can destroy the very name sectionContent searches for, as the
                // misplaced-section row does. The trailing-bytes row is the exception: its extra
                // byte exists only in the damaged copy, at size - 1.
                EXPECT_EQ(error.offset(), damageCase.offset(damageCase.name == std::string("trailing bytes") ? bytes
                                                                                                          : located))
                    << damageCase.name;
            }
        }
    }
}

// Checks both sides of the bound. The message spells it out as 2048 while the input uses the
// constant, so a changed bound has to be changed here too.
TEST(ProgramArtifact, NestingBeyondTheBoundIsRefused) {
    EXPECT_NO_THROW(static_cast<void>(core::readProgramArtifact(deeplyNested(1000))));
    const auto error = failureOf<core::CoreArtifactError>([&] {
        static_cast<void>(core::readProgramArtifact(deeplyNested(core::artifact_format::maxNestingDepth + 10)));
    });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->problem(), "records nest deeper than 2048 levels");
}

}  // namespace
}  // namespace vesk::compiler::assemble
