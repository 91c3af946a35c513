#include "platform/host/host_file_system.hpp"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "execution/execution_context.hpp"
#include "execution/thread_interrupt.hpp"
#include "platform/storage/file_replacement.hpp"

namespace vesk::platform::host {
namespace {

using truffle::FileFailure;
using truffle::FileOperation;
using truffle::PlatformFileException;

constexpr std::int32_t largestRead = 65'536;

// The message names the path, so that a failure reported on its own says
// which file it concerned.
[[noreturn]] void failSystem(FileOperation operation, const std::string& path, int errorNumber) {
    throw PlatformFileException(operation, platform::storage::fileFailureKind(errorNumber), path,
                                path + ": " + std::strerror(errorNumber));
}

[[noreturn]] void failClosed(FileOperation operation, const std::string& path) {
    throw PlatformFileException(operation, FileFailure::CLOSED, path, {});
}

// How long a read waits for data before it looks again whether its file was
// closed or its thread interrupted.
constexpr int readSliceMilliseconds = 20;

// One descriptor, exclusively owned. Operations count themselves in, so that
// a close from another thread never lets a reused descriptor number be read or
// written: the close marks the file closing at once, waits until the running
// operations have left (a read waiting for data looks at the mark every
// slice), and only then releases the number.
class Descriptor {
public:
    Descriptor(std::string path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }

    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    [[nodiscard]] bool closing() const noexcept { return closing_.load(std::memory_order_acquire); }

    // Runs `operation` with the open descriptor; CLOSED once closed or closing.
    template <typename Operation>
    decltype(auto) withOpen(FileOperation kind, Operation&& operation) {
        {
            const std::lock_guard guard(mutex_);
            if (descriptor_ < 0 || closing()) {
                failClosed(kind, path_);
            }
            ++users_;
        }
        const Use use(*this);
        return std::forward<Operation>(operation)(descriptor_);
    }

    void close() {
        std::unique_lock guard(mutex_);
        if (closing()) {
            left_.wait(guard, [this] { return descriptor_ < 0; });
            return;
        }
        closing_.store(true, std::memory_order_release);
        left_.wait(guard, [this] { return users_ == 0; });
        const int descriptor = std::exchange(descriptor_, -1);
        left_.notify_all();
        // The descriptor is released even when close reports a failure.
        if (::close(descriptor) != 0 && errno != EINTR) {
            failSystem(FileOperation::CLOSE, path_, errno);
        }
    }

private:
    // One running operation, counted out when it ends.
    class Use {
    public:
        explicit Use(Descriptor& file) : file_(file) {}
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        ~Use() {
            const std::lock_guard guard(file_.mutex_);
            if (--file_.users_ == 0) {
                file_.left_.notify_all();
            }
        }

    private:
        Descriptor& file_;
    };

    const std::string path_;
    std::mutex mutex_;
    std::condition_variable left_;
    std::atomic<bool> closing_{false};
    int users_ = 0;
    int descriptor_;
};

// How one read ended: a byte count (negative with errno set on a failure), or
// without reading because the file was closed or the thread interrupted.
struct ReadOutcome {
    enum class Kind { COUNT, CLOSED, INTERRUPTED };
    Kind kind;
    ssize_t count;
};

class HostFileReader final : public truffle::PlatformByteReader {
public:
    HostFileReader(std::string path, int descriptor) : file_(std::move(path), descriptor) {}

    truffle::PlatformRead read(std::int32_t maximumBytes) override {
        if (maximumBytes < 1) {
            throw base::ArgumentError(std::string("maximumBytes must be positive"));
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(maximumBytes, largestRead)));
        const auto interrupt = execution::ThreadInterrupt::current();
        // Exactly one read: fewer bytes than asked may come although more follow.
        const ReadOutcome outcome = file_.withOpen(FileOperation::READ, [&](int descriptor) {
            return readOnce(descriptor, buffer, *interrupt);
        });
        switch (outcome.kind) {
            case ReadOutcome::Kind::COUNT: break;
            case ReadOutcome::Kind::INTERRUPTED:
                // An interrupted read closes its file, as a close from another
                // thread would; the interrupt stays set for the caller.
                file_.close();
                failClosed(FileOperation::READ, file_.path());
            case ReadOutcome::Kind::CLOSED: failClosed(FileOperation::READ, file_.path());
        }
        if (outcome.count < 0) {
            failSystem(FileOperation::READ, file_.path(), errno);
        }
        if (outcome.count == 0) {
            return truffle::PlatformRead::eof();
        }
        return truffle::PlatformRead::data(std::move(buffer), static_cast<std::int32_t>(outcome.count));
    }

