#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/file_failure.hpp"
#include "base/named_constants.hpp"
#include "truffle/intrinsics/platform_read.hpp"
#include "truffle/intrinsics/platform_values.hpp"

// The file and clock capabilities of the platform as the intrinsics reach
// them. The platform layer implements them (src/platform/host); a run's
// `PlatformServices` that offers them implements `FileAndClockCapabilities`.
// Every operation blocks the calling thread: callers that hold the run's lock
// lend it out around them (`GuestCallbackScheduler::hostCall`).
namespace vesk::truffle {

#define VESK_FILE_WRITE_MODES(X) X(CREATE_NEW) X(REPLACE) X(APPEND)
#define VESK_FILE_OPERATIONS(X) X(OPEN_READ) X(OPEN_WRITE) X(READ) X(WRITE) X(FLUSH) X(SYNC) X(CLOSE)

enum class FileWriteMode : std::uint8_t { VESK_FILE_WRITE_MODES(VESK_CONSTANT) };
enum class FileOperation : std::uint8_t { VESK_FILE_OPERATIONS(VESK_CONSTANT) };
// One kind of file failure for every layer, with one table from the host's
// error numbers (`base::fileFailureKind`).
using FileFailure = base::FileFailureKind;

VESK_NAME_FUNCTION(FileWriteMode, VESK_FILE_WRITE_MODES)
VESK_NAME_FUNCTION(FileOperation, VESK_FILE_OPERATIONS)

#undef VESK_FILE_WRITE_MODES
#undef VESK_FILE_OPERATIONS

// A failed file operation. `path` is the text the caller opened, never the
// resolved path; the message is the host's, else the failure's name.
class PlatformFileException : public base::Failure {
public:
    PlatformFileException(FileOperation operation, FileFailure failure, std::string path, std::string message,
                          std::exception_ptr cause = nullptr);

    [[nodiscard]] FileOperation operation() const noexcept { return operation_; }
    [[nodiscard]] FileFailure failure() const noexcept { return failure_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    FileOperation operation_;
    FileFailure failure_;
    std::string path_;
};

// The wall clock could not be read (operation NOW, failure CLOCK_UNAVAILABLE).
class PlatformTimeException : public base::Failure {
public:
    using Failure::Failure;
};

class PlatformByteReader {
public:
    virtual ~PlatformByteReader() = default;
    // One read of at most min(maximumBytes, 65536) bytes; fewer may come
    // although more follow. Argument error "maximumBytes must be positive"
    // below 1; READ CLOSED after close.
    [[nodiscard]] virtual PlatformRead read(std::int32_t maximumBytes) = 0;
    // Closing again does nothing.
    virtual void close() = 0;
};

class PlatformByteWriter {
public:
    virtual ~PlatformByteWriter() = default;
    // One write of the bytes; the count the host accepted. An empty span
    // returns 0 without touching the file (also once closed).
    [[nodiscard]] virtual std::int32_t write(std::span<const std::uint8_t> bytes) = 0;
    // Nothing is buffered here: does nothing while open, FLUSH CLOSED after close.
    virtual void flush() = 0;
    virtual void close() = 0;
};

// A writer of an open file, which can also make what it wrote durable.
class PlatformFileWriter : public PlatformByteWriter {
public:
    // Data only, or data and metadata, of the file as opened (also once it was
    // renamed or removed); SYNC CLOSED after close.
    virtual void sync(bool metadata) = 0;
};

// The host's files. Path texts reach the host unchanged: a relative one names
// what it names from the run's working directory.
class FileSystem {
public:
    virtual ~FileSystem() = default;
    [[nodiscard]] virtual std::unique_ptr<PlatformByteReader> openRead(const std::string& path) const = 0;
    // The file itself, whatever the mode: REPLACE truncates it (a link is
    // written through, a read-only file refused).
    [[nodiscard]] virtual std::unique_ptr<PlatformFileWriter> openWrite(const std::string& path,
                                                                        FileWriteMode mode) const = 0;
    // The whole content at once: written beside the file, made durable and
    // moved over it, creating missing parent folders, so the file holds its
    // old content or all of the new. Failures are OPEN_WRITE, WRITE, SYNC or
    // CLOSE ones.
    virtual void replace(const std::string& path, std::span<const std::uint8_t> content) const = 0;
};

// The UTC wall clock (not monotonic).
class SystemClock {
public:
    virtual ~SystemClock() = default;
    [[nodiscard]] virtual PlatformInstant now() const = 0;
};

class FileAndClockCapabilities {
public:
    virtual ~FileAndClockCapabilities() = default;
    [[nodiscard]] virtual const std::shared_ptr<const SystemClock>& clock() const = 0;
    [[nodiscard]] virtual const std::shared_ptr<const FileSystem>& fileSystem() const = 0;
};

}  // namespace vesk::truffle
