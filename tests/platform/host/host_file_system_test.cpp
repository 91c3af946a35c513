/*
 * Runs the host file system against real files in a temporary directory and checks contents, read
 * sizes and the exact fault of each refused operation. The fixture owns the directory, and its
 * helpers reach files through the standard library, so the code under test is not used to check
 * itself. Expected failures are turned into comparable values holding operation, cause and path.
 * The last test covers the platform object that hands out the clock and the files.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "base/failure.hpp"
#include "execution/thread_interrupt.hpp"
#include "platform/host/host_clock.hpp"
#include "platform/host/host_file_system.hpp"
#include "platform/host/host_platform.hpp"

namespace vesk::platform::host {
namespace {

namespace fs = std::filesystem;
using truffle::FileFailure;
using truffle::FileOperation;
using truffle::FileWriteMode;
using truffle::PlatformFileException;

// A fresh directory per test, removed afterwards.
class HostFileSystemTest : public ::testing::Test {
protected:
    HostFileSystemTest() {
        // mkdtemp replaces the six X characters in place, so the pattern has to be a writable
        // string and not a literal.
        std::string pattern = (fs::temp_directory_path() / "vesk-files-XXXXXX").string();
        directory_ = fs::path(::mkdtemp(pattern.data()));
    }
    ~HostFileSystemTest() override { fs::remove_all(directory_); }

    void put(const std::string& name, const std::string& content) const {
        // The stream is a temporary, so it is flushed and closed by the end of this statement and
        // the content is on disk when put() returns.
        std::ofstream(directory_ / name, std::ios::binary) << content;
    }
    [[nodiscard]] std::string contentOf(const std::string& name) const {
        std::ifstream in(directory_ / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    [[nodiscard]] const fs::path& directory() const noexcept { return directory_; }

private:
    fs::path directory_;
};

// The three facts a file exception carries, as a value: one EXPECT_EQ then checks them all, and
// the defaulted comparison also works through std::optional.
struct FileFault {
    FileOperation operation;
    FileFailure failure;
    std::string path;
    bool operator==(const FileFault&) const = default;
};

// Lets a failed expectation print the fault in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const FileFault& fault) {
    return out << name(fault.operation) << " " << name(fault.failure) << " " << fault.path;
}

// Runs the action and gives its file fault, or nullopt when it succeeds. Exceptions of other types
// pass through and fail the test.
std::optional<FileFault> faultOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const PlatformFileException& failure) {
        return FileFault{failure.operation(), failure.failure(), failure.path()};
    }
    return std::nullopt;
}

std::string text(const truffle::PlatformRead& read) {
    const auto bytes = read.bytes();
    return {bytes.begin(), bytes.end()};
}

std::int32_t writeText(truffle::PlatformByteWriter& writer, std::string_view content) {
    return writer.write({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

TEST_F(HostFileSystemTest, OpenModesCreateTruncateAppendOrRefuseAnExistingFile) {
    struct Case {
        // Doubles as the file name, so no case finds a file left by another.
        const char* name;
        std::optional<std::string> existing;
        FileWriteMode mode;
        std::optional<std::string> content;  // absent when the open is refused
    };
    const Case cases[] = {
        {"new-on-missing", std::nullopt, FileWriteMode::CREATE_NEW, "xy"},
        {"new-on-existing", "old", FileWriteMode::CREATE_NEW, std::nullopt},
        {"replace-on-missing", std::nullopt, FileWriteMode::REPLACE, "xy"},
        {"replace-on-existing", "old content", FileWriteMode::REPLACE, "xy"},
        {"append-on-missing", std::nullopt, FileWriteMode::APPEND, "xy"},
        {"append-on-existing", "old", FileWriteMode::APPEND, "oldxy"},
    };
    const HostFileSystem files(directory());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.existing) {
            put(c.name, *c.existing);
        }
        // When the open is refused the exception leaves the lambda at once, so the write and close
        // expectations run only for the modes that succeed.
        const auto fault = faultOf([&] {
            const auto writer = files.openWrite(c.name, c.mode);
            EXPECT_EQ(writeText(*writer, "xy"), 2);
            writer->close();
        });
        if (c.content) {
            EXPECT_EQ(fault, std::nullopt);
            EXPECT_EQ(contentOf(c.name), *c.content);
        } else {
            EXPECT_EQ(fault, (FileFault{FileOperation::OPEN_WRITE, FileFailure::ALREADY_EXISTS, c.name}));
            // A refused CREATE_NEW must also leave the old content untouched, not merely report
            // the fault.
            EXPECT_EQ(contentOf(c.name), *c.existing);
        }
    }
}

TEST_F(HostFileSystemTest, OneReadReturnsAtMost64KiBAndTheEndRepeats) {
    put("large", std::string(200'000, 'a'));
    put("small", "hello");
    const HostFileSystem files(directory());

    const auto large = files.openRead("large");
    // The request is cut to 64 * 1024 = 65,536 bytes although 200,000 are there, so a caller has
    // to loop until the end and must not take a short read for it.
    EXPECT_EQ(large->read(1'000'000).length(), 65'536);
    EXPECT_EQ(large->read(1).length(), 1);

    const auto small = files.openRead("small");
    EXPECT_EQ(text(small->read(100)), "hello");
    // The five bytes came back without an end mark; the end is a separate result, and asking again
    // gives it again.
    EXPECT_TRUE(small->read(100).isEof());
    EXPECT_TRUE(small->read(100).isEof());

    // Zero and negative sizes are a caller's mistake, reported as ArgumentError and not as a file
    // fault, even though this reader is already at its end.
    for (const std::int32_t size : {0, -1}) {
        try {
            static_cast<void>(small->read(size));
            ADD_FAILURE() << size << " accepted";
        } catch (const base::ArgumentError& failure) {
            EXPECT_EQ(base::messageOf(failure), "maximumBytes must be positive");
        }
    }
}

TEST_F(HostFileSystemTest, ClosedReadersAndWritersFailAsClosedAndCloseTwice) {
    put("data", "abc");
    const HostFileSystem files(directory());
    const auto reader = files.openRead("data");
    reader->close();
    reader->close();
    EXPECT_EQ(faultOf([&] { static_cast<void>(reader->read(1)); }),
              (FileFault{FileOperation::READ, FileFailure::CLOSED, "data"}));

    const auto writer = files.openWrite("out", FileWriteMode::REPLACE);
    writer->flush();
    writer->close();
    writer->close();
    // An empty write to a closed writer returns 0 without a fault; one byte is enough to be
    // refused. flush() is refused as well, though it has nothing to write.
    EXPECT_EQ(writeText(*writer, ""), 0);
    EXPECT_EQ(faultOf([&] { static_cast<void>(writeText(*writer, "x")); }),
              (FileFault{FileOperation::WRITE, FileFailure::CLOSED, "out"}));
    EXPECT_EQ(faultOf([&] { writer->flush(); }), (FileFault{FileOperation::FLUSH, FileFailure::CLOSED, "out"}));
}

// A read waiting on a pipe whose writer stays silent ends as CLOSED when
// another thread closes the reader, or when the reading thread is interrupted
// (which closes the reader too); the close returns.
TEST_F(HostFileSystemTest, AReadWaitingForAPipeEndsClosedByACloseOrAnInterrupt) {
    enum class Ending { CLOSE, INTERRUPT };
    for (const Ending ending : {Ending::CLOSE, Ending::INTERRUPT}) {
        const fs::path pipe = directory() / "pipe";
        ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
        // Held open and silent for the whole case; read-write so that opening it does not wait for a reader.
        const int writer = ::open(pipe.c_str(), O_RDWR);
        ASSERT_GE(writer, 0);
        const HostFileSystem files(directory());
        const auto reader = files.openRead("pipe");
        // Carries the reading thread's interrupt handle to this thread; current() has to be called
        // on the thread that is to be interrupted.
        std::promise<std::shared_ptr<execution::ThreadInterrupt>> readerInterrupt;
        std::optional<FileFault> fault;
        std::thread reading([&] {
            readerInterrupt.set_value(execution::ThreadInterrupt::current());
            fault = faultOf([&] { static_cast<void>(reader->read(16)); });
        });
        const auto interrupt = readerInterrupt.get_future().get();
        // A close that came before the read began would give the same fault and prove nothing
        // about waking a blocked read.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // into the wait for data
        switch (ending) {
            case Ending::CLOSE: reader->close(); break;
            case Ending::INTERRUPT: interrupt->interrupt(); break;
        }
        // The join also makes the write to fault visible here, so it needs no lock.
        reading.join();
        EXPECT_EQ(fault, (FileFault{FileOperation::READ, FileFailure::CLOSED, "pipe"}));
        // In the interrupt case nobody called close(), so this second read shows that the
        // interrupt closed the reader for good.
        EXPECT_EQ(faultOf([&] { static_cast<void>(reader->read(16)); }),
                  (FileFault{FileOperation::READ, FileFailure::CLOSED, "pipe"}));
        ::close(writer);
        // The next round makes a pipe of the same name, and mkfifo fails if the name still exists.
        fs::remove(pipe);
    }
}

TEST_F(HostFileSystemTest, FailuresNameThePathAsGiven) {
    const HostFileSystem files(directory());
    EXPECT_EQ(faultOf([&] { static_cast<void>(files.openRead("missing.txt")); }),
              (FileFault{FileOperation::OPEN_READ, FileFailure::NOT_FOUND, "missing.txt"}));
    EXPECT_EQ(faultOf([&] { static_cast<void>(files.openWrite("no/parent.txt", FileWriteMode::CREATE_NEW)); }),
              (FileFault{FileOperation::OPEN_WRITE, FileFailure::NOT_FOUND, "no/parent.txt"}));
    // The length 8 keeps the NUL and what follows it. Handed on as a C string the path would end
    // at "bad" and name another file, so it is refused, and the fault keeps all eight characters.
    const std::string withNul("bad\0name", 8);
    EXPECT_EQ(faultOf([&] { static_cast<void>(files.openRead(withNul)); }),
              (FileFault{FileOperation::OPEN_READ, FileFailure::INVALID_PATH, withNul}));
    try {
        static_cast<void>(files.openRead("missing.txt"));
    } catch (const PlatformFileException& failure) {
        EXPECT_EQ(base::messageOf(failure), "missing.txt: No such file or directory");
    }
}

TEST_F(HostFileSystemTest, RelativePathsResolveAgainstTheDirectoryFixedAtConstruction) {
    put("here.txt", "fixed");
    // No "sub" is ever created, so the dots have to be resolved in the path's text; the result
    // must equal the plain directory.
    const HostFileSystem files(directory() / "." / "sub" / "..");
    EXPECT_EQ(files.workingDirectory(), directory());
    const fs::path before = fs::current_path();
    // The current directory belongs to the whole process, so it is moved only around the open and
    // put back before the expectation.
    fs::current_path(fs::temp_directory_path());
    const auto reader = files.openRead("here.txt");
    fs::current_path(before);
    EXPECT_EQ(text(reader->read(10)), "fixed");
    // Left to the host, which resolves ".." after following a link.
    EXPECT_EQ(files.resolve((directory() / "a" / ".." / "b").string(), FileOperation::OPEN_READ),
              directory() / "a" / ".." / "b");
    // Joining with an empty path adds a trailing separator: the slash the caller wrote at the end
    // must survive, just as the ".." does.
    EXPECT_EQ(files.resolve("a/../b/", FileOperation::OPEN_READ), directory() / "a" / ".." / "b" / "");
}

TEST(HostPlatformTest, OffersTheHostClockAndFiles) {
    const auto platform = HostPlatform::standard();
    const truffle::PlatformInstant first = platform->clock()->now();
    // A clock that counted from system start instead of the Unix epoch would fall far below this
    // bound.
    EXPECT_GT(first.epochSecond(), 1'600'000'000);
    EXPECT_GE(first.nanosecond(), 0);
    EXPECT_LE(first.nanosecond(), 999'999'999);
    EXPECT_NE(platform->fileSystem(), nullptr);
    EXPECT_THROW(HostPlatform(fs::current_path(), nullptr), base::MissingValueError);
}

}  // namespace
}  // namespace vesk::platform::host
