#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <utility>

#include "execution/resource_scope.hpp"

namespace vesk::logging {

// The on-disk store of the application log. Each run gets a folder
// "vesk-run-N" (N a random unsigned 64-bit number) below the log folder,
// marked in use by ".active", on which it holds an exclusive `flock` while it
// lives, and appends whole records to segments "events-K.jsonl" (K = 1, 2,
// ...). At creation and at each segment rotation it prunes: the oldest
// segments of finished runs (and of this run) go until the log folder is
// within its total size and no segment is older than the retention period;
// finished run folders left empty are removed. Folders of live runs (their
// ".active" locked by another open file) are counted but never touched. A run
// registers its store as the owned resource "Application log".
class RollingLogFile final : public execution::HostResource {
public:
    static constexpr std::int64_t defaultSegmentBytes = 10485760;
    static constexpr std::int64_t defaultRetentionDays = 7;
    static constexpr std::int64_t defaultTotalBytes = 209715200;

    using Clock = std::function<std::chrono::system_clock::time_point()>;

    // Fails with "log retention limits must be positive" (touching nothing)
    // when a limit is below 1; I/O failures are IoErrors. `clock` gives the
    // current time for age pruning.
    RollingLogFile(std::filesystem::path root, std::int64_t maximumSegmentBytes, std::int64_t retentionDays,
                   std::int64_t maximumTotalBytes, Clock clock = &std::chrono::system_clock::now);
    RollingLogFile(const RollingLogFile&) = delete;
    RollingLogFile& operator=(const RollingLogFile&) = delete;
    // Closes the store if it is still open (a close failure is dropped).
    ~RollingLogFile() override;

    // Appends one record whole (never split across segments) and returns its
    // length; "log file is closed" after close.
    std::int64_t write(std::string_view bytes);

    // Nothing is held back: every write goes straight to the file.
    void flush() {}

    // Releases the run's lock; a run that never wrote removes its folder.
    void close() override;

    [[nodiscard]] const std::filesystem::path& runDirectory() const noexcept { return runDirectory_; }

private:
    // An owned file descriptor.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int value) : value_(value) {}
        Descriptor(Descriptor&& other) noexcept : value_(std::exchange(other.value_, -1)) {}
        Descriptor& operator=(Descriptor&& other) noexcept;
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor() { reset(); }
        [[nodiscard]] int get() const noexcept { return value_; }
        [[nodiscard]] bool open() const noexcept { return value_ >= 0; }
        void reset() noexcept;

    private:
        int value_ = -1;
    };

    struct Segment {
        std::filesystem::path path;
        std::int64_t modified;  // nanoseconds since the epoch
        std::int64_t size;
    };

    void createRunDirectory();
    void openActive();
    void prune(std::int64_t pendingBytes);
    [[nodiscard]] bool expired(std::int64_t modified, std::int64_t now) const noexcept;
    void closeLocked();

    std::mutex mutex_;
    std::filesystem::path root_;
    std::filesystem::path runDirectory_;
    Descriptor active_;
    std::int64_t maximumAgeSeconds_;
    Descriptor segment_;
    bool segmentRetired_ = false;  // the last segment was closed by close()
    std::int64_t segmentSize_ = 0;
    std::int64_t maximumSegmentBytes_;
    std::int64_t maximumTotalBytes_;
    std::int32_t segmentNumber_ = 0;
    bool closed_ = false;
    Clock clock_;
};

}  // namespace vesk::logging
