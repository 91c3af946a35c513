#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "execution/execution_state.hpp"
#include "execution/io_error.hpp"
#include "intrinsic_fixture.hpp"
#include "truffle/values/byte_sequence.hpp"
#include "truffle/intrinsics/host_streams.hpp"
#include "truffle/nodes/tree_kit.hpp"

namespace vesk::truffle::testing {
namespace {

namespace RV = RuntimeValues;

// Gives its text in pieces of at most `piece` bytes; counts closes.
class PieceInput final : public HostInputStream {
public:
    PieceInput(std::string text, std::size_t piece) : text_(std::move(text)), piece_(piece) {}

    std::int64_t read(std::span<std::uint8_t> buffer) override {
        if (failing) {
            throw execution::IoError(std::string("disk gone"));
        }
        if (position_ == text_.size()) {
            return -1;
        }
        const std::size_t count = std::min({piece_, buffer.size(), text_.size() - position_});
        std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
        position_ += count;
        return static_cast<std::int64_t>(count);
    }
    void close() override {
        ++closes;
        if (failingClose) {
            throw execution::IoError(std::string("close refused"));
        }
    }

    bool failing = false;
    bool failingClose = false;
    int closes = 0;

private:
    std::string text_;
    std::size_t piece_;
    std::size_t position_ = 0;
};

class CollectingOutput final : public HostOutputStream {
public:
    void write(std::span<const std::uint8_t> bytes) override { written.append(bytes.begin(), bytes.end()); }
    void flush() override { ++flushes; }
    void close() override {}

    std::string written;
    int flushes = 0;
};

// A read that returns only once another thread has run guest work, which
// needs the run's lock: it can only return if the read lent the lock out.
class WaitingInput final : public HostInputStream {
public:
    explicit WaitingInput(execution::ExecutionState& state) : state_(state) {}

    std::int64_t read(std::span<std::uint8_t> buffer) override {
        const auto ran = std::make_shared<std::atomic<bool>>(false);
        std::thread other([ran, &state = state_] { state.callbacks().invoke([&] { *ran = true; }); });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!*ran && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const bool reached = *ran;
        if (!reached) {
            other.detach();  // blocked on the lock this thread still holds
            return -1;
        }
        other.join();
        buffer[0] = 'y';
        return 1;
    }
    void close() override {}

private:
    execution::ExecutionState& state_;
};

class StreamRun {
public:
    [[nodiscard]] Value stream(std::shared_ptr<RuntimeValues::ScopedHost> host) const {
        return ownedResource(*run_, builtinType("std.io.InputStream"), "stream", std::move(host));
    }
    [[nodiscard]] Value call(IntrinsicId id, std::vector<Value> arguments) const {
        return intrinsics_(id, Value(), std::move(arguments), &bytesType_.type(), &(*run_).context(), run_.get());
    }
    [[nodiscard]] std::string read(const Value& stream, std::int32_t maximumBytes) const {
        const Value bytes = call(IntrinsicId::JAR_INPUT_STREAM_READ, {stream, integer(maximumBytes)});
        if (bytes.kind() == RV::ValueKind::Null) {
            return "<end>";
        }
        const auto span =
            dynamic_cast<const RV::ByteSequence&>(*bytes.as<RV::OpaqueValue>().value()).bytes();
        return {span.begin(), span.end()};
    }
    [[nodiscard]] execution::ExecutionState& state() const { return *run_; }

private:
    Intrinsics intrinsics_;
    RunState run_;
    RV::RuntimeType bytesType_ = builtinType("std.io.BytesValue");
};

std::string guestFailureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const VeskGuestException& failure) {
        return base::messageOf(failure);
    }
    return "none";
}

