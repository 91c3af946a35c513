/*
 * Keeps the records of one run in numbered segment files inside a folder of its own, and deletes
 * old segments across the run folders below the same root. The constructor checks the limits,
 * makes the folder, locks its .active file and prunes; write appends, and prunes and starts a new
 * segment when a record would not fit. The lock tells other runs that this one is alive, from
 * openActive until the descriptor closes. One mutex covers write and close; prune and closeLocked
 * take no lock themselves and rely on their caller for it.
 */
#include "logging/rolling_log_file.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "base/failure.hpp"
#include "execution/io_error.hpp"

namespace vesk::logging {
namespace fs = std::filesystem;
using execution::IoError;
using execution::systemIoError;

namespace {

constexpr std::string_view runPrefix = "vesk-run-";
constexpr std::string_view activeName = ".active";
constexpr std::string_view segmentPrefix = "events-";
constexpr std::string_view segmentSuffix = ".jsonl";
constexpr std::int64_t nanosPerSecond = 1'000'000'000;

// The part between prefix and suffix is not checked, so "events-.jsonl", at the minimum of 7 + 6 =
// 13 characters, counts as a segment too.
bool isSegmentName(std::string_view name) {
    return name.size() >= segmentPrefix.size() + segmentSuffix.size() && name.starts_with(segmentPrefix) &&
           name.ends_with(segmentSuffix);
}

std::uint64_t strongRandom() {
    std::uint64_t value = 0;
    auto* bytes = reinterpret_cast<unsigned char*>(&value);
    std::size_t filled = 0;
    while (filled < sizeof(value)) {
        // getrandom may be interrupted by a signal or deliver fewer bytes than asked, so the loop
        // goes on until all 8 are filled.
        const ssize_t got = ::getrandom(bytes + filled, sizeof(value) - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemIoError("cannot draw a run number", errno);
        }
        filled += static_cast<std::size_t>(got);
    }
    return value;
}

// The entry's attributes without following a symbolic link; false when it has vanished.
bool attributesOf(const fs::path& path, struct stat& attributes) {
    // lstat describes a symbolic link itself, so the directory and regular-file tests in prune
    // reject links and pruning stays inside the log folder.
    if (::lstat(path.c_str(), &attributes) == 0) {
        return true;
    }
    if (errno == ENOENT || errno == ENOTDIR) {
        return false;
    }
    throw systemIoError("cannot read attributes of " + path.string(), errno);
}

// The names in a folder; nothing when the folder has vanished.
std::vector<fs::path> listFolder(const fs::path& folder) {
    std::vector<fs::path> entries;
    std::error_code error;
    fs::directory_iterator iterator(folder, error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
            return entries;
        }
        throw IoError("cannot list " + folder.string() + ": " + error.message());
    }
    for (; iterator != fs::directory_iterator(); iterator.increment(error)) {
        if (error) {
            throw IoError("cannot list " + folder.string() + ": " + error.message());
        }
        entries.push_back(iterator->path());
    }
    if (error) {
        throw IoError("cannot list " + folder.string() + ": " + error.message());
    }
    return entries;
}

void removeIfExists(const fs::path& path, bool folder) {
    const int result = folder ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
    // A missing entry counts as deleted, since another process may be pruning the same log folder
    // at the same time.
    if (result != 0 && errno != ENOENT) {
        throw systemIoError("cannot delete " + path.string(), errno);
    }
}

// Whether the run owning `active` is alive: its lock is held through another
// open file (of this or another process). Nothing when the file has vanished.
std::optional<bool> probeAlive(const fs::path& active) {
    const int descriptor = ::open(active.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        throw systemIoError("cannot open " + active.string(), errno);
    }
    bool alive = false;
    // flock belongs to the open file, not to the process, so this fresh descriptor conflicts even
    // with a lock held elsewhere in the same process. Getting the lock means that the owner is
    // gone; it is given back at once because only the answer is wanted.
    if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
        ::flock(descriptor, LOCK_UN);
    } else if (errno == EWOULDBLOCK) {
        alive = true;
    } else {
        // Saved first because close may overwrite errno.
        const int failure = errno;
        ::close(descriptor);
        throw systemIoError("cannot probe " + active.string(), failure);
    }
    ::close(descriptor);
    return alive;
}

std::int64_t modifiedNanos(const struct stat& attributes) {
    return static_cast<std::int64_t>(attributes.st_mtim.tv_sec) * nanosPerSecond + attributes.st_mtim.tv_nsec;
}

}  // namespace