    void close() override { file_.close(); }

private:
    // Waits for data in slices (a pipe whose writer stays silent may never
    // send any), then reads once.
    ReadOutcome readOnce(int descriptor, std::vector<std::uint8_t>& buffer,
                         const execution::ThreadInterrupt& interrupt) const {
        pollfd ready{.fd = descriptor, .events = POLLIN, .revents = 0};
        while (true) {
            if (file_.closing()) {
                return {ReadOutcome::Kind::CLOSED, 0};
            }
            if (interrupt.isInterrupted()) {
                return {ReadOutcome::Kind::INTERRUPTED, 0};
            }
            const int polled = ::poll(&ready, 1, readSliceMilliseconds);
            if (polled > 0) {
                break;
            }
            if (polled < 0 && errno != EINTR) {
                return {ReadOutcome::Kind::COUNT, -1};
            }
        }
        ssize_t result = 0;
        do {
            result = ::read(descriptor, buffer.data(), buffer.size());
        } while (result < 0 && errno == EINTR);
        return {ReadOutcome::Kind::COUNT, result};
    }

    Descriptor file_;
};

class HostFileWriter final : public truffle::PlatformFileWriter {
public:
    HostFileWriter(std::string path, int descriptor) : file_(std::move(path), descriptor) {}

    std::int32_t write(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) {
            return 0;
        }
        const std::size_t length = std::min<std::size_t>(bytes.size(), 0x7FFF'FFFF);
        const ssize_t count = file_.withOpen(FileOperation::WRITE, [&](int descriptor) {
            ssize_t result = 0;
            do {
                result = ::write(descriptor, bytes.data(), length);
            } while (result < 0 && errno == EINTR);
            return result;
        });
        if (count < 0) {
            failSystem(FileOperation::WRITE, file_.path(), errno);
        }
        return static_cast<std::int32_t>(count);
    }

    // Writes go straight to the descriptor: nothing to force while open.
    void flush() override {
        file_.withOpen(FileOperation::FLUSH, [](int) {});
    }

    void sync(bool metadata) override {
        const int result = file_.withOpen(FileOperation::SYNC, [&](int descriptor) {
            return metadata ? ::fsync(descriptor) : ::fdatasync(descriptor);
        });
        if (result != 0) {
            failSystem(FileOperation::SYNC, file_.path(), errno);
        }
    }

    void close() override { file_.close(); }

private:
    Descriptor file_;
};

int openFlags(truffle::FileWriteMode mode) {
    switch (mode) {
        case truffle::FileWriteMode::CREATE_NEW: return O_WRONLY | O_CREAT | O_EXCL;
        case truffle::FileWriteMode::REPLACE: return O_WRONLY | O_CREAT | O_TRUNC;
        case truffle::FileWriteMode::APPEND: return O_WRONLY | O_CREAT | O_APPEND;
    }
    return O_WRONLY;
}

FileOperation operationOf(platform::storage::FileStep step) noexcept {
    switch (step) {
        case platform::storage::FileStep::OPEN_WRITE: return FileOperation::OPEN_WRITE;
        case platform::storage::FileStep::WRITE: return FileOperation::WRITE;
        case platform::storage::FileStep::SYNC: return FileOperation::SYNC;
        case platform::storage::FileStep::CLOSE: return FileOperation::CLOSE;
    }
    return FileOperation::WRITE;
}

}  // namespace

HostFileSystem::HostFileSystem(const std::filesystem::path& workingDirectory)
    : workingDirectory_(execution::absoluteCleanPath(workingDirectory)) {}

std::filesystem::path HostFileSystem::resolve(const std::string& path, FileOperation operation) const {
    if (path.find('\0') != std::string::npos) {
        throw PlatformFileException(operation, FileFailure::INVALID_PATH, path,
                                    path + ": path text contains a NUL character");
    }
    const std::filesystem::path given(path);
    return given.is_absolute() ? given : workingDirectory_ / given;
}

std::unique_ptr<truffle::PlatformByteReader> HostFileSystem::openRead(const std::string& path) const {
    const std::filesystem::path resolved = resolve(path, FileOperation::OPEN_READ);
    const int descriptor = ::open(resolved.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        failSystem(FileOperation::OPEN_READ, path, errno);
    }
    return std::make_unique<HostFileReader>(path, descriptor);
}

std::unique_ptr<truffle::PlatformFileWriter> HostFileSystem::openWrite(const std::string& path,
                                                                       truffle::FileWriteMode mode) const {
    const std::filesystem::path resolved = resolve(path, FileOperation::OPEN_WRITE);
    const int descriptor = ::open(resolved.c_str(), openFlags(mode) | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        failSystem(FileOperation::OPEN_WRITE, path, errno);
    }
    return std::make_unique<HostFileWriter>(path, descriptor);
}

void HostFileSystem::replace(const std::string& path, std::span<const std::uint8_t> content) const {
    const std::filesystem::path resolved = resolve(path, FileOperation::OPEN_WRITE);
    try {
        platform::storage::replaceFile(resolved, content);
    } catch (const platform::storage::FileReplacementFailure& failure) {
        throw PlatformFileException(operationOf(failure.step()), failure.kind(), path, base::messageOf(failure));
    }
}

}  // namespace vesk::platform::host