TEST(StreamIntrinsicsTest, AReadWaitsForTheWholeCountOrTheEnd) {
    const StreamRun run;
    const Value stream = run.stream(std::make_shared<PieceInput>("hello world", 3));
    EXPECT_EQ(run.read(stream, 7), "hello w");
    EXPECT_EQ(run.read(stream, 100), "orld");
    EXPECT_EQ(run.read(stream, 100), "<end>");
    EXPECT_EQ(runtimeFailureOf([&] { static_cast<void>(run.read(stream, 0)); }),
              (RuntimeFailure{RuntimeErrorCode::INVALID_ARGUMENT, "maximumBytes must be positive"}));
    // A huge count is read in pieces, not allocated up front.
    const Value large = run.stream(std::make_shared<PieceInput>("abc", 2));
    EXPECT_EQ(run.read(large, 2'000'000'000), "abc");
}

TEST(StreamIntrinsicsTest, ABlockingReadLendsTheRunsLockToOtherThreads) {
    const StreamRun run;
    const Value stream = run.stream(std::make_shared<WaitingInput>(run.state()));
    EXPECT_EQ(run.read(stream, 1), "y");
}

TEST(StreamIntrinsicsTest, WritesFlushesAndHostFailuresReachVeskCode) {
    const StreamRun run;
    const auto output = std::make_shared<CollectingOutput>();
    const Value stream = run.stream(output);
    const Value content = RV::OpaqueValue::make(builtinType("std.io.BytesValue"),
                                                std::make_shared<RuntimeValues::ByteSequence>(std::vector<std::uint8_t>{'o', 'k'}),
                                                u"Bytes");
    EXPECT_EQ(run.call(IntrinsicId::JAR_OUTPUT_STREAM_WRITE, {stream, content}).asInteger(), 2);
    static_cast<void>(run.call(IntrinsicId::JAR_OUTPUT_STREAM_FLUSH, {stream}));
    EXPECT_EQ(output->written, "ok");
    EXPECT_EQ(output->flushes, 1);

    const auto failing = std::make_shared<PieceInput>("x", 1);
    failing->failing = true;
    const Value broken = run.stream(failing);
    EXPECT_EQ(guestFailureOf([&] { static_cast<void>(run.read(broken, 1)); }), "disk gone");
}

TEST(StreamIntrinsicsTest, ClosingGoesThroughTheRunsScopeOnce) {
    const StreamRun run;
    const auto input = std::make_shared<PieceInput>("x", 1);
    const Value stream = run.stream(input);
    static_cast<void>(run.call(IntrinsicId::JAR_STREAM_CLOSE, {stream}));
    static_cast<void>(run.call(IntrinsicId::RESOURCE_CLOSE, {stream}));
    EXPECT_EQ(input->closes, 1);

    // A failed close of a stream is the Exception of its cause; RESOURCE_CLOSE
    // passes the scope's failure on.
    const auto refusing = std::make_shared<PieceInput>("x", 1);
    refusing->failingClose = true;
    EXPECT_EQ(guestFailureOf([&] { static_cast<void>(run.call(IntrinsicId::JAR_STREAM_CLOSE, {run.stream(refusing)})); }),
              "close refused");
    const auto other = std::make_shared<PieceInput>("x", 1);
    other->failingClose = true;
    EXPECT_THROW(static_cast<void>(run.call(IntrinsicId::RESOURCE_CLOSE, {run.stream(other)})),
                 execution::ResourceCloseException);

    // A borrowed resource is its lender's to close.
    const auto lent = std::make_shared<PieceInput>("x", 1);
    const auto lender = std::make_shared<int>(0);
    const Value borrowed = RV::OpaqueResource::make(
        builtinType("std.io.InputStream"),
        std::make_shared<RV::ScopedResource>(run.state().resources().borrow("stream", lent, lender), lent), u"stream");
    try {
        static_cast<void>(run.call(IntrinsicId::RESOURCE_CLOSE, {borrowed}));
        ADD_FAILURE() << "closed";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(base::messageOf(failure), "borrowed resource must be closed by its owner");
    }
    EXPECT_EQ(lent->closes, 0);
}

// One kit stands behind every resource value: streams, files, tasks and
// completion sources, and the value factory's host resources. Each case is
// a place where the kits it replaced answered differently after a close.
TEST(StreamIntrinsicsTest, AResourceValueKeepsItsHostObjectAndClosesThroughTheScope) {
    const StreamRun run;
    execution::ResourceScope& scope = run.state().resources();
    const RV::RuntimeType type = builtinType("std.io.InputStream");

    // Made over a handle closed already, whose object someone keeps: the
    // object (the streams' kit answered "closed resource is unavailable").
    const auto early = std::make_shared<PieceInput>("x", 1);
    const auto closedHandle = scope.registerResource("stream", early);
    closedHandle->close();
    const Value late = RV::OpaqueResource::make(type, std::make_shared<RV::ScopedResource>(closedHandle, early), u"s");
    EXPECT_EQ(late.as<RV::OpaqueResource>().hostValue(), early);
    EXPECT_EQ(early->closes, 1);

    // Closed from Vesk and let go of by everyone else: the value still holds
    // the closed object (the task and factory kits asked the handle, which
    // then answers "closed resource is unavailable").
    auto dropped = std::make_shared<PieceInput>("x", 1);
    const std::weak_ptr<PieceInput> watch = dropped;
    const Value kept = run.stream(dropped);
    static_cast<void>(run.call(IntrinsicId::RESOURCE_CLOSE, {kept}));
    dropped.reset();
    ASSERT_FALSE(watch.expired());
    EXPECT_EQ(kept.as<RV::OpaqueResource>().resource()->hostValue(), watch.lock());

    // A task's or file's value answers the resource close through its handle,
    // once (those kits had no scope handle: "host resource close receiver is
    // unavailable").
    const auto task = std::make_shared<PieceInput>("x", 1);
    const Value taskValue = RV::OpaqueResource::make(
        type, std::make_shared<RV::ScopedResource>(scope.registerResource("Vesk Task", task), task), u"Vesk Task");
    static_cast<void>(run.call(IntrinsicId::RESOURCE_CLOSE, {taskValue}));
    static_cast<void>(run.call(IntrinsicId::RESOURCE_CLOSE, {taskValue}));
    EXPECT_EQ(task->closes, 1);
}

}  // namespace
}  // namespace vesk::truffle::testing