RollingLogFile::Descriptor& RollingLogFile::Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        reset();
        // The source is left at -1, so exactly one object closes the descriptor. The self-check
        // above is needed because reset would otherwise close the value about to be kept.
        value_ = std::exchange(other.value_, -1);
    }
    return *this;
}

void RollingLogFile::Descriptor::reset() noexcept {
    if (value_ >= 0) {
        ::close(value_);
        // Makes a second reset harmless: the number may by then belong to another open file.
        value_ = -1;
    }
}

RollingLogFile::RollingLogFile(fs::path root, std::int64_t maximumSegmentBytes, std::int64_t retentionDays,
                               std::int64_t maximumTotalBytes, Clock clock)
    : root_(std::move(root)),
      maximumAgeSeconds_(0),
      maximumSegmentBytes_(maximumSegmentBytes),
      maximumTotalBytes_(maximumTotalBytes),
      clock_(std::move(clock)) {
    // The limits are checked before the disk is touched, so a refused configuration leaves no
    // folder behind.
    if (maximumSegmentBytes < 1 || retentionDays < 1 || maximumTotalBytes < 1) {
        throw base::ArgumentError(std::string("log retention limits must be positive"));
    }
    // Days are kept as seconds, 7 becoming 604800; a count too large for 64 bits is refused rather
    // than wrapped.
    if (__builtin_mul_overflow(retentionDays, std::int64_t{86400}, &maximumAgeSeconds_)) {
        throw base::ArithmeticError(std::string("long overflow"));
    }
    std::error_code error;
    fs::create_directories(root_, error);
    if (error) {
        throw IoError("cannot create " + root_.string() + ": " + error.message());
    }
    createRunDirectory();
    openActive();
    prune(0);
}

RollingLogFile::~RollingLogFile() {
    try {
        close();
    } catch (const base::Failure&) {
        // Reported only by an explicit close.
    }
}

void RollingLogFile::createRunDirectory() {
    while (true) {
        fs::path candidate = root_ / (std::string(runPrefix) + std::to_string(strongRandom()));
        // mkdir either creates the folder or fails, so two runs that draw the same number cannot
        // share one; the loser gets EEXIST and draws again.
        if (::mkdir(candidate.c_str(), 0700) == 0) {
            runDirectory_ = std::move(candidate);
            return;
        }
        if (errno != EEXIST) {
            throw systemIoError("cannot create " + candidate.string(), errno);
        }
    }
}

