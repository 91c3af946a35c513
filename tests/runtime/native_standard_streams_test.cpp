/*
 * Checks the standard stream adapters in both directions: UTF-8 text from a writer becomes UTF-16
 * console calls, and typed UTF-16 becomes UTF-8 bytes again. FakeConsole stands below both and
 * records calls, which lets the tests see slicing, repeated calls after short writes and the
 * absence of reads after the end. The last test turns the console off and sends text through a
 * real pipe.
 */
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <unistd.h>
#include <vector>

#include "execution/io_error.hpp"
#include "runtime/native_standard_streams.hpp"
#include "support/failures.hpp"

namespace vesk::runtime {
namespace {

using namespace vesk::testing;
// A console double: records each write call, serves scripted reads.
class FakeConsole final : public ConsoleApi {
public:
    std::optional<Handle> console(StandardHandle which) override {
        if (!hasConsole) {
            return std::nullopt;
        }
        // Negates the enum value in 32 bits and makes it unsigned before the last cast, so nothing
        // is sign-extended: a value of 11 would give 4294967285.
        return static_cast<Handle>(static_cast<std::uint32_t>(-static_cast<std::int32_t>(which)));
    }
    bool write(Handle, const char16_t* units, std::uint32_t count, std::uint32_t& written) override {
        if (failWrites) {
            written = 0;
            return false;
        }
        // The call is logged with the count it was offered, while text receives just the accepted
        // units. Failed calls are not logged.
        written = std::min(count, acceptPerCall);
        calls.push_back(count);
        text.append(units, written);
        return true;
    }
    bool read(Handle, char16_t* units, std::uint32_t capacity, std::uint32_t& read) override {
        ++reads;
        // With the script used up, a read succeeds with zero units, which the adapter takes as the
        // end of input.
        if (reads_.empty()) {
            read = 0;
            return true;
        }
        const std::u16string next = reads_.front();
        // The whole line is removed even if capacity cut it short, so a scripted line has to fit
        // into one read.
        reads_.pop_front();
        read = static_cast<std::uint32_t>(std::min<std::size_t>(next.size(), capacity));
        std::copy_n(next.begin(), read, units);
        return true;
    }
    std::uint32_t lastError() override { return 6; }

    void typed(std::u16string line) { reads_.push_back(std::move(line)); }

