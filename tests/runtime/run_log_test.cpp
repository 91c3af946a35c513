// A whole run that writes its run log: the log start-up opens the store in the
// windowed log folder the host chose and registers it as a run resource; library
// records of the run reach the file; closing the run releases the store.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "execution/memory_writer.hpp"
#include "logging/dependency_logger.hpp"
#include "logging/rolling_log_file.hpp"
#include "logging/run_log_record.hpp"
#include "runtime/native_application_main.hpp"
#include "runtime/test_programs.hpp"

namespace vesk::runtime {
namespace {

namespace fs = std::filesystem;
using execution::ApplicationLogEvent;
using execution::ExecutionState;

// The part of the standard library's log start-up that the host relies on.
void startFileLog(ExecutionState& state) {
    // The host passes its chosen folder through the run's environment. Using at makes a missing
    // variable fail here instead of giving an empty path.
    const fs::path folder = state.context().environment().at("VESK_WINDOWED_LOG_DIRECTORY");
    auto store = std::make_shared<logging::RollingLogFile>(folder, logging::RollingLogFile::defaultSegmentBytes,
                                                           logging::RollingLogFile::defaultRetentionDays,
                                                           logging::RollingLogFile::defaultTotalBytes);
    state.resources().registerResource("Application log", store);
    // The first function writes one encoded record for each event and the second flushes. Both
    // capture the shared pointer, so the store outlives this function. The fixed time of
    // 1700000000 seconds and 0 nanoseconds lets the test compare the whole line exactly.
    state.logs().bind(
        [store](const ApplicationLogEvent& event) {
            store->write(logging::encodeRunLogRecord(
                logging::RunLogRecord{1700000000, 0, event.level, event.source, event.message}));
        },
        [store] { store->flush(); });
}

TEST(RunLog, ARunWritesItsLibraryRecordsIntoTheWindowedLogFolder) {
    std::string pattern = (fs::temp_directory_path() / "vesk-run-log-XXXXXX").string();
    // mkdtemp replaces the X characters in place, which is why the pattern is a mutable string and
    // the path is built from it only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path local(pattern);

    const auto output = std::make_shared<testing::MemoryWriter>();
    const auto error = std::make_shared<testing::MemoryWriter>();
    // Error and contextError share one writer, so a single check for empty text covers both.
    const HostProcess host{
        .environment = {{"LOCALAPPDATA", local.string()}, {"VESK_APPLICATION_EXECUTABLE", "/apps/Veyport.exe"}},
        .workingDirectory = local,
        .executablePath = "/unused",
        .output = output,
        .error = error,
        .contextError = error,
        .input = std::make_shared<execution::EmptyInput>(),
        .platform = execution::PlatformServices::placeholder(),
    };
    // The main function ignores its state and logs through the process-wide provider. Its record
    // can reach the file only if the run has connected that provider to the log bound by
    // startFileLog, the second target.
    const auto executable = std::make_shared<const ExecutableProgram>(
        std::make_shared<testing::FunctionTarget>([](ExecutionState&) {
            logging::DependencyLogProvider::process().logger("io.micronaut.http")->info("listening on {}", 18080);
        }),
        std::make_shared<testing::FunctionTarget>(startFileLog), std::make_shared<testing::NoAnnotations>(),
        std::make_shared<testing::NoValues>(), std::make_shared<testing::NoTables>(),
        std::make_shared<testing::NoBridgeTargets>());
    const NativeApplicationProgram program(
        std::make_shared<const PreparedTruffleProgram>(std::make_shared<testing::TestTranslator>(), executable),
        std::make_shared<testing::RecordingLinkage>(execution::JarBindingRuntime::placeholder()), "veyport.desktop",
        true);

    EXPECT_EQ(NativeApplicationMain::run(program, {}, host), 0);
    EXPECT_EQ(error->text(), "");

    // The last folder is the file name of VESK_APPLICATION_EXECUTABLE without its extension:
    // "/apps/Veyport.exe" gives "Veyport".
    const fs::path logFolder = local / "Programs" / "Vesk" / "log" / "Veyport";
    std::vector<fs::path> runs;
    for (const auto& entry : fs::directory_iterator(logFolder)) {
        runs.push_back(entry.path());
    }
    // Each run has its own entry in the folder, so one run leaves exactly one. This has to be an
    // ASSERT because runs[0] is used next.
    ASSERT_EQ(runs.size(), 1u);
    std::ifstream segment(runs[0] / "events-1.jsonl");
    std::stringstream content;
    content << segment.rdbuf();
    // The complete content is compared, so a second record or a changed field order would fail as
    // well.
    EXPECT_EQ(content.str(),
              "{\"schemaVersion\":1,\"epochSecond\":1700000000,\"nanosecond\":0,\"level\":\"INFO\","
              "\"source\":\"io.micronaut.http\",\"message\":\"listening on 18080\"}\n");

    // The run's lock on ".active" was released: a later run prunes it as finished.
    logging::RollingLogFile later(logFolder, 1, 1, 1);
    // With a limit of one byte in total, the finished run's record is already too large, so its
    // folder must be gone once this store has closed. Closing first also means that `later` no
    // longer uses the tree when it is removed.
    later.close();
    EXPECT_FALSE(fs::exists(runs[0]));
    fs::remove_all(local);
}

}  // namespace
}  // namespace vesk::runtime