void RollingLogFile::openActive() {
    const fs::path active = runDirectory_ / activeName;
    // O_CLOEXEC matters for the lock: a program started by this process would otherwise inherit
    // the open file and keep the run looking alive after close.
    Descriptor descriptor(::open(active.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!descriptor.open()) {
        throw systemIoError("cannot create " + active.string(), errno);
    }
    if (::flock(descriptor.get(), LOCK_EX | LOCK_NB) != 0) {
        throw systemIoError("cannot lock " + active.string(), errno);
    }
    active_ = std::move(descriptor);
}

std::int64_t RollingLogFile::write(std::string_view bytes) {
    const std::lock_guard guard(mutex_);
    if (closed_) {
        throw IoError(std::string("log file is closed"));
    }
    const auto length = static_cast<std::int64_t>(bytes.size());
    // Subtracting avoids overflow in the sum. With a limit of 100 and 60 bytes present, a record
    // of 40 still fits (60 > 60 is false) and one of 50 rotates (60 > 50). An empty segment takes
    // a record of any length, so one above the limit gets a segment to itself.
    if (segment_.open() && segmentSize_ >= 1 && segmentSize_ > maximumSegmentBytes_ - length) {
        segment_.reset();
        // The full segment is already closed and so may itself be pruned; the record's length is
        // passed to make room for it in advance.
        prune(length);
    }
    if (!segment_.open()) {
        // Raised before the file is created, so a failed creation uses up the number and the next
        // write tries a new name.
        ++segmentNumber_;
        segmentSize_ = 0;
        const fs::path path =
            runDirectory_ / (std::string(segmentPrefix) + std::to_string(segmentNumber_) + std::string(segmentSuffix));
        segment_ = Descriptor(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (!segment_.open()) {
            throw systemIoError("cannot create " + path.string(), errno);
        }
    }
    std::string_view remaining = bytes;
    while (!remaining.empty()) {
        const ssize_t written = ::write(segment_.get(), remaining.data(), remaining.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemIoError("cannot write log segment", errno);
        }
        // The system may take only part of the bytes; the loop sends the rest, and segmentSize_
        // counts what has really reached the file.
        remaining.remove_prefix(static_cast<std::size_t>(written));
        segmentSize_ += written;
    }
    return length;
}

void RollingLogFile::close() {
    const std::lock_guard guard(mutex_);
    closeLocked();
}

void RollingLogFile::closeLocked() {
    if (closed_) {
        return;
    }
    // Set before the deletions below, so if one of them throws, a later close returns at once and
    // write stays refused.
    closed_ = true;
    segment_.reset();
    active_.reset();
    // Zero means that no segment was ever attempted. The marker goes first because rmdir needs an
    // empty folder.
    if (segmentNumber_ == 0) {
        removeIfExists(runDirectory_ / activeName, false);
        removeIfExists(runDirectory_, true);
    }
}

bool RollingLogFile::expired(std::int64_t modified, std::int64_t now) const noexcept {
    std::int64_t age = 0;
    // Both times are nanoseconds since the epoch. A difference that does not fit counts as not
    // expired, and a time in the future gives a negative age, so both are kept.
    if (__builtin_sub_overflow(now, modified, &age)) {
        return false;
    }
    std::int64_t maximumAge = 0;
    // Nanoseconds in 64 bits cover 106751 days; from 106752 on the product overflows.
    if (__builtin_mul_overflow(maximumAgeSeconds_, nanosPerSecond, &maximumAge)) {
        return false;  // a retention beyond the clock's range keeps everything
    }
    return age > maximumAge;
}

// Works in three passes: it adds up the segments of all marked runs, deletes the oldest while the
// total is too large or they are too old, and then removes the folders this emptied.
// `pendingBytes` counts as already stored. Entries that vanish meanwhile are skipped, as are
// folders without a regular .active file.
void RollingLogFile::prune(std::int64_t pendingBytes) {
    std::int64_t total = pendingBytes;
    std::vector<Segment> candidates;
    for (const fs::path& run : listFolder(root_)) {
        if (!run.filename().string().starts_with(runPrefix)) {
            continue;
        }
        struct stat attributes {};
        if (!attributesOf(run, attributes) || !S_ISDIR(attributes.st_mode)) {
            continue;
        }
        const bool current = run == runDirectory_;
        const fs::path active = run / activeName;
        if (!attributesOf(active, attributes) || !S_ISREG(attributes.st_mode)) {
            continue;
        }
        bool alive = true;
        // The own run is not probed; its lock is known to be held, and its segments are admitted
        // by `current` below.
        if (!current) {
            const auto probed = probeAlive(active);
            if (!probed) {
                continue;
            }
            alive = *probed;
        }
        for (const fs::path& entry : listFolder(run)) {
            if (!isSegmentName(entry.filename().string())) {
                continue;
            }
            if (!attributesOf(entry, attributes) || !S_ISREG(attributes.st_mode)) {
                continue;
            }
            // Counted before the liveness test, so the segments of other live runs use up the
            // budget although they cannot be deleted.
            total += attributes.st_size;
            if (!alive || current) {
                candidates.push_back(Segment{entry, modifiedNanos(attributes), attributes.st_size});
            }
        }
    }

    std::sort(candidates.begin(), candidates.end(), [](const Segment& left, const Segment& right) {
        // The path breaks ties, which gives equal times a fixed order.
        return left.modified != right.modified ? left.modified < right.modified : left.path < right.path;
    });
    const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(clock_().time_since_epoch()).count();
    std::vector<fs::path> emptied;
    for (const Segment& candidate : candidates) {
        // Stopping at the first segment kept is enough: the rest are no older and the total no
        // longer falls. With a limit of 100, a total of 130 and unexpired segments of 20 each, two
        // go (110, then 90) and the third stays.
        if (total <= maximumTotalBytes_ && !expired(candidate.modified, now)) {
            break;
        }
        removeIfExists(candidate.path, false);
        total -= candidate.size;
        const fs::path folder = candidate.path.parent_path();
        // The own folder is left out because this run is still writing to it.
        if (folder != runDirectory_ && std::find(emptied.begin(), emptied.end(), folder) == emptied.end()) {
            emptied.push_back(folder);
        }
    }

    for (const fs::path& folder : emptied) {
        const auto entries = listFolder(folder);
        // Anything besides the marker, such as a segment that was kept or a foreign file, keeps
        // the folder and its .active in place, so later prunes still consider it.
        const bool onlyActive = std::all_of(entries.begin(), entries.end(),
                                            [](const fs::path& entry) { return entry.filename() == activeName; });
        if (onlyActive) {
            removeIfExists(folder / activeName, false);
            removeIfExists(folder, true);
        }
    }
}

}  // namespace vesk::logging
