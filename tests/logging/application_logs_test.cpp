/*
 * Exercises application logging from its settings to the delivered lines. A fixture supplies a
 * made-up environment, log defaults and providers whose outputs write each call into one shared
 * journal, so a test sets the fixture's fields, starts the logs, emits events and compares the
 * journal. Failures of an output go to a separate error writer, while wrong settings make the
 * start itself throw. The last tests run the real console and file outputs and compare their exact
 * text.
 */
#include "logging/application_logs.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "logging/log_outputers.hpp"

namespace vesk::logging {
namespace {

using execution::ApplicationLogLevel;
using Level = ApplicationLogLevel;

// Gathers all text in memory, so there is nothing to flush and no error to report; tests compare
// the whole text since the start.
class CollectingWriter final : public execution::TextWriter {
public:
    void write(std::string_view text) override { text_ += text; }
    void flush() override {}
    [[nodiscard]] bool checkError() const override { return false; }
    [[nodiscard]] const std::string& text() const noexcept { return text_; }

private:
    std::string text_;
};

// What the outputs of one test saw, shared by every output it makes.
struct Journal {
    std::vector<std::string> lines;  // "name LEVEL source message", "name open k=v", "name flush", "name close"
};

// Takes the place of any output by name and journals each call. The name "failing" makes output
// and flush throw, while open and close still succeed.
class RecordingOutputer final : public LogOutputer {
public:
    RecordingOutputer(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}

    void open(const std::map<std::string, std::string>& options) override {
        std::string text = name_ + " open";
        // The map is ordered by key, so the options appear in the same order on each run.
        for (const auto& [key, value] : options) {
            text += " " + key + "=" + value;
        }
        journal_.lines.push_back(text);
    }
    void output(const RunLogRecord& event) override {
        // Throws before journalling, so this output leaves no event lines behind.
        if (name_ == "failing") {
            throw std::runtime_error("disk full");
        }
        journal_.lines.push_back(name_ + " " + std::string(execution::name(event.level)) + " " + event.source + " " +
                                 event.message);
        // Runs after the event's own line is journalled, so whatever the hook logs comes after it.
        if (onOutput) {
            onOutput();
        }
    }
    void flush() override {
        // Journalled before the throw, to show that the flush was tried.
        journal_.lines.push_back(name_ + " flush");
        if (name_ == "failing") {
            throw std::runtime_error("flush refused");
        }
    }
    void close() override { journal_.lines.push_back(name_ + " close"); }

    // Empty unless a test sets it; lets an output log during its own delivery.
    std::function<void()> onOutput;

private:
    std::string name_;
    // The journal belongs to the fixture and must outlive the outputs.
    Journal& journal_;
};

// Member order matters: the journal and the error writer stand before the logs, so they are built
// first and destroyed last, while outputs may still refer to them. The settings and providers
// capture this fixture's address, so it must stay in place while they are in use.
struct Fixture {
    std::map<std::string, std::string> environment;
    std::vector<std::string> defaults;
    bool debug = false;
    Journal journal;
    std::shared_ptr<CollectingWriter> errors = std::make_shared<CollectingWriter>();
    // Gives the same instant on every call, so no result depends on the real time.
    ApplicationLogs logs{errors, [] { return RunLogRecord{1700000000, 5, Level::INFO, {}, {}}; }};

    // Copies the defaults and the debug flag as they are now, but looks up the environment through
    // the fixture at each call. Set all three before start().
    ApplicationLogSettings settings() {
        ApplicationLogSettings settings;
        settings.environment = [this](std::string_view name) -> std::optional<std::string> {
            const auto found = environment.find(std::string(name));
            // An absent variable gives nullopt, which is not the same as one that is set to an
            // empty text.
            return found == environment.end() ? std::nullopt : std::optional(found->second);
        };
        // The two standard names are bound to recorders as well, so the choice of a default
        // destination shows in the journal without touching the console or the disk. The names are
        // literals, so the captured pointers stay valid.
        for (const char* name : {"a", "b", "failing", "std.logging.ConsoleLogOutputer",
                                 "std.logging.FileLogOutputer"}) {
            settings.providers.push_back(
                {name, [this, name] { return std::make_unique<RecordingOutputer>(name, journal); }});
        }
        settings.defaults = defaults;
        settings.debug = debug;
        return settings;
    }

    void start() { logs.start(settings()); }

