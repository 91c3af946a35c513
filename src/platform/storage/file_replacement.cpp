#include "platform/storage/file_replacement.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <system_error>
#include <utility>

namespace vesk::platform::storage {
namespace {

[[noreturn]] void fail(int errorNumber, FileStep step, const std::filesystem::path& path, std::string_view what) {
    throw FileReplacementFailure(fileFailureKind(errorNumber), step, path.string(),
                                 std::string(what) + " " + path.string() + ": " + std::strerror(errorNumber));
}

// A descriptor closed on every path; `release` hands over the close.
class Descriptor {
public:
    explicit Descriptor(int descriptor) noexcept : descriptor_(descriptor) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (descriptor_ >= 0) {
            ::close(descriptor_);
        }
    }
    [[nodiscard]] int get() const noexcept { return descriptor_; }
    [[nodiscard]] int release() noexcept { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

// The new file until it has replaced the target: removed unless kept.
class PendingFile {
public:
    explicit PendingFile(std::filesystem::path path) : path_(std::move(path)) {}
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;
    ~PendingFile() {
        if (!kept_) {
            ::unlink(path_.c_str());
        }
    }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    void keep() noexcept { kept_ = true; }

private:
    std::filesystem::path path_;
    bool kept_ = false;
};

std::filesystem::path pendingName(const std::filesystem::path& target) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
}

// Creates the new file beside the target, with the target's permissions when it exists.
int createPending(const std::filesystem::path& target, const std::filesystem::path& pending) {
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    const int descriptor = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        fail(errno, FileStep::OPEN_WRITE, target, "cannot create a file beside");
    }
    if (exists && ::fchmod(descriptor, existing.st_mode & 07777) != 0) {
        const int error = errno;
        ::close(descriptor);
        fail(error, FileStep::OPEN_WRITE, target, "cannot keep the permissions of");
    }
    return descriptor;
}

void writeAll(int descriptor, std::span<const std::uint8_t> content, const std::filesystem::path& target) {
    while (!content.empty()) {
        const ::ssize_t written = ::write(descriptor, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, FileStep::WRITE, target, "cannot write");
        }
        content = content.subspan(static_cast<std::size_t>(written));
    }
}

void syncDirectory(const std::filesystem::path& directory, const std::filesystem::path& target) {
    const Descriptor handle(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (handle.get() < 0) {
        fail(errno, FileStep::SYNC, target, "cannot open the directory of");
    }
    if (::fsync(handle.get()) != 0 && errno != EINVAL) {  // some file systems cannot sync directories
        fail(errno, FileStep::SYNC, target, "cannot sync the directory of");
    }
}

}  // namespace

FileFailureKind fileFailureKind(int errorNumber) noexcept {
    switch (errorNumber) {
        case ENOENT:
        case ENOTDIR:
            return FileFailureKind::NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
            return FileFailureKind::PERMISSION_DENIED;
        case EEXIST:
            return FileFailureKind::ALREADY_EXISTS;
        case ENAMETOOLONG:
        case ELOOP:
        case EINVAL:
            return FileFailureKind::INVALID_PATH;
        default:
            return FileFailureKind::IO;
    }
}

FileReplacementFailure::FileReplacementFailure(FileFailureKind kind, FileStep step, std::string path,
                                               std::string message)
    : Failure(std::move(message)), kind_(kind), step_(step), path_(std::move(path)) {}

void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                 const std::function<void()>& written) {
    if (target.empty() || !target.has_filename() || target.native().find('\0') != std::string::npos) {
        throw FileReplacementFailure(FileFailureKind::INVALID_PATH, FileStep::OPEN_WRITE, target.string(),
                                     "not a file path: " + target.string());
    }
    std::error_code error;
    std::filesystem::create_directories(target.parent_path(), error);
    if (error) {
        fail(error.value(), FileStep::OPEN_WRITE, target, "cannot create the directories of");
    }
    PendingFile pending(pendingName(target));
    Descriptor handle(createPending(target, pending.path()));
    writeAll(handle.get(), content, target);
    if (::fsync(handle.get()) != 0) {
        fail(errno, FileStep::SYNC, target, "cannot sync");
    }
    if (::close(handle.release()) != 0) {
        fail(errno, FileStep::CLOSE, target, "cannot close");
    }
    if (written) {
        written();
    }
    if (::rename(pending.path().c_str(), target.c_str()) != 0) {
        fail(errno, FileStep::WRITE, target, "cannot replace");
    }
    pending.keep();
    syncDirectory(target.parent_path(), target);
}

}  // namespace vesk::platform::storage
