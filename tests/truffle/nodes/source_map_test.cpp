/*
 * Checks how a source map turns a definition occurrence and a node index into a file location. One
 * fixture map, built eagerly, serves the lookup and failure tests and also supplies the data for a
 * second map that is built on demand. The last test needs no fixture and compares printed forms.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "base/failure.hpp"
#include "tree_kit.hpp"
#include "truffle/nodes/runtime_source_map.hpp"

namespace vesk::truffle::testing {
namespace {

using Location = RuntimeSourceMap::Location;

class SourceMapFixture : public ::testing::Test {
protected:
    const core::DefinitionOccurrenceId occurrence{definitionId(1), 0};
    // This occurrence has a root location but no node entries, so each lookup in it has to fall
    // back to the root.
    const core::DefinitionOccurrenceId emptyOccurrence{definitionId(2), 0};
    const RuntimeSourceMap map{{
        {occurrence, RuntimeSourceMap::Occurrence(Location("file:///m.vesk", 3, 1),
                                                  {{0, Location("file:///m.vesk", 3, 5)},
                                                   {4, Location("file:///m.vesk", 7, 9)}})},
        {emptyOccurrence, RuntimeSourceMap::Occurrence(Location("file:///n.vesk", 10, 2), {})},
    }};
};

TEST_F(SourceMapFixture, NodesFindTheirOwnLocationElseTheRoot) {
    EXPECT_EQ(map.location(occurrence, 4), Location("file:///m.vesk", 7, 9));
    EXPECT_EQ(map.location(occurrence, 0), Location("file:///m.vesk", 3, 5));
    // Index 5 has no entry, and the answer is the root at 3:1, not the closest lower node 4 at
    // 7:9.
    EXPECT_EQ(map.location(occurrence, 5), Location("file:///m.vesk", 3, 1));
    EXPECT_EQ(map.location(emptyOccurrence, 0), Location("file:///n.vesk", 10, 2));
}

TEST_F(SourceMapFixture, RefusesNegativeIndexesAndUnknownOccurrences) {
    // Turns the outcome into text, so that a lookup that does not throw shows up as a readable
    // mismatch and not as a silent pass.
    auto message = [&](const core::DefinitionOccurrenceId& id, std::int32_t index) {
        try {
            static_cast<void>(map.location(id, index));
        } catch (const base::ArgumentError& failure) {
            return std::string(failure.what());
        }
        return std::string("no failure");
    };
    EXPECT_EQ(message(occurrence, -1), "node index must not be negative");
    EXPECT_EQ(message(core::DefinitionOccurrenceId(definitionId(3), 0), 0), "definition occurrence is absent");
}

// A map made on first ask is made once, from several threads too, and finds what an eager one does.
TEST_F(SourceMapFixture, BuilderRunsOnceOnFirstAsk) {
    // Atomic because the builder may run on any of the reader threads while the others are asking.
    std::atomic<int> builds = 0;
    const RuntimeSourceMap lazy([&] {
        ++builds;
        return map.occurrences();
    });
    // Constructing the map must not run the builder; the count is read before any thread starts.
    EXPECT_EQ(builds, 0);
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] { EXPECT_EQ(lazy.location(occurrence, 4), Location("file:///m.vesk", 7, 9)); });
    }
    // Joining comes before the count is read, and a std::thread destroyed while still joinable
    // would terminate the process.
    for (std::thread& reader : readers) {
        reader.join();
    }
    // A lookup of another occurrence after the threads are done must reuse the built map, so the
    // count stays at 1.
    EXPECT_EQ(lazy.location(emptyOccurrence, 0), Location("file:///n.vesk", 10, 2));
    EXPECT_EQ(builds, 1);
}

TEST(SourceMapRecords, PrintInRecordForm) {
    EXPECT_EQ(Location("file:///m.vesk", 3, 5).toString(), "Location[uri=file:///m.vesk, line=3, column=5]");
    EXPECT_EQ(RuntimeSourceMap::Occurrence(Location("u", 1, 1), {{2, Location("u", 2, 3)}}).toString(),
              "Occurrence[root=Location[uri=u, line=1, column=1], nodes={2=Location[uri=u, line=2, column=3]}]");
}

}  // namespace
}  // namespace vesk::truffle::testing