    bool hasConsole = true;
    bool failWrites = false;
    std::uint32_t acceptPerCall = UINT32_MAX;
    std::vector<std::uint32_t> calls;
    std::u16string text;
    int reads = 0;

private:
    std::deque<std::u16string> reads_;
};

// Reads until a negative count marks the end. The chunk size must not be zero: an empty buffer
// gives a count of 0 each time and the loop would not end.
std::string readAll(execution::ByteInput& input, std::size_t chunk) {
    std::string out;
    std::vector<std::byte> buffer(chunk);
    while (true) {
        const auto count = input.read(buffer);
        if (count < 0) {
            return out;
        }
        out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(count));
    }
}

TEST(NativeStandardStreams, ConsoleWritesGoOutInSlicesOfAtMost16384Units) {
    FakeConsole console;
    const auto writer = NativeStandardStreams::writer(STDOUT_FILENO, StandardHandle::OUTPUT, console);
    writer->write(std::string(40000, 'a'));
    // Two full slices make 32768 units, which leaves 40000 - 32768 = 7232 for the third.
    EXPECT_EQ(console.calls, (std::vector<std::uint32_t>{16384, 16384, 7232}));
    EXPECT_EQ(console.text.size(), 40000u);
    EXPECT_FALSE(writer->checkError());
}

TEST(NativeStandardStreams, ConsoleAcceptingFewerUnitsGetsTheRestInLaterCalls) {
    FakeConsole console;
    console.acceptPerCall = 3;
    const auto writer = NativeStandardStreams::writer(STDOUT_FILENO, StandardHandle::OUTPUT, console);
    writer->write("代理已连接");  // five characters, one UTF-16 unit each
    // The first call offers five units and three are accepted, so the second offers the remaining
    // two.
    EXPECT_EQ(console.calls, (std::vector<std::uint32_t>{5, 2}));
    EXPECT_EQ(console.text, u"代理已连接");
}

TEST(NativeStandardStreams, ConsoleGetsSupplementaryCharactersAsSurrogatePairs) {
    FakeConsole console;
    const auto writer = NativeStandardStreams::writer(STDOUT_FILENO, StandardHandle::OUTPUT, console);
    writer->write("a\xF0\x90\x80\x80\xF4\x8F\xBF\xBF");  // U+10000 and U+10FFFF
    // U+10FFFF less 0x10000 is 0xFFFFF; its upper and lower ten bits are both 0x3FF, giving 0xDBFF
    // and 0xDFFF.
    EXPECT_EQ(console.text, (std::u16string{u'a', 0xD800, 0xDC00, 0xDBFF, 0xDFFF}));
}

TEST(NativeStandardStreams, ConsoleWriteFailuresBecomeTheWritersErrorState) {
    FakeConsole console;
    console.failWrites = true;
    // The bare sink throws, whereas the writer built around one catches the failure and reports it
    // through checkError.
    NativeStandardStreams::WindowsWriter sink(console, 1);
    const auto failure = failureOf<execution::IoError>([&] { sink.write("x"); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message(), "Windows console write failed: 6");
    const auto writer = NativeStandardStreams::writer(STDOUT_FILENO, StandardHandle::OUTPUT, console);
    writer->write("lost");
    EXPECT_TRUE(writer->checkError());
    console.failWrites = false;
    // A call that succeeds but accepts nothing must be an error, since repeating it could go on
    // forever.
    console.acceptPerCall = 0;
    const auto noProgress = failureOf<execution::IoError>([&] { sink.write("x"); });
    ASSERT_TRUE(noProgress);
    EXPECT_EQ(noProgress->message(), "Windows console write made no progress");
}

TEST(NativeStandardStreams, ConsoleInputYieldsUtf8AcrossReadsOfAnySize) {
    // Small chunks split characters: "ü" takes two bytes and "代" three, so the input has to keep
    // the remaining bytes for the next read.
    for (const std::size_t chunk : {1u, 2u, 3u, 4096u}) {
        FakeConsole console;
        console.typed(u"Grüße 代理\r\n");
        console.typed(u"\u001A");
        const auto input = NativeStandardStreams::input(STDIN_FILENO, console);
        EXPECT_EQ(readAll(*input, chunk), "Grüße 代理\r\n") << chunk;
        const int readsAtEnd = console.reads;
        std::byte more[4];
        EXPECT_EQ(input->read(more), -1);
        EXPECT_EQ(console.reads, readsAtEnd);  // the console is not read again
    }
}

TEST(NativeStandardStreams, CtrlZEndsInputOnlyAtTheStartOfARead) {
    FakeConsole console;
    // The control character inside the first line passes through as data. At the start of the
    // second it ends the input, and "rest" is dropped.
    console.typed(u"a\u001Ab\r\n");
    console.typed(u"\u001Arest\r\n");
    NativeStandardStreams::WindowsInput input(console, 1);
    // The literal is split because "b" would otherwise be read as another hex digit of the escape.
    EXPECT_EQ(readAll(input, 16), "a\x1A" "b\r\n");
}

TEST(NativeStandardStreams, EmptyReadEndsInputAndUnpairedSurrogatesBecomeQuestionMarks) {
    FakeConsole console;
    // 0xD800 needs a low surrogate after it; "y" is none, so one question mark replaces the lone
    // unit and "y" is kept.
    console.typed(std::u16string(u"x") + char16_t(0xD800) + u"y");
    NativeStandardStreams::WindowsInput input(console, 1);
    EXPECT_EQ(readAll(input, 8), "x?y");
}

TEST(NativeStandardStreams, ZeroByteReadDoesNotTouchTheConsole) {
    FakeConsole console;
    NativeStandardStreams::WindowsInput input(console, 1);
    // The result is 0 and not -1, because nothing is known yet about the end of input.
    EXPECT_EQ(input.read(std::span<std::byte>()), 0);
    EXPECT_EQ(console.reads, 0);
}

TEST(NativeStandardStreams, WithoutAConsoleTheProcessStreamsAreUsed) {
    FakeConsole console;
    console.hasConsole = false;
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const auto writer = NativeStandardStreams::writer(pipeEnds[1], StandardHandle::ERROR, console);
    writer->write("über\n");
    ::close(pipeEnds[1]);
    // The write end is already closed at this point; otherwise readAll would wait for more data
    // after the six bytes of text.
    const auto input = NativeStandardStreams::input(pipeEnds[0], console);
    EXPECT_EQ(readAll(*input, 3), "über\n");
    EXPECT_TRUE(console.calls.empty());
    ::close(pipeEnds[0]);
}

}  // namespace
}  // namespace vesk::runtime
