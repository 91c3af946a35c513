/*
 * Calls process, file and console intrinsics by id and checks the guest values or exceptions that
 * come back. A PlatformRun prepares an empty program with the standard intrinsics, holds its state
 * and forwards each call; FileCalls wraps it for readers and writers. Results are guest objects,
 * so the tests flatten their fields to text and compare strings, often row by row from tables.
 * Each test works in its own temporary folder, and the run's working directory and platform decide
 * which files and child processes the calls reach. A run has to outlive the helpers that refer to
 * it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/text_writer.hpp"
#include "platform/host/host_clock.hpp"
#include "platform/host/host_platform.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/compiled_program.hpp"
#include "truffle/intrinsics/process_capability.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/enum_value.hpp"
#include "truffle/values/string_value.hpp"

// The process, file and console intrinsics over a prepared program, called as the std
// texts call them, with operands made here.
namespace vesk::truffle {
namespace {

using vesk::truffle::testing::ProgramState;

using RuntimeValues::Value;
namespace fs = std::filesystem;

// Callable harness for one run. Calling the object with an intrinsic id and operands executes that
// intrinsic; the other members build operands and look up the guest types that some intrinsics
// need for their result.
class PlatformRun {
public:
    // Sets nothing but the working directory, so such a run has no platform of its own. The
    // process test uses this to get a call refused; tests that touch files pass settings from
    // hostFiles instead.
    explicit PlatformRun(const fs::path& workingDirectory)
        : PlatformRun(execution::ExecutionSettings{.workingDirectory = workingDirectory}) {}
    // The program has an empty main because nothing here runs guest code; preparing it supplies
    // the guest types that type() looks up and the state that the calls execute against.
    explicit PlatformRun(execution::ExecutionSettings context)
        : program_(PreparedProgram::prepare(runtime::probe::compileProbe("fun main() {\n}\n"), registry_)),
          state_(program_, std::move(context)) {}
    // Declaring the copy operations also keeps the compiler from adding moves, so a run stays at
    // one address and the reference held by FileCalls stays good for as long as the run lives.
    PlatformRun(const PlatformRun&) = delete;
    PlatformRun& operator=(const PlatformRun&) = delete;

    // Executes one intrinsic synchronously. The id has to be one the standard registry knows,
    // since the lookup result is used without a check. The type stays null for calls that need
    // none, such as a flush; calls that build a process completion, a reader or a writer get its
    // type here. The argument vector is taken by value and so lives until execute returns.
    Value operator()(abi::IntrinsicId id, std::vector<Value> arguments, const core::CoreType* type = nullptr) const {
        const IntrinsicCall call{Value(), arguments, type, &state_->context(), nullptr, nullptr, state_.get()};
        return registry_.find(id)->execute(call);
    }

    // Looks the type up among the aggregates of the prepared program, under package "std" with the
    // module and type name given. The result shares ownership, while the call operator takes a raw
    // pointer, so a caller has to keep the result at least until its call ends.
    [[nodiscard]] core::CoreTypePtr type(const std::string& packageName, const std::string& name) const {
        return program_->values().requireAggregate({"std", 1, packageName, name}).type;
    }
    // Copies the text byte for byte into a guest byte sequence; an embedded NUL is kept because
    // the iterators follow the string's length.
    [[nodiscard]] Value bytes(const std::string& text) const {
        return RuntimeValues::bytesValue(RuntimeValues::RuntimeType::of(type("std.io", "BytesValue")),
                                         std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    [[nodiscard]] Value strings(const std::vector<std::string>& texts) const {
        std::vector<Value> values;
        for (const std::string& text : texts) {
            values.push_back(RuntimeValues::string(base::utf8ToUtf16(text)));
        }
        // The list carries its full guest type, a non-null std.core.List of strings, spelled out
        // here because no guest code is there to create the list.
        const auto listType = RuntimeValues::RuntimeTypes::builtin(
            "std.core.List", {RuntimeValues::RuntimeTypes::stringType().shared()}, core::CoreValueCategory::VALUE,
            core::CoreNullability::NON_NULL);
        return RuntimeValues::ListValue::make(listType, std::move(values));
    }
    // Makes a guest map with exactly one entry, which is what lets the scripted runner test
    // compare the request's environment with a one-entry map.
    [[nodiscard]] Value environment(const std::string& name, const std::string& value) const {
        const auto string = RuntimeValues::RuntimeTypes::stringType().shared();
        const auto mapType = RuntimeValues::RuntimeTypes::builtin("std.core.Map", {string, string},
                                                                  core::CoreValueCategory::VALUE,
                                                                  core::CoreNullability::NON_NULL);
        auto map = RuntimeValues::MapValue::make(mapType);
        static_cast<void>(map->map().put(RuntimeValues::string(base::utf8ToUtf16(name)),
                                         RuntimeValues::string(base::utf8ToUtf16(value))));
        return map;
    }

private:
    // Member order matters: members are initialised in declaration order, preparing the program
    // reads the registry, and the state is made from the program. Destruction runs the other way,
    // so the state goes first, while the program and registry it was built on still exist.
    IntrinsicRegistry registry_ = standardIntrinsics();
    std::shared_ptr<const PreparedProgram> program_;
    ProgramState state_;
};

Value text(const std::string& value) { return RuntimeValues::string(base::utf8ToUtf16(value)); }

// The field of a guest object by name; the empty value when it has none.
Value fieldValue(const Value& object, const std::string& name) {
    const auto* value = RuntimeValues::asObject(object);
    for (const RuntimeValues::FieldPlan& plan : value->creationInfo()->fields()) {
        if (plan.name() == name) {
            return value->rawField(plan.key());
        }
    }
    return {};
}

// A field as text: strings as they are, integers and booleans in decimal, byte
// sequences as their bytes, null as "null", a Path as its value.
std::string field(const Value& object, const std::string& name) {
    const Value held = fieldValue(object, name);
    if (held.kind() == RuntimeValues::ValueKind::String) {
        return base::utf16ToUtf8(held.as<RuntimeValues::StringValue>().text());
    }
    if (held.kind() == RuntimeValues::ValueKind::Integer) {
        return std::to_string(held.asInteger());
    }
    if (held.kind() == RuntimeValues::ValueKind::Boolean) {
        return held.asBoolean() ? "true" : "false";
    }
    if (held.isNull()) {
        return "null";
    }
    if (held.kind() == RuntimeValues::ValueKind::Opaque) {
        const auto bytes = RuntimeValues::byteSequenceOf(held).bytes();
        return {bytes.begin(), bytes.end()};
    }
    if (held.kind() == RuntimeValues::ValueKind::Object) {
        // Goes one level down into the nested object's own "value" field. If that cannot be
        // rendered either, the fallback text names "value" and not the field first asked for.
        return field(held, "value");
    }
    if (held.kind() == RuntimeValues::ValueKind::Enum) {
        const auto& variant = held.as<RuntimeValues::EnumValue>();
        return base::utf16ToUtf8(variant.enumName()) + "." + base::utf16ToUtf8(variant.variantKey());
    }
    return "<no field " + name + ">";
}

class PlatformIntrinsicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime's main ignores SIGPIPE; the process runner relies on it
        // when a child does not read its input.
        ASSERT_NE(::signal(SIGPIPE, SIG_IGN), SIG_ERR);
        // Process id plus test name keeps test processes running at the same time apart. Removing
        // the folder first clears what an earlier process with the same id may have left, since
        // the tests count directory entries and expect some files to be absent.
        root_ = fs::temp_directory_path() / ("vesk-platform-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "work" / "sub");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

// A run whose platform is the host's files, relative to `directory`.
execution::ExecutionSettings hostFiles(const fs::path& directory) {
    return {.workingDirectory = directory,
            .platform = std::make_shared<platform::host::HostPlatform>(
                directory, std::make_shared<platform::host::HostSystemClock>())};
}

// One request and its expected completion. The expected columns hold text as field() renders it,
// so an exitCode of "null" means the guest field is null, not that a child printed that word.
struct ProcessCase {
    const char* name;
    std::string executable;
    std::vector<std::string> arguments;
    std::string directory;
    std::int64_t timeoutSeconds;
    std::int32_t maximumOutputBytes;
    std::string state;
    std::string exitCode;
    std::string stdout_;
    std::string input;  // only for a child that reads it: one that exits unread makes the feeding fail
};

// What reaches the runner and what comes back, as the module sees it; refused
// requests are completions, never failures that end the run.
TEST_F(PlatformIntrinsicsTest, ProcessRunCompletions) {
    const PlatformRun run(hostFiles(root_ / "work"));
    const auto completion = run.type("std.process", "ProcessCompletion");
    // The environment row prints the added variable, then "path" only if PATH is set and not
    // empty; "set:path" therefore proves that the one-entry map is laid over the inherited
    // environment and does not replace it. The last row passes a length of 3 because a plain C
    // string would end at the NUL and name the folder "a". A timed-out child still reports an exit
    // code, while a request that was refused or could not start has none.
    const ProcessCase cases[] = {
        {"exit status", "sh", {"-c", "printf out; exit 3"}, "", 5, 1024, "EXITED", "3", "out", ""},
        {"relative directory is the run's", "sh", {"-c", "pwd"}, "sub", 5, 1024, "EXITED", "0",
         (root_ / "work" / "sub").string() + "\n", ""},
        {"environment over the inherited", "sh", {"-c", "printf \"$VESK_PROBE:${PATH:+path}\""}, "", 5, 1024, "EXITED",
         "0", "set:path", ""},
        {"input is fed", "sh", {"-c", "cat"}, "", 5, 1024, "EXITED", "0", "fed", "fed"},
        {"budget of zero", "sh", {"-c", "printf lost"}, "", 5, 0, "EXITED", "0", "", ""},
        {"timed out", "sh", {"-c", "sleep 5"}, "", 0, 1024, "TIMED_OUT", "137", "", ""},
        {"missing executable", "vesk-no-such-executable", {}, "", 5, 1024, "START_FAILED", "null", "", ""},
        {"negative timeout", "sh", {"-c", "exit 0"}, "", -1, 1024, "INVALID_REQUEST", "null", "", ""},
        {"blank executable", " ", {}, "", 5, 1024, "INVALID_REQUEST", "null", "", ""},
        {"negative budget", "sh", {}, "", 5, -1, "INVALID_REQUEST", "null", "", ""},
        {"directory with a NUL", "sh", {}, std::string("a\0b", 3), 5, 1024, "INVALID_REQUEST", "null", "", ""},
    };
    for (const ProcessCase& row : cases) {
        // The timeout is passed as whole seconds and a second, finer argument. The row that should
        // time out has 0 seconds, so its limit comes from the finer part alone and the test need
        // not wait for the child's sleep to end.
        const bool timed = row.state == "TIMED_OUT";
        const Value result = run(abi::IntrinsicId::PROCESS_RUN,
                                 {text(row.executable), run.strings(row.arguments), text(row.directory),
                                  run.environment("VESK_PROBE", "set"), run.bytes(row.input),
                                  Value::ofLong(row.timeoutSeconds), Value::ofInteger(timed ? 200'000'000 : 0),
                                  Value::ofInteger(row.maximumOutputBytes)},
                                 completion.get());
        EXPECT_EQ(field(result, "state"), row.state) << row.name;
        EXPECT_EQ(field(result, "exitCode"), row.exitCode) << row.name;
        EXPECT_EQ(field(result, "stdout"), row.stdout_) << row.name;
        // Only the row with a budget of exactly zero loses output: its child prints "lost",
        // nothing is kept and the flag is set. The row with -1 is refused before a child could
        // print, so its flag stays false.
        EXPECT_EQ(field(result, "stdoutTruncated"), row.maximumOutputBytes == 0 ? "true" : "false") << row.name;
    }
}

// A platform whose process runner keeps the requests it is given and answers
// each with the same made-up result.
class ScriptedProcesses final : public execution::PlatformServices, public ProcessCapabilities {
public:
    class Runner final : public ProcessRunner {
    public:
        // Starts no process. The two streams differ in content and in their truncation flags, so a
        // completion that swapped stdout and stderr would fail the test.
        [[nodiscard]] ProcessResult run(const ProcessRequest& request, const OperationControl&) const override {
            requests.push_back(request);
            return {ProcessOutcome::EXITED, 7, {'o', 'u', 't'}, {'e', 'r', 'r'}, true, false};
        }
        // Mutable because run() is const in the interface, yet has to record what it was given.
        mutable std::vector<ProcessRequest> requests;
    };

    [[nodiscard]] const std::shared_ptr<const ProcessRunner>& processRunner() const override { return held_; }

    // Kept under its concrete type so that the test can reach the requests, which the
    // ProcessRunner interface does not offer.
    const std::shared_ptr<Runner> runner = std::make_shared<Runner>();

private:
    // The same runner under the interface type. The accessor returns a reference to a shared
    // pointer of exactly this type; converting on the fly would return a reference to a temporary.
    // It is declared after the public pointer because it is initialised from it.
    const std::shared_ptr<const ProcessRunner> held_ = runner;
};

// Child processes are the run's platform's: a runner given to the run sees
// the request as the intrinsic made it and its result is the completion; a
// platform without one refuses the call.
TEST_F(PlatformIntrinsicsTest, ProcessRunGoesToThePlatformsRunner) {
    const auto platform = std::make_shared<ScriptedProcesses>();
    const PlatformRun run(execution::ExecutionSettings{.workingDirectory = root_ / "work", .platform = platform});
    const auto completion = run.type("std.process", "ProcessCompletion");
    // Made once and used for both runs below, so the refused call differs from the successful one
    // in the platform and not in its operands.
    const std::vector<Value> arguments{text("tool"),    run.strings({"-v", "x y"}), text("sub"),
                                       run.environment("VESK_PROBE", "set"), run.bytes("in"),
                                       Value::ofLong(5),  Value::ofInteger(0),        Value::ofInteger(64)};
    const Value result = run(abi::IntrinsicId::PROCESS_RUN, arguments, completion.get());
    EXPECT_EQ(field(result, "state"), "EXITED");
    EXPECT_EQ(field(result, "exitCode"), "7");
    EXPECT_EQ(field(result, "stdout"), "out");
    EXPECT_EQ(field(result, "stderr"), "err");
    EXPECT_EQ(field(result, "stdoutTruncated"), "true");
    EXPECT_EQ(field(result, "stderrTruncated"), "false");
    ASSERT_EQ(platform->runner->requests.size(), 1U);
    const ProcessRequest& request = platform->runner->requests.front();
    EXPECT_EQ(request.executable(), "tool");
    EXPECT_EQ(request.arguments(), (std::vector<std::string>{"-v", "x y"}));
    // The guest passes "sub", but the runner receives the folder already resolved against the
    // run's working directory, so a runner need not know that directory.
    EXPECT_EQ(request.directory(), (root_ / "work" / "sub").lexically_normal());
    EXPECT_EQ(request.environment(), (std::map<std::string, std::string>{{"VESK_PROBE", "set"}}));
    EXPECT_EQ(request.input(), (std::vector<std::uint8_t>{'i', 'n'}));
    EXPECT_EQ(request.maximumOutputBytes(), 64);

    const PlatformRun without(root_ / "work");
    // The refusal is a StateError of the host side, not a guest exception and not a completion
    // with a failure state. Another exception type would leave the test body and fail it.
    try {
        static_cast<void>(without(abi::IntrinsicId::PROCESS_RUN, arguments, completion.get()));
        ADD_FAILURE() << "no failure";
    } catch (const base::StateError& failure) {
        EXPECT_STREQ(failure.what(), "process capability is unavailable");
    }
}

TEST_F(PlatformIntrinsicsTest, AtomicWriteReplacesRelativeToTheRunAndFailsAsFileException) {
    const PlatformRun run(hostFiles(root_ / "work"));
    // The folder "new" does not exist yet, so this first write has to create it; opening a writer
    // below a missing folder fails instead, as the open failure cases show. The second write then
    // has an existing file to replace.
    run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {text("new/state.txt"), run.bytes("first")});
    run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {text("new/state.txt"), run.bytes("second")});
    // Reads through the absolute path, which shows that the guest's relative path was resolved in
    // the run's folder and not in the test process's current one.
    std::ifstream in(root_ / "work" / "new" / "state.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");
    try {
        run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {text("sub"), run.bytes("a folder is in the way")});
        ADD_FAILURE() << "no failure";
    } catch (const VeskThrownException& thrown) {
        EXPECT_EQ(field(thrown.value(), "code"), "VESK-FS-IO");
        // The exception carries the path as the guest wrote it, not the resolved host path.
        EXPECT_EQ(field(thrown.value(), "path"), "sub");
    }
}

// A file that cannot be opened gives an empty string and no error, so an expectation of some
// content also covers the file's existence.
std::string contentOf(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Creates or truncates the file. The stream is a temporary, so it is flushed and closed at the end
// of the statement and the content can be read by the next one. A failed write is not reported
// here.
void writeFile(const fs::path& path, const std::string& content) { std::ofstream(path) << content; }

// The file resource intrinsics as std.filesystem calls them.
class FileCalls {
public:
    // Looks up both resource types once and keeps them alive for later calls. The run is held by
    // reference and has to outlive this object.
    explicit FileCalls(const PlatformRun& run)
        : run_(run),
          reader_(run.type("std.filesystem", "FileReaderValue")),
          writer_(run.type("std.filesystem", "FileWriterValue")) {}

    [[nodiscard]] Value openRead(const std::string& path) const {
        return run_(abi::IntrinsicId::FILE_OPEN_READ, {text(path)}, reader_.get());
    }
    [[nodiscard]] Value openWrite(const std::string& path, const std::string& mode) const {
        return run_(abi::IntrinsicId::FILE_OPEN_WRITE, {text(path), text(mode)}, writer_.get());
    }
    // One call is one read: it can return fewer bytes than asked for, and a null value marks the
    // end of the file.
    [[nodiscard]] Value read(const Value& reader, std::int32_t maximumBytes) const {
        return run_(abi::IntrinsicId::FILE_READER_READ, {reader, Value::ofInteger(maximumBytes)});
    }
    [[nodiscard]] Value write(const Value& writer, const std::string& content) const {
        return run_(abi::IntrinsicId::FILE_WRITER_WRITE, {writer, run_.bytes(content)});
    }
    void flush(const Value& writer) const { run_(abi::IntrinsicId::FILE_WRITER_FLUSH, {writer}); }
    void sync(const Value& writer, const std::string& mode) const {
        run_(abi::IntrinsicId::FILE_WRITER_SYNC, {writer, text(mode)});
    }
    // Takes a reader or a writer, as one intrinsic closes both.
    void close(const Value& resource) const { run_(abi::IntrinsicId::FILE_CLOSE, {resource}); }

private:
    const PlatformRun& run_;
    core::CoreTypePtr reader_;
    core::CoreTypePtr writer_;
};

// "code operation reason path" of the FileException a call throws.
template <typename Call>
std::string fileFailure(Call&& call) {
    try {
        std::forward<Call>(call)();
    } catch (const VeskThrownException& thrown) {
        const Value& value = thrown.value();
        return field(value, "code") + " " + field(value, "operation") + " " + field(value, "reason") + " " +
               field(value, "path");
    }
    return "no failure";
}

struct OpenFailureCase {
    const char* name;
    const char* mode;  // null: opened for reading
    std::string path;
    std::string failure;
};

// Every open failure names the path as given, relative or not.
TEST_F(PlatformIntrinsicsTest, FileOpenFailuresCarryTheirCodes) {
    const PlatformRun run(hostFiles(root_ / "work"));
    const FileCalls files(run);
    writeFile(root_ / "work" / "old.txt", "old");
    const std::string absent = (root_ / "work" / "absent.txt").string();
    // 300 characters in one path component exceed the 255 bytes that common file systems allow for
    // a name, so the host itself refuses it.
    const std::string longName(300, 'n');
    // The same obstacle can give different codes by operation: "old.txt/" is not found when read
    // but an I/O failure when replaced. Rows with a null mode open for reading, the others pass
    // their mode to openWrite. The NUL rows state the length 3 in both the path and the
    // expectation, or both would be cut to "a".
    const OpenFailureCase cases[] = {
        {"missing file", nullptr, "absent.txt", "VESK-FS-NOT-FOUND FileOperation.OpenRead FileFailure.NotFound absent.txt"},
        {"missing absolute", nullptr, absent, "VESK-FS-NOT-FOUND FileOperation.OpenRead FileFailure.NotFound " + absent},
        {"under a file", nullptr, "old.txt/x", "VESK-FS-NOT-FOUND FileOperation.OpenRead FileFailure.NotFound old.txt/x"},
        {"text with a NUL", nullptr, std::string("a\0b", 3),
         "VESK-FS-INVALID-PATH FileOperation.OpenRead FileFailure.InvalidPath " + std::string("a\0b", 3)},
        {"create over a file", "CREATE_NEW", "old.txt",
         "VESK-FS-ALREADY-EXISTS FileOperation.OpenWrite FileFailure.AlreadyExists old.txt"},
        {"append without its folder", "APPEND", "none/x.txt",
         "VESK-FS-NOT-FOUND FileOperation.OpenWrite FileFailure.NotFound none/x.txt"},
        {"replace without its folder", "REPLACE", "none/x.txt",
         "VESK-FS-NOT-FOUND FileOperation.OpenWrite FileFailure.NotFound none/x.txt"},
        {"replace a folder", "REPLACE", "sub", "VESK-FS-IO FileOperation.OpenWrite FileFailure.Io sub"},
        {"append to a folder", "APPEND", "sub", "VESK-FS-IO FileOperation.OpenWrite FileFailure.Io sub"},
        {"a file as a folder", nullptr, "old.txt/", "VESK-FS-NOT-FOUND FileOperation.OpenRead FileFailure.NotFound old.txt/"},
        {"replace a file as a folder", "REPLACE", "old.txt/", "VESK-FS-IO FileOperation.OpenWrite FileFailure.Io old.txt/"},
        {"name too long", nullptr, longName,
         "VESK-FS-INVALID-PATH FileOperation.OpenRead FileFailure.InvalidPath " + longName},
        {"create a name too long", "CREATE_NEW", longName,
         "VESK-FS-INVALID-PATH FileOperation.OpenWrite FileFailure.InvalidPath " + longName},
        {"replace a name too long", "REPLACE", longName,
         "VESK-FS-INVALID-PATH FileOperation.OpenWrite FileFailure.InvalidPath " + longName},
        {"append to a name too long", "APPEND", longName,
         "VESK-FS-INVALID-PATH FileOperation.OpenWrite FileFailure.InvalidPath " + longName},
    };
    for (const OpenFailureCase& row : cases) {
        EXPECT_EQ(fileFailure([&] {
                      static_cast<void>(row.mode == nullptr ? files.openRead(row.path) : files.openWrite(row.path, row.mode));
                  }),
                  row.failure)
            << row.name;
    }
    // The failed opens must leave no trace: neither APPEND nor REPLACE made the missing folder,
    // and the attempts that named old.txt did not truncate it.
    EXPECT_FALSE(fs::exists(root_ / "work" / "none"));
    EXPECT_EQ(contentOf(root_ / "work" / "old.txt"), "old");
}

struct WriteModeCase {
    const char* mode;
    const char* file;
    const char* existing;  // null: no file before the open
    std::string content;
};

// Every mode writes the file it opened, straight through (the content is
// there before the close): a replacing writer truncates it and leaves no file
// of its own beside it.
TEST_F(PlatformIntrinsicsTest, FileWriteModes) {
    const PlatformRun run(hostFiles(root_ / "work"));
    const FileCalls files(run);
    // The replaced file starts out longer than what is written. Writing "new" over "old content"
    // without truncating would leave "new content", so the expected "new" proves the truncation.
    // The two fresh rows for REPLACE and APPEND show that these modes also create a missing file.
    const WriteModeCase cases[] = {
        {"CREATE_NEW", "fresh.txt", nullptr, "new"},     {"REPLACE", "replaced.txt", "old content", "new"},
        {"REPLACE", "replaced-fresh.txt", nullptr, "new"}, {"APPEND", "appended.txt", "old", "oldnew"},
        {"APPEND", "appended-fresh.txt", nullptr, "new"},
    };
    for (const WriteModeCase& row : cases) {
        const fs::path path = root_ / "work" / "sub" / row.file;
        if (row.existing != nullptr) {
            writeFile(path, row.existing);
        }
        const Value writer = files.openWrite(std::string("sub/") + row.file, row.mode);
        // The result is the number of bytes written, 3 for "new".
        EXPECT_EQ(files.write(writer, "new").asInteger(), 3) << row.file;
        files.flush(writer);
        files.sync(writer, "DATA");
        files.sync(writer, "DATA_AND_METADATA");
        EXPECT_EQ(contentOf(path), row.content) << row.file;
        files.close(writer);
        // The second close is deliberate: closing a closed writer must neither throw nor change
        // the file.
        files.close(writer);
        EXPECT_EQ(contentOf(path), row.content) << row.file;
    }
    // Each of the five rows uses a file name of its own, so five entries mean that no helper file
    // was left in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "work" / "sub"), {}), 5);
}

// The host sees the path text as written: no lexical cleaning, a link is
// followed where it stands, a replacing writer writes through it and is
// refused a read-only file like an appending one, and a text that has no host
// form names no file.
TEST_F(PlatformIntrinsicsTest, PathTextsReachTheHostUnchanged) {
    const PlatformRun run(hostFiles(root_ / "work"));
    const FileCalls files(run);
    const fs::path work = root_ / "work";
    fs::create_directories(work / "real" / "inner");
    fs::create_directory_symlink(work / "real" / "inner", work / "link");
    writeFile(work / "real" / "x.txt", "beside the link's target");
    writeFile(work / "x.txt", "beside the link");
    // The host follows the link first, so ".." leads from real/inner to real and the text names
    // real/x.txt. Cleaning the text beforehand would turn "link/../x.txt" into "x.txt" and read
    // the other file, whose content differs for this reason.
    const Value reader = files.openRead("link/../x.txt");
    const Value chunk = files.read(reader, 100);
    const auto bytes = RuntimeValues::byteSequenceOf(chunk).bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "beside the link's target");
    files.close(reader);

    // Replacing by renaming a new file onto the alias would turn the link into a regular file and
    // leave its target as it was. Both checks below would notice that.
    fs::create_symlink(work / "real" / "x.txt", work / "alias.txt");
    const Value writer = files.openWrite("alias.txt", "REPLACE");
    static_cast<void>(files.write(writer, "through"));
    files.close(writer);
    EXPECT_TRUE(fs::is_symlink(work / "alias.txt"));
    EXPECT_EQ(contentOf(work / "real" / "x.txt"), "through");

    writeFile(work / "locked.txt", "kept");
    // Sets the mode to owner read alone, which takes the write permission away. The folder itself
    // stays writable, so a writer that swapped in a new file would succeed where the test expects
    // a refusal.
    fs::permissions(work / "locked.txt", fs::perms::owner_read);
    if (::geteuid() != 0) {  // permissions do not hold for the superuser
        for (const std::string mode : {"REPLACE", "APPEND"}) {
            EXPECT_EQ(fileFailure([&] { static_cast<void>(files.openWrite("locked.txt", mode)); }),
                      "VESK-FS-PERMISSION-DENIED FileOperation.OpenWrite FileFailure.PermissionDenied locked.txt")
                << mode;
        }
        EXPECT_EQ(contentOf(work / "locked.txt"), "kept");
    }

    writeFile(work / "odd?.txt", "another file");
    // Built from UTF-16 directly because a lone surrogate has no UTF-8 form and could not pass
    // through text(). The conversion used to show the path puts "?" in its place, hence the decoy
    // file called "odd?.txt": a lossy conversion on the way to the host would open or overwrite
    // that file instead of failing.
    const Value odd = RuntimeValues::string(u"odd\xD800.txt");
    EXPECT_EQ(fileFailure([&] { static_cast<void>(run(abi::IntrinsicId::FILE_OPEN_READ, {odd},
                                                      run.type("std.filesystem", "FileReaderValue").get())); }),
              "VESK-FS-INVALID-PATH FileOperation.OpenRead FileFailure.InvalidPath odd?.txt");
    EXPECT_EQ(fileFailure([&] { run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {odd, run.bytes("lost")}); }),
              "VESK-FS-INVALID-PATH FileOperation.OpenWrite FileFailure.InvalidPath odd?.txt");
    EXPECT_EQ(contentOf(work / "odd?.txt"), "another file");
}

// Syncing works on the file as opened, also once it was renamed or removed.
TEST_F(PlatformIntrinsicsTest, SyncReachesTheOpenFile) {
    const PlatformRun run(hostFiles(root_ / "work"));
    const FileCalls files(run);
    // Each round renames the file away and then removes it, so the name is free when the next mode
    // opens it and CREATE_NEW also finds no file. A sync that looked the path up again would fail
    // at either step, as nothing is left under the old name.
    for (const char* mode : {"CREATE_NEW", "REPLACE", "APPEND"}) {
        const Value writer = files.openWrite("moving.txt", mode);
        static_cast<void>(files.write(writer, "content"));
        fs::rename(root_ / "work" / "moving.txt", root_ / "work" / "moved.txt");
        EXPECT_EQ(fileFailure([&] { files.sync(writer, "DATA_AND_METADATA"); }), "no failure") << mode;
        fs::remove(root_ / "work" / "moved.txt");
        EXPECT_EQ(fileFailure([&] { files.sync(writer, "DATA"); }), "no failure") << mode;
        files.close(writer);
    }
}

// Reads are single and bounded; a closed file fails every operation CLOSED
// but an empty write, and closing again is harmless.
TEST_F(PlatformIntrinsicsTest, FileReadsAndClosedFiles) {
    const PlatformRun run(hostFiles(root_ / "work"));
    const FileCalls files(run);
    writeFile(root_ / "work" / "large.bin", std::string(70'000, 'x'));
    const Value reader = files.openRead("large.bin");
    EXPECT_EQ(RuntimeValues::byteSequenceOf(files.read(reader, 1)).length(), 1);
    // A request of 1,000,000 bytes is cut to 65,536 in one call. With the first byte already read,
    // 70,000 - 65,537 = 4,463 bytes remain for the next call, after which the end is reported as
    // null, and again when asked once more.
    EXPECT_EQ(RuntimeValues::byteSequenceOf(files.read(reader, 1'000'000)).length(), 65'536);
    EXPECT_EQ(RuntimeValues::byteSequenceOf(files.read(reader, 1'000'000)).length(), 70'000 - 65'537);
    EXPECT_TRUE(files.read(reader, 10).isNull());
    EXPECT_TRUE(files.read(reader, 10).isNull());
    // A maximum of zero is a caller's error, not an end of file, even though the reader already
    // stands at the end. It comes as VeskGuestException with an error code, so fileFailure cannot
    // be used here.
    try {
        static_cast<void>(files.read(reader, 0));
        ADD_FAILURE() << "no failure";
    } catch (const VeskGuestException& failure) {
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(base::messageOf(failure), "maximumBytes must be positive");
    }
    files.close(reader);
    files.close(reader);
    // The reader was at its end before the close, so a null would be plausible here; being closed
    // takes precedence.
    EXPECT_EQ(fileFailure([&] { static_cast<void>(files.read(reader, 1)); }),
              "VESK-FS-CLOSED FileOperation.Read FileFailure.Closed large.bin");

    // APPEND runs first and creates out.txt, so REPLACE opens an existing file. The closed state
    // has to behave alike for both.
    for (const char* mode : {"APPEND", "REPLACE"}) {
        const Value writer = files.openWrite("out.txt", mode);
        files.close(writer);
        EXPECT_EQ(files.write(writer, "").asInteger(), 0) << mode;
        EXPECT_EQ(fileFailure([&] { static_cast<void>(files.write(writer, "late")); }),
                  "VESK-FS-CLOSED FileOperation.Write FileFailure.Closed out.txt")
            << mode;
        EXPECT_EQ(fileFailure([&] { files.flush(writer); }),
                  "VESK-FS-CLOSED FileOperation.Flush FileFailure.Closed out.txt")
            << mode;
        EXPECT_EQ(fileFailure([&] { files.sync(writer, "DATA"); }),
                  "VESK-FS-CLOSED FileOperation.Sync FileFailure.Closed out.txt")
            << mode;
    }
}

// Files left open are closed when the run ends: a replacing writer then
// moves its content over the target.
TEST_F(PlatformIntrinsicsTest, FilesLeftOpenCloseWithTheRun) {
    writeFile(root_ / "work" / "left.txt", "old");
    {
        const PlatformRun run(hostFiles(root_ / "work"));
        const FileCalls files(run);
        static_cast<void>(files.write(files.openWrite("left.txt", "REPLACE"), "kept"));
        static_cast<void>(files.openRead("left.txt"));
    }
    EXPECT_EQ(contentOf(root_ / "work" / "left.txt"), "kept");
    // The two entries are the "sub" folder from SetUp and left.txt itself, so nothing else remains
    // beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_ / "work"), {}), 2);
}

// Standard input in chunks of at most 8 KiB, raw, then null at its end.
TEST_F(PlatformIntrinsicsTest, ConsoleReadsChunksOfTheRunsInput) {
    // Byte source over a string that fills as much of the buffer as it can. It signals the end
    // with -1 rather than 0 and keeps doing so, which the console intrinsic has to turn into null.
    class TextInput final : public execution::ByteInput {
    public:
        explicit TextInput(std::string text) : text_(std::move(text)) {}
        std::int64_t read(std::span<std::byte> buffer) override {
            if (position_ == text_.size()) {
                return -1;
            }
            const std::size_t count = std::min(buffer.size(), text_.size() - position_);
            std::memcpy(buffer.data(), text_.data() + position_, count);
            position_ += count;
            return static_cast<std::int64_t>(count);
        }

    private:
        std::string text_;
        std::size_t position_ = 0;
    };
    // 10,000 single bytes plus one two-byte UTF-8 character make 10,002 bytes. The chunks of 8,192
    // and 1,810 add up to that, so the input is counted in bytes and not decoded to characters on
    // the way.
    const std::string input = std::string(10'000, 'x') + "\xC3\xA9";
    const PlatformRun run(execution::ExecutionSettings{.input = std::make_shared<TextInput>(input)});
    std::vector<std::size_t> sizes;
    std::string read;
    // Asks for far more than a chunk holds, so the sizes recorded show the intrinsic's own limit
    // and not the caller's. A null chunk ends the loop.
    for (Value chunk = run(abi::IntrinsicId::CONSOLE_READ, {Value::ofInteger(100'000)}); !chunk.isNull();
         chunk = run(abi::IntrinsicId::CONSOLE_READ, {Value::ofInteger(100'000)})) {
        const auto bytes = RuntimeValues::byteSequenceOf(chunk).bytes();
        sizes.push_back(bytes.size());
        read.append(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8192, 1810}));
    EXPECT_EQ(read, input);
    try {
        // The input is used up by now, yet a maximum of zero is still refused instead of giving
        // null.
        static_cast<void>(run(abi::IntrinsicId::CONSOLE_READ, {Value::ofInteger(0)}));
        ADD_FAILURE() << "no failure";
    } catch (const VeskGuestException& failure) {
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(base::messageOf(failure), "maximumBytes must be positive");
    }
}

// A writer in its error state is a catchable Exception, for either stream.
TEST_F(PlatformIntrinsicsTest, FailedConsoleWriteIsAnException) {
    // Accepts writes and flushes without throwing and reports trouble through checkError alone, so
    // the intrinsic has to ask for the error state after writing to notice the loss.
    class BrokenWriter final : public execution::TextWriter {
    public:
        void write(std::string_view) override {}
        void flush() override {}
        [[nodiscard]] bool checkError() const override { return true; }
    };
    const auto broken = std::make_shared<BrokenWriter>();
    const PlatformRun run(execution::ExecutionSettings{.error = broken, .output = broken});
    // The flag selects the stream, and both streams are the same broken writer. The expected
    // message is the same for either value of the flag.
    for (const bool error : {false, true}) {
        try {
            run(abi::IntrinsicId::CONSOLE_WRITE, {text("lost"), Value::ofBoolean(error)});
            ADD_FAILURE() << "no failure";
        } catch (const VeskThrownException& thrown) {
            EXPECT_EQ(field(thrown.value(), "message"), "standard output write failed");
        }
    }
}

}  // namespace
}  // namespace vesk::truffle
