#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/text.hpp"
#include "execution/execution_context.hpp"
#include "execution/execution_state.hpp"
#include "execution/text_writer.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "runtime/probe_program.hpp"
#include "truffle/intrinsics/standard_intrinsics.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/program/prepared_program.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/values/containers.hpp"
#include "truffle/values/string_value.hpp"

// The process, file and console intrinsics over a prepared program, called as the std
// texts call them, with operands made here.
namespace vesk::truffle {
namespace {

using RuntimeValues::Value;
namespace fs = std::filesystem;

class PlatformRun {
public:
    explicit PlatformRun(const fs::path& workingDirectory)
        : PlatformRun(execution::ExecutionContext::Builder().workingDirectory(workingDirectory)) {}
    explicit PlatformRun(const execution::ExecutionContext::Builder& context)
        : program_(PreparedProgram::prepare(runtime::probe::compileProbe("fun main() {\n}\n"), intrinsics())),
          state_(execution::ExecutionState::create(
              context.build(), *program_->annotations(),
              std::shared_ptr<const execution::GuestValueFactory>(program_, &program_->values()))) {}
    PlatformRun(const PlatformRun&) = delete;
    PlatformRun& operator=(const PlatformRun&) = delete;
    ~PlatformRun() { state_->close(nullptr); }

    Value operator()(abi::IntrinsicId id, std::vector<Value> arguments, const core::CoreType* type = nullptr) const {
        const IntrinsicCall call{Value(), arguments, type, &state_->context(), nullptr, nullptr, state_.get()};
        return registry_.find(id)->execute(call);
    }

    [[nodiscard]] core::CoreTypePtr type(const std::string& packageName, const std::string& name) const {
        return program_->values().requireAggregate({"std", 1, packageName, name}).type;
    }
    [[nodiscard]] Value bytes(const std::string& text) const {
        return RuntimeValues::bytesValue(RuntimeValues::RuntimeType::of(type("std.io", "BytesValue")),
                                         std::vector<std::uint8_t>(text.begin(), text.end()));
    }
    [[nodiscard]] Value strings(const std::vector<std::string>& texts) const {
        std::vector<Value> values;
        for (const std::string& text : texts) {
            values.push_back(RuntimeValues::string(base::utf8ToUtf16(text)));
        }
        const auto listType = RuntimeValues::RuntimeTypes::builtin(
            "std.core.List", {RuntimeValues::RuntimeTypes::stringType().shared()}, core::CoreValueCategory::VALUE,
            core::CoreNullability::NON_NULL);
        return RuntimeValues::ListValue::make(listType, std::move(values));
    }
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
    static IntrinsicRegistry intrinsics() {
        IntrinsicRegistry registry;
        registerStandardIntrinsics(registry);
        return registry;
    }

    IntrinsicRegistry registry_ = intrinsics();
    std::shared_ptr<const PreparedProgram> program_;
    std::shared_ptr<execution::ExecutionState> state_;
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
        return field(held, "value");
    }
    return "<no field " + name + ">";
}

class PlatformIntrinsicsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The runtime's main ignores SIGPIPE; the process runner relies on it
        // when a child does not read its input.
        ASSERT_NE(::signal(SIGPIPE, SIG_IGN), SIG_ERR);
        root_ = fs::temp_directory_path() / ("vesk-platform-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "work" / "sub");
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path root_;
};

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
    const PlatformRun run(root_ / "work");
    const auto completion = run.type("std.process", "ProcessCompletion");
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
        EXPECT_EQ(field(result, "stdoutTruncated"), row.maximumOutputBytes == 0 ? "true" : "false") << row.name;
    }
}

TEST_F(PlatformIntrinsicsTest, AtomicWriteReplacesRelativeToTheRunAndFailsAsFileException) {
    const PlatformRun run(root_ / "work");
    run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {text("new/state.txt"), run.bytes("first")});
    run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {text("new/state.txt"), run.bytes("second")});
    std::ifstream in(root_ / "work" / "new" / "state.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "second");
    try {
        run(abi::IntrinsicId::FILE_WRITE_ATOMIC, {text("sub"), run.bytes("a folder is in the way")});
        ADD_FAILURE() << "no failure";
    } catch (const VeskThrownException& thrown) {
        EXPECT_EQ(field(thrown.value(), "code"), "VESK-FS-IO");
        EXPECT_EQ(field(thrown.value(), "path"), "sub");
    }
}

// Standard input in chunks of at most 8 KiB, raw, then null at its end.
TEST_F(PlatformIntrinsicsTest, ConsoleReadsChunksOfTheRunsInput) {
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
    const std::string input = std::string(10'000, 'x') + "\xC3\xA9";
    const PlatformRun run(execution::ExecutionContext::Builder().input(std::make_shared<TextInput>(input)));
    std::vector<std::size_t> sizes;
    std::string read;
    for (Value chunk = run(abi::IntrinsicId::CONSOLE_READ, {Value::ofInteger(100'000)}); !chunk.isNull();
         chunk = run(abi::IntrinsicId::CONSOLE_READ, {Value::ofInteger(100'000)})) {
        const auto bytes = RuntimeValues::byteSequenceOf(chunk).bytes();
        sizes.push_back(bytes.size());
        read.append(bytes.begin(), bytes.end());
    }
    EXPECT_EQ(sizes, (std::vector<std::size_t>{8192, 1810}));
    EXPECT_EQ(read, input);
    try {
        static_cast<void>(run(abi::IntrinsicId::CONSOLE_READ, {Value::ofInteger(0)}));
        ADD_FAILURE() << "no failure";
    } catch (const VeskGuestException& failure) {
        EXPECT_EQ(failure.code(), execution::RuntimeErrorCode::INVALID_ARGUMENT);
        EXPECT_EQ(base::messageOf(failure), "maximumBytes must be positive");
    }
}

// A writer in its error state is a catchable Exception, for either stream.
TEST_F(PlatformIntrinsicsTest, FailedConsoleWriteIsAnException) {
    class BrokenWriter final : public execution::TextWriter {
    public:
        void write(std::string_view) override {}
        void flush() override {}
        [[nodiscard]] bool checkError() const override { return true; }
    };
    const auto broken = std::make_shared<BrokenWriter>();
    const PlatformRun run(execution::ExecutionContext::Builder().output(broken).error(broken));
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
