#include "platform/host/host_file_system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

#include "execution/execution_context.hpp"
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

// One descriptor, exclusively owned. Operations hold the mutex so that a
// close from another thread never lets a reused descriptor number be read or
// written; a file operation is short, so a close waits at most that long.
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

    // Runs `operation` with the open descriptor; CLOSED once closed.
    template <typename Operation>
    decltype(auto) withOpen(FileOperation kind, Operation&& operation) {
        const std::lock_guard guard(mutex_);
        if (descriptor_ < 0) {
            failClosed(kind, path_);
        }
        return std::forward<Operation>(operation)(descriptor_);
    }

    void close() {
        const std::lock_guard guard(mutex_);
        if (descriptor_ < 0) {
            return;
        }
        const int descriptor = std::exchange(descriptor_, -1);
        // The descriptor is released even when close reports a failure.
        if (::close(descriptor) != 0 && errno != EINTR) {
            failSystem(FileOperation::CLOSE, path_, errno);
        }
    }

private:
    const std::string path_;
    std::mutex mutex_;
    int descriptor_;
};

class HostFileReader final : public truffle::PlatformByteReader {
public:
    HostFileReader(std::string path, int descriptor) : file_(std::move(path), descriptor) {}

    truffle::PlatformRead read(std::int32_t maximumBytes) override {
        if (maximumBytes < 1) {
            throw base::ArgumentError(std::string("maximumBytes must be positive"));
        }
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(maximumBytes, largestRead)));
        // Exactly one read: fewer bytes than asked may come although more follow.
        const ssize_t count = file_.withOpen(FileOperation::READ, [&](int descriptor) {
            ssize_t result = 0;
            do {
                result = ::read(descriptor, buffer.data(), buffer.size());
            } while (result < 0 && errno == EINTR);
            return result;
        });
        if (count < 0) {
            failSystem(FileOperation::READ, file_.path(), errno);
        }
        if (count == 0) {
            return truffle::PlatformRead::eof();
        }
        return truffle::PlatformRead::data(std::move(buffer), static_cast<std::int32_t>(count));
    }

    void close() override { file_.close(); }

private:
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
