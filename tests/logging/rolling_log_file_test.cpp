/*
 * Checks a log that writes records into numbered segment files, one folder per run, and deletes
 * old segments by age and by total size. The fixture gives each test its own temporary root and a
 * fixed current time, builds folders that look like earlier runs, and opens logs with small limits
 * so that single writes trigger rotation and pruning. A run counts as live while the lock on its
 * .active file is held, and the last tests hold that lock in this process and in a forked one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/failure.hpp"
#include "execution/io_error.hpp"
#include "logging/rolling_log_file.hpp"
#include "support/failures.hpp"

namespace vesk::logging {
namespace {

using namespace vesk::testing;
namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using namespace std::chrono_literals;

// Seconds in a day, the unit in which finishedRun and setModified callers give ages.
constexpr std::int64_t days = 86400;

class RollingLogFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "vesk-log-test-XXXXXX").string();
        // mkdtemp creates the folder and fills in the X characters in place, so pattern holds the
        // real path afterwards. The log root is a subfolder that does not exist yet, which lets a
        // test see whether opening a log created it.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = fs::path(pattern) / "log";
    }
    // Removes the folder made by mkdtemp, one level above the log root.
    void TearDown() override { fs::remove_all(root_.parent_path()); }

    // A run folder of an earlier run with segments of the given sizes, each
    // modified `ageSeconds` before `now_`.
    fs::path finishedRun(const std::string& number,
                         const std::vector<std::pair<std::int64_t, std::int64_t>>& segments) {
        const fs::path run = root_ / ("vesk-run-" + number);
        fs::create_directories(run);
        // The file exists but nobody locks it, which is what marks the run as finished.
        std::ofstream(run / ".active").close();
        int index = 1;
        for (const auto& [size, ageSeconds] : segments) {
            const fs::path segment = run / ("events-" + std::to_string(index++) + ".jsonl");
            std::ofstream(segment) << std::string(static_cast<std::size_t>(size), 'x');
            // The temporary stream of the line before is already closed here; writing after this
            // call would set the modification time anew.
            setModified(segment, now_ - std::chrono::seconds(ageSeconds));
        }
        return run;
    }

    static void setModified(const fs::path& path, Clock::time_point when) {
        const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
        // The first entry is the access time and the second the modification time, each split into
        // whole seconds and the remaining nanoseconds: 1500000000 becomes 1 and 500000000.
        const timespec times[2] = {{nanos / 1000000000, nanos % 1000000000}, {nanos / 1000000000, nanos % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    }

    std::unique_ptr<RollingLogFile> open(std::int64_t segmentBytes, std::int64_t retainDays, std::int64_t totalBytes) {
        // The log reads the time through the fixture, so it must not be used after the fixture is
        // gone.
        return std::make_unique<RollingLogFile>(root_, segmentBytes, retainDays, totalBytes, [this] { return now_; });
    }

    static std::vector<std::string> names(const fs::path& folder) {
        std::vector<std::string> found;
        if (fs::exists(folder)) {
            for (const auto& entry : fs::directory_iterator(folder)) {
                found.push_back(entry.path().filename().string());
            }
        }
        // Directory iteration has no defined order, so names are sorted before comparison;
        // ".active" comes first because a dot sorts before letters.
        std::sort(found.begin(), found.end());
        return found;
    }

    fs::path root_;
    Clock::time_point now_ = Clock::now();
};

TEST_F(RollingLogFileTest, RefusesLimitsBelowOneWithoutTouchingTheDisk) {
    // Each row breaks a different limit and keeps the other two valid.
    for (const auto& [segment, retain, total] : std::vector<std::tuple<std::int64_t, std::int64_t, std::int64_t>>{
             {0, 7, 100}, {100, 0, 100}, {100, 7, -1}}) {
        const auto failure = failureOf<base::ArgumentError>([&] { open(segment, retain, total); });
        ASSERT_TRUE(failure);
        EXPECT_EQ(failure->message(), "log retention limits must be positive");
    }
    EXPECT_FALSE(fs::exists(root_));
}

TEST_F(RollingLogFileTest, SegmentsRollOverAndNeverSplitARecord) {
    auto log = open(100, 7, 1'000'000);
    const fs::path run = log->runDirectory();
    EXPECT_TRUE(run.filename().string().starts_with("vesk-run-"));
    // The folder and its marker exist from the start, but a segment file appears only with the
    // first write.
    EXPECT_EQ(names(run), (std::vector<std::string>{".active"}));
    EXPECT_EQ(log->write(std::string(60, 'a')), 60);
    EXPECT_EQ(log->write(std::string(40, 'b')), 40);   // exactly full: same segment
    EXPECT_EQ(log->write(std::string(1, 'c')), 1);     // would pass the limit: segment 2
    EXPECT_EQ(log->write(std::string(250, 'd')), 250); // larger than a segment: whole, in segment 3
    log->close();
    EXPECT_EQ(names(run), (std::vector<std::string>{".active", "events-1.jsonl", "events-2.jsonl", "events-3.jsonl"}));
    // The records of 60 and 40 bytes together; a record that fills the segment exactly does not
    // start a new one.
    EXPECT_EQ(fs::file_size(run / "events-1.jsonl"), 100u);
    EXPECT_EQ(fs::file_size(run / "events-2.jsonl"), 1u);
    EXPECT_EQ(fs::file_size(run / "events-3.jsonl"), 250u);
    const auto failure = failureOf<execution::IoError>([&] { log->write("late"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "log file is closed");
}

TEST_F(RollingLogFileTest, ARunThatWritesNothingLeavesNothingBehind) {
    auto log = open(100, 7, 1000);
    const fs::path run = log->runDirectory();
    EXPECT_TRUE(fs::exists(run / ".active"));
    log->close();
    // Closing removes the run's folder if no segment was written, while the root stays.
    EXPECT_FALSE(fs::exists(run));
    EXPECT_TRUE(fs::exists(root_));
}

TEST_F(RollingLogFileTest, PrunesOldestSegmentsOfFinishedRunsToTheTotalAndRemovesEmptiedFolders) {
    const fs::path older = finishedRun("1", {{100, 300}, {100, 200}});
    const fs::path newer = finishedRun("2", {{100, 100}, {100, 50}});
    // Opening a log prunes by itself, before any write. Stopping after two segments would leave
    // 200 bytes, still above 150.
    auto log = open(1000, 7, 150);
    // 400 bytes on disk: the three oldest go (leaving 100), which empties run 1.
    EXPECT_FALSE(fs::exists(older));
    EXPECT_EQ(names(newer), (std::vector<std::string>{".active", "events-2.jsonl"}));
    log->close();
}

TEST_F(RollingLogFileTest, RotationCountsThePendingRecord) {
    const fs::path earlier = finishedRun("5", {{100, 10}});
    auto log = open(50, 7, 200);
    EXPECT_TRUE(fs::exists(earlier / "events-1.jsonl"));
    // Fills the 50-byte segment exactly, so each of the following writes has to rotate.
    log->write(std::string(50, 'a'));
    log->write(std::string(50, 'b'));  // rotation: 100 + 50 + 50 pending = 200, within the total
    EXPECT_TRUE(fs::exists(earlier / "events-1.jsonl"));
    log->write(std::string(50, 'c'));  // 100 + 100 + 50 pending > 200: the oldest (the earlier run's) goes
    EXPECT_FALSE(fs::exists(earlier));
    log->close();
    // The run's own 150 bytes fit the total of 200 once the earlier run is gone. The folder's path
    // can still be asked for after closing.
    EXPECT_EQ(names(log->runDirectory()),
              (std::vector<std::string>{".active", "events-1.jsonl", "events-2.jsonl", "events-3.jsonl"}));
}

TEST_F(RollingLogFileTest, PrunesSegmentsOlderThanTheRetentionEvenUnderTheTotal) {
    // The ages are one second past the seven days, exactly seven days, and one second. With 30
    // bytes against a total of 1000000, only age can remove anything.
    const fs::path run = finishedRun("3", {{10, 7 * days + 1}, {10, 7 * days}, {10, 1}});
    auto log = open(1000, 7, 1'000'000);
    // The segment modified exactly at the cutoff stays.
    EXPECT_EQ(names(run), (std::vector<std::string>{".active", "events-2.jsonl", "events-3.jsonl"}));
    log->close();
}

TEST_F(RollingLogFileTest, IgnoresForeignEntriesAndKeepsFinishedFoldersWithoutSegments) {
    fs::create_directories(root_ / "vesk-run-9");  // no .active
    // These 500 bytes are far above the total of 10, yet they stay, because a folder without the
    // marker is not treated as a run.
    std::ofstream(root_ / "vesk-run-9" / "events-1.jsonl") << std::string(500, 'x');
    std::ofstream(root_ / "vesk-run-file") << "not a folder";
    // Has the marker but no segments. A finished folder is removed when pruning empties it, not
    // for being empty already.
    const fs::path bare = finishedRun("4", {});
    fs::create_directories(root_ / "other");
    auto log = open(1000, 7, 10);
    EXPECT_TRUE(fs::exists(root_ / "vesk-run-9" / "events-1.jsonl"));
    EXPECT_TRUE(fs::exists(root_ / "vesk-run-file"));
    EXPECT_TRUE(fs::exists(bare / ".active"));
    log->close();
}

TEST_F(RollingLogFileTest, CurrentRunsOwnOldSegmentsArePrunedToo) {
    auto log = open(10, 7, 25);
    log->write(std::string(10, 'a'));
    log->write(std::string(10, 'b'));
    log->write(std::string(10, 'c'));  // 20 + 10 pending passes 25? no: 30 > 25, segment 1 goes
    // Removing one segment brings 30 bytes down to 20, which is within 25, so pruning stops there.
    log->close();
    EXPECT_EQ(names(log->runDirectory()), (std::vector<std::string>{".active", "events-2.jsonl", "events-3.jsonl"}));
}

TEST_F(RollingLogFileTest, PruningEveryCurrentSegmentKeepsTheRunFolderWritable) {
    auto log = open(10, 7, 5);
    log->write(std::string(10, 'a'));
    // 10 on disk + 10 pending > 5: segment 1, the run's only one, goes.
    EXPECT_EQ(log->write(std::string(10, 'b')), 10);
    // Numbering goes on after a prune: the new segment is number 2 even though number 1 no longer
    // exists.
    EXPECT_EQ(names(log->runDirectory()), (std::vector<std::string>{".active", "events-2.jsonl"}));
    // The total of 5 is smaller than any of these records, yet each is still written whole, after
    // the previous segment has been removed to make room.
    EXPECT_EQ(log->write(std::string(10, 'c')), 10);
    log->close();
    EXPECT_EQ(names(log->runDirectory()), (std::vector<std::string>{".active", "events-3.jsonl"}));
    EXPECT_EQ(fs::file_size(log->runDirectory() / "events-3.jsonl"), 10u);
}

TEST_F(RollingLogFileTest, ALiveRunOfThisProcessIsNeverPruned) {
    auto live = open(10, 7, 1'000'000);
    live->write(std::string(10, 'x'));
    const fs::path liveRun = live->runDirectory();
    // Thirty days is past the retention and 10 bytes is above the other log's total of 1, so both
    // rules would remove this segment if its run were not live.
    setModified(liveRun / "events-1.jsonl", now_ - std::chrono::seconds(30 * days));
    auto other = open(10, 7, 1);  // another run in the same process: a separate open file probes the lock
    EXPECT_TRUE(fs::exists(liveRun / "events-1.jsonl"));
    other->close();
    live->close();
    auto later = open(10, 7, 1);  // the run has finished now
    // With the lock released by close, the same limits now remove the segment and, as it was the
    // only one, the folder too.
    EXPECT_FALSE(fs::exists(liveRun));
    later->close();
}

TEST_F(RollingLogFileTest, ALiveRunOfAnotherProcessIsCountedButNeverPruned) {
    const fs::path liveRun = finishedRun("42", {{100, 30 * days}});
    // The first pipe tells the parent that the child holds the lock; the second tells the child
    // when to end. Without the first, the log could be opened before the lock is taken and the run
    // would look finished.
    int locked[2];
    int release[2];
    ASSERT_EQ(::pipe(locked), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int active = ::open((liveRun / ".active").c_str(), O_WRONLY);
        // The lock lasts as long as the child keeps this descriptor open, which is until it exits.
        const bool ok = active >= 0 && ::flock(active, LOCK_EX) == 0;
        const char signal = ok ? 'y' : 'n';
        (void)!::write(locked[1], &signal, 1);
        // Blocks with the lock held until the parent writes. The child then leaves through _exit,
        // which skips exit handlers and destructors, so the fixture's cleanup runs in the parent
        // alone.
        char done = 0;
        (void)!::read(release[0], &done, 1);
        ::_exit(0);
    }
    char signal = 0;
    ASSERT_EQ(::read(locked[0], &signal, 1), 1);
    ASSERT_EQ(signal, 'y');

    // The live segment is 30 days old and stays all the same; its 100 bytes leave 20 for this run
    // under the total of 120.
    auto log = open(10, 7, 120);
    log->write(std::string(10, 'a'));
    log->write(std::string(10, 'b'));  // 100 live + 10 + 10 pending = 120: within
    log->write(std::string(10, 'c'));  // 130 > 120: this run's own oldest segment goes instead
    EXPECT_TRUE(fs::exists(liveRun / "events-1.jsonl"));
    EXPECT_FALSE(fs::exists(log->runDirectory() / "events-1.jsonl"));
    log->close();

    const char done = 'x';
    ASSERT_EQ(::write(release[1], &done, 1), 1);
    int status = 0;
    // Waiting for the child to end makes sure its lock is gone before the next log is opened;
    // otherwise the run could still count as live.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    for (const int descriptor : {locked[0], locked[1], release[0], release[1]}) {
        ::close(descriptor);
    }
    auto afterwards = open(10, 7, 120);  // the other process has ended: its expired segment goes
    EXPECT_FALSE(fs::exists(liveRun));
    afterwards->close();
}

}  // namespace
}  // namespace vesk::logging