    // Emits one event of every level from `source` and keeps only the delivered lines.
    std::vector<std::string> emitEveryLevel(std::string_view source = "app") {
        // Drops the lines from opening the outputs, which would otherwise come before the events.
        journal.lines.clear();
        for (const auto level : {Level::DEBUG, Level::INFO, Level::WARN, Level::ERROR}) {
            logs.emit(level, source, "m");
        }
        return journal.lines;
    }
};

// Returns the message of the configuration failure, or an empty text if the start succeeded, which
// then matches no expected message. Other failure types pass through to the test.
std::string startFailure(Fixture& fixture) {
    try {
        fixture.start();
    } catch (const LogConfigurationError& failure) {
        return failure.what();
    }
    return "";
}

TEST(ApplicationLogs, LevelsOfTheBaseAndOfEachDestination) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        bool debug;
        std::vector<std::string> delivered;
    };
    const std::string one = R"([{"name":"a"}])";
    // In the row with two destinations, the first has its own level and takes ERROR only; the
    // second has a null level and falls back to the base, debug, so it takes all four. For ERROR
    // both deliver, in the order of the configuration.
    const Case cases[] = {
        {"default is info", {{"VESK_LOG_OUTPUTS", one}}, false, {"a INFO app m", "a WARN app m", "a ERROR app m"}},
        {"warn drops info", {{"VESK_LOG_OUTPUTS", one}, {"VESK_LOG_LEVEL", "warn"}}, false,
         {"a WARN app m", "a ERROR app m"}},
        {"off drops everything", {{"VESK_LOG_OUTPUTS", one}, {"VESK_LOG_LEVEL", "off"}}, false, {}},
        {"a destination's own level wins over the base",
         {{"VESK_LOG_OUTPUTS", R"([{"name":"a","level":"error"},{"name":"b","level":null}])"},
          {"VESK_LOG_LEVEL", "debug"}},
         false,
         {"b DEBUG app m", "b INFO app m", "b WARN app m", "a ERROR app m", "b ERROR app m"}},
        {"debug logging wins over every level", {{"VESK_LOG_OUTPUTS", R"([{"name":"a","level":"off"}])"}}, true,
         {"a DEBUG app m", "a INFO app m", "a WARN app m", "a ERROR app m"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture per row, so no output, level or journal line carries over.
        Fixture fixture;
        fixture.environment = c.environment;
        fixture.debug = c.debug;
        fixture.start();
        EXPECT_EQ(fixture.emitEveryLevel(), c.delivered);
    }
}

// A source matches if it equals the route's source or continues it after a dot. So
// "veyport.desktop" is taken, but "veyportx" is not, although it starts with the same letters.
TEST(ApplicationLogs, RouteForAPackageTakesItsSubPackagesOnly) {
    Fixture fixture;
    fixture.environment = {{"VESK_LOG_OUTPUTS", R"([{"name":"a","source":"veyport","options":{"k":"v"}}])"}};
    fixture.start();
    EXPECT_EQ(fixture.journal.lines, std::vector<std::string>{"a open k=v"});
    for (const auto& [source, taken] : {std::pair{"veyport", true}, std::pair{"veyport.desktop", true},
                                        std::pair{"veyportx", false}, std::pair{"", false},
                                        std::pair{"other.veyport", false}}) {
        fixture.journal.lines.clear();
        fixture.logs.emit(Level::INFO, source, "m");
        EXPECT_EQ(fixture.journal.lines.size(), taken ? 1U : 0U) << source;
    }
}

TEST(ApplicationLogs, ConfigurationFailures) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> defaults;
        std::string failure;
    };
    // Messages are compared in full. Structural faults name their place by a path from the root
    // "$", so "$[0].options.n" is option n of the first output. Levels are case-sensitive: "WARN"
    // is refused where "warn" is accepted. Two log defaults are refused even when both are empty
    // lists.
    const Case cases[] = {
        {"upper-case base level", {{"VESK_LOG_LEVEL", "WARN"}}, {}, "Invalid log level: WARN"},
        {"unknown destination level", {{"VESK_LOG_OUTPUTS", R"([{"name":"a","level":"verbose"}])"}}, {},
         "Invalid log level: verbose"},
        {"unknown output", {{"VESK_LOG_OUTPUTS", R"([{"name":"nowhere"}])"}}, {}, "Unknown log output: nowhere"},
        {"duplicate output", {{"VESK_LOG_OUTPUTS", R"([{"name":"a"},{"name":"a"}])"}}, {}, "Duplicate log output: a"},
        {"two log defaults", {}, {"[]", "[]"}, "Multiple application log defaults"},
        {"unknown member", {{"VESK_LOG_OUTPUTS", R"([{"name":"a","colour":"red"}])"}}, {},
         "Invalid log outputs at $[0].colour: unknown member"},
        {"missing name", {{"VESK_LOG_OUTPUTS", R"([{"level":"info"}])"}}, {},
         "Invalid log outputs at $[0].name: missing member"},
        {"duplicate member", {{"VESK_LOG_OUTPUTS", R"([{"name":"a","name":"b"}])"}}, {},
         "Invalid log outputs at $[0].name: duplicate member"},
        {"option not a text", {{"VESK_LOG_OUTPUTS", R"([{"name":"a","options":{"n":1}}])"}}, {},
         "Invalid log outputs at $[0].options.n: text expected"},
        {"not a list", {{"VESK_LOG_OUTPUTS", R"({"name":"a"})"}}, {}, "Invalid log outputs at $: list expected"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.environment = c.environment;
        fixture.defaults = c.defaults;
        EXPECT_EQ(startFailure(fixture), c.failure);
    }
    // The first list is complete, so the fault is the text after it. This is reported by offset
    // rather than by path, and the test leaves the exact offset open.
    Fixture trailing;
    trailing.environment = {{"VESK_LOG_OUTPUTS", R"([] [])"}};
    EXPECT_NE(startFailure(trailing).find("Invalid log outputs at offset"), std::string::npos);
}

TEST(ApplicationLogs, DestinationsWhenNothingIsConfigured) {
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        std::vector<std::string> defaults;
        std::string opened;
    };
    // Each row adds a source that beats those before it: the console is the last resort, then the
    // host's log folder, then the program's defaults, and the environment's outputs win over them.
    const Case cases[] = {
        {"console", {}, {}, "std.logging.ConsoleLogOutputer open"},
        {"the host's log folder", {{"VESK_WINDOWED_LOG_DIRECTORY", "/logs"}}, {},
         "std.logging.FileLogOutputer open directory=/logs"},
        {"the program's log defaults", {{"VESK_WINDOWED_LOG_DIRECTORY", "/logs"}}, {R"([{"name":"b"}])"}, "b open"},
        {"the environment's outputs first", {{"VESK_LOG_OUTPUTS", R"([{"name":"a"}])"}}, {R"([{"name":"b"}])"},
         "a open"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture fixture;
        fixture.environment = c.environment;
        fixture.defaults = c.defaults;
        fixture.start();
        // Compares the whole journal, so a second destination opened by mistake would fail too.
        EXPECT_EQ(fixture.journal.lines, std::vector<std::string>{c.opened});
    }
}

TEST(ApplicationLogs, FailingRouteIsReportedOnceAndTheOthersKeepTheirEvents) {
    Fixture fixture;
    // The failing output comes first, so its exception would keep the event from the other one if
    // it were not caught per route.
    fixture.environment = {{"VESK_LOG_OUTPUTS", R"([{"name":"failing"},{"name":"a"}])"}};
    fixture.start();
    fixture.journal.lines.clear();
    fixture.logs.emit(Level::INFO, "app", "one");
    fixture.logs.emit(Level::INFO, "app", "two");
    EXPECT_EQ(fixture.journal.lines, (std::vector<std::string>{"a INFO app one", "a INFO app two"}));
    // Two events failed but only the first is reported, which keeps a broken output from flooding
    // the error stream.
    EXPECT_EQ(fixture.errors->text(), "Log output failing failed: disk full\n");

    fixture.journal.lines.clear();
    // A flush that throws must stop neither the close of the same output nor the closing of the
    // next one. Its failure is reported even though this output has already been reported once.
    fixture.logs.close();
    EXPECT_EQ(fixture.journal.lines,
              (std::vector<std::string>{"failing flush", "failing close", "a flush", "a close"}));
    EXPECT_EQ(fixture.errors->text(),
              "Log output failing failed: disk full\nCannot close log output failing: flush refused\n");
}

// An output that received its own nested event would log again and recurse without end. While it
// delivers, it is left out, but the other outputs still get the nested event.
TEST(ApplicationLogs, OutputThatLogsWhileDeliveringDoesNotGetItsOwnEvent) {
    Fixture fixture;
    fixture.environment = {{"VESK_LOG_OUTPUTS", R"([{"name":"a"},{"name":"b"}])"}};
    ApplicationLogSettings settings = fixture.settings();
    // The first provider is "a", as settings() lists it first; its factory is replaced to add the
    // hook.
    settings.providers[0].create = [&] {
        auto outputer = std::make_unique<RecordingOutputer>("a", fixture.journal);
        outputer->onOutput = [&] { fixture.logs.emit(Level::WARN, "a.internal", "nested"); };
        return outputer;
    };
    // Passes the changed settings directly, because the fixture's own start() would build new ones
    // without the hook.
    fixture.logs.start(settings);
    fixture.journal.lines.clear();
    fixture.logs.emit(Level::INFO, "app", "m");
    // The nested event is delivered in full before the outer one moves on, so "b" sees it ahead of
    // "m".
    EXPECT_EQ(fixture.journal.lines, (std::vector<std::string>{"a INFO app m", "b WARN a.internal nested",
                                                               "b INFO app m"}));
}

TEST(ConsoleLogOutputer, WritesOneLineThatMessagesCannotBreak) {
    const auto errors = std::make_shared<CollectingWriter>();
    ConsoleLogOutputer console(errors, utcLogTime);
    // Line breaks, the escape character and the two UTF-8 bytes of U+0085 must come out as visible
    // escapes. The forged part stays on the same line as harmless text, since the only real
    // newline is the one at the end.
    console.output({1700000000, 5, Level::WARN, "veyport.desktop", "first\nforged [ERROR] line\r\x1b[2J\xc2\x85"});
    EXPECT_EQ(errors->text(),
              "2023-11-14T22:13:20.000000005Z [WARN] veyport.desktop first\\nforged [ERROR] line\\r\\u001B[2J\\u0085\n");
}

// Binary mode keeps line ends as written. A file that cannot be opened gives an empty text, which
// shows up as a mismatch in the caller.
std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(FileLogOutputer, WritesJsonLinesIntoTheRunLogStore) {
    // The process id keeps test processes running at the same time apart; the removal below clears
    // what an earlier run with the same id may have left.
    const auto root = std::filesystem::temp_directory_path() / ("vesk-app-logs-" + std::to_string(::getpid()));
    std::filesystem::remove_all(root);
    FileLogOutputer output({root, "/nonexistent-home", "veyport.desktop"});
    // The relative directory is resolved against the first path given above, hence root / "logs".
    // A leading plus sign is accepted in the number.
    output.open({{"directory", "logs"}, {"segmentBytes", "+1000"}});
    output.output({1700000000, 5, Level::INFO, "veyport.desktop", "started \"relay\"\n"});
    output.output({1700000001, 0, Level::ERROR, "veyport", "stopped"});
    // Both events together are well below 1000 bytes, so they are expected in the first segment.
    // The path is taken while the output is open, and the file is read after close().
    const auto segment = output.file()->runDirectory() / "events-1.jsonl";
    EXPECT_EQ(output.file()->runDirectory().parent_path(), root / "logs");
    output.flush();
    output.close();
    EXPECT_EQ(readFile(segment),
              "{\"schemaVersion\":1,\"epochSecond\":1700000000,\"nanosecond\":5,\"level\":\"INFO\","
              "\"source\":\"veyport.desktop\",\"message\":\"started \\\"relay\\\"\\n\"}\n"
              "{\"schemaVersion\":1,\"epochSecond\":1700000001,\"nanosecond\":0,\"level\":\"ERROR\","
              "\"source\":\"veyport\",\"message\":\"stopped\"}\n");
    // Failed EXPECT checks do not leave the test, so this cleanup still runs after them; an
    // exception would skip it.
    std::filesystem::remove_all(root);
}

TEST(FileLogOutputer, RefusesLimitsThatAreNoPositiveNumbers) {
    // "0" parses but is not positive, while "ten" and the empty text are no numbers at all and are
    // quoted in the message.
    for (const auto& [value, failure] : {std::pair{"0", "log retention limits must be positive"},
                                         std::pair{"ten", "For input string: \"ten\""},
                                         std::pair{"", "For input string: \"\""}}) {
        FileLogOutputer output({"/nonexistent", "/nonexistent", ""});
        try {
            output.open({{"directory", "/nonexistent/logs"}, {"segmentBytes", value}});
            ADD_FAILURE() << "no failure for " << value;
        } catch (const base::ArgumentError& error) {
            EXPECT_EQ(std::string(error.what()), failure);
        }
    }
    // An empty setting means the folder below the home directory, named after the program, or
    // "application" if the program has no name.
    EXPECT_EQ(logDirectory("", {"/work", "/home/u", ""}), std::filesystem::path("/home/u/.vesk/log/application"));
    EXPECT_EQ(logDirectory("", {"/work", "/home/u", "veyport.desktop"}),
              std::filesystem::path("/home/u/.vesk/log/veyport.desktop"));
    // A relative setting is joined to the working directory and then normalized: /work/a/../b
    // becomes /work/b.
    EXPECT_EQ(logDirectory("a/../b", {"/work", "/home/u", ""}), std::filesystem::path("/work/b"));
}

}  // namespace
}  // namespace vesk::logging
