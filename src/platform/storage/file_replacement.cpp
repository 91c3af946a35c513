/*
 * Replaces a file's content through a temporary file in the same directory that is renamed over
 * the target. The constructor checks the path, creates missing directories and opens the temporary
 * file; writes then go to its descriptor until the commit syncs, closes and renames it. The
 * descriptor turns to -1 at that close, which makes later writes, syncs and commits fail as
 * CLOSED. The committed flag tells the destructor whether the temporary file is still there to
 * remove. System call errors become exceptions that carry the failed step and the path.
 */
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

std::filesystem::path pendingName(const std::filesystem::path& target) {
    thread_local std::mt19937_64 random{std::random_device{}()};
    // Staying in the target's directory keeps both names on one file system, which rename needs.
    // For "/a/b.txt" the name is "/a/.b.txt.<number>.tmp".
    return target.parent_path() / ("." + target.filename().string() + "." + std::to_string(random()) + ".tmp");
}

// Creates the new file beside the target, with the target's permissions when it exists.
int createPending(const std::filesystem::path& target, const std::filesystem::path& pending) {
    struct stat existing {};
    const bool exists = ::stat(target.c_str(), &existing) == 0;
    // With O_EXCL a name already taken fails the call instead of overwriting someone else's file.
    const int descriptor = ::open(pending.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        fail(errno, FileStep::OPEN_WRITE, target, "cannot create a file beside");
    }
    // The process umask can narrow the mode given to open, so the target's bits are set
    // explicitly. The mask drops the file type: 0100640 becomes 0640.
    if (exists && ::fchmod(descriptor, existing.st_mode & 07777) != 0) {
        // Saved first, since close may overwrite errno.
        const int error = errno;
        ::close(descriptor);
        fail(error, FileStep::OPEN_WRITE, target, "cannot keep the permissions of");
    }
    return descriptor;
}

void syncDirectory(const std::filesystem::path& directory, const std::filesystem::path& target) {
    const int handle = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (handle < 0) {
        fail(errno, FileStep::SYNC, target, "cannot open the directory of");
    }
    const int synced = ::fsync(handle);
    const int error = errno;
    ::close(handle);
    if (synced != 0 && error != EINVAL) {  // some file systems cannot sync directories
        fail(error, FileStep::SYNC, target, "cannot sync the directory of");
    }
}

}  // namespace

FileReplacementFailure::FileReplacementFailure(FileFailureKind kind, FileStep step, std::string path,
                                               std::string message)
    : Failure(std::move(message)), kind_(kind), step_(step), path_(std::move(path)) {}

FileReplacement::FileReplacement(std::filesystem::path target) : target_(std::move(target)) {
    // A path ending in a slash has no file name, and an embedded NUL would cut the path short in
    // the system calls.
    if (target_.empty() || !target_.has_filename() || target_.native().find('\0') != std::string::npos) {
        throw FileReplacementFailure(FileFailureKind::INVALID_PATH, FileStep::OPEN_WRITE, target_.string(),
                                     "not a file path: " + target_.string());
    }
    std::error_code error;
    std::filesystem::create_directories(target_.parent_path(), error);
    if (error) {
        fail(error.value(), FileStep::OPEN_WRITE, target_, "cannot create the directories of");
    }
    pending_ = pendingName(target_);
    descriptor_ = createPending(target_, pending_);
}

FileReplacement::~FileReplacement() {
    if (descriptor_ >= 0) {
        ::close(descriptor_);
    }
    if (!committed_) {
        ::unlink(pending_.c_str());
    }
}

void FileReplacement::requireOpen(FileStep step) const {
    if (descriptor_ < 0) {
        throw FileReplacementFailure(FileFailureKind::CLOSED, step, target_.string(),
                                     "file is closed: " + target_.string());
    }
}

void FileReplacement::write(std::span<const std::uint8_t> content) {
    requireOpen(FileStep::WRITE);
    while (!content.empty()) {
        const ::ssize_t written = ::write(descriptor_, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail(errno, FileStep::WRITE, target_, "cannot write");
        }
        // A write may take only part of the bytes: if 4 of 10 are written, the next round offers
        // the remaining 6.
        content = content.subspan(static_cast<std::size_t>(written));
    }
}

void FileReplacement::sync(bool metadata) {
    requireOpen(FileStep::SYNC);
    if ((metadata ? ::fsync(descriptor_) : ::fdatasync(descriptor_)) != 0) {
        fail(errno, FileStep::SYNC, target_, "cannot sync");
    }
}

void FileReplacement::commit(const std::function<void()>& durable) {
    sync(true);
    // Given up before the close, so the destructor cannot close the same number again when the
    // close reports an error.
    const int descriptor = std::exchange(descriptor_, -1);
    if (::close(descriptor) != 0) {
        fail(errno, FileStep::CLOSE, target_, "cannot close");
    }
    // If this callback throws, the target is untouched and the destructor removes the temporary
    // file.
    if (durable) {
        durable();
    }
    if (::rename(pending_.c_str(), target_.c_str()) != 0) {
        fail(errno, FileStep::WRITE, target_, "cannot replace");
    }
    // Set before the directory sync: the temporary name is gone by now, and an error from that
    // sync reaches the caller with the new content already in place.
    committed_ = true;
    syncDirectory(target_.parent_path(), target_);
}

void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                 const std::function<void()>& durable) {
    FileReplacement replacement(target);
    replacement.write(content);
    replacement.commit(durable);
}

}  // namespace vesk::platform::storage
