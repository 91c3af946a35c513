#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/file_failure.hpp"
#include "base/named_constants.hpp"

namespace vesk::platform::storage {

using base::FileFailureKind;
using base::fileFailureKind;

// The file operation that failed.
#define VESK_FILE_STEPS(X) X(OPEN_WRITE) X(WRITE) X(SYNC) X(CLOSE)
enum class FileStep { VESK_FILE_STEPS(VESK_CONSTANT) };

[[nodiscard]] constexpr std::string_view name(FileStep step) noexcept {
    constexpr std::array names{VESK_FILE_STEPS(VESK_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(step)];
}

// A failed file replacement: its kind, the step, and the path as given.
class FileReplacementFailure : public base::Failure {
public:
    FileReplacementFailure(FileFailureKind kind, FileStep step, std::string path, std::string message);

    [[nodiscard]] FileFailureKind kind() const noexcept { return kind_; }
    [[nodiscard]] FileStep step() const noexcept { return step_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }

private:
    FileFailureKind kind_;
    FileStep step_;
    std::string path_;
};

// A new content for the file at `target` (absolute), written beside it and
// moved over it in one step by `commit`, so that the file holds either its
// old or its new content whatever happens meanwhile. Opening creates the
// parent directories and the new file `.<name>.<random>.tmp` (with the
// target's permissions when it exists). `commit` syncs the new file to the
// disk, renames it over the target and syncs the directory, so the rename
// lasts too. A replacement dropped without a commit leaves the target as it
// was and removes its new file.
class FileReplacement {
public:
    explicit FileReplacement(std::filesystem::path target);
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Writes all of the bytes; CLOSED after the commit.
    void write(std::span<const std::uint8_t> content);
    // Makes the written bytes durable: data only, or data and metadata.
    void sync(bool metadata);
    // `durable` runs once the new file is on the disk, before the rename.
    void commit(const std::function<void()>& durable = {});

private:
    void requireOpen(FileStep step) const;

    std::filesystem::path target_;
    std::filesystem::path pending_;
    int descriptor_ = -1;
    bool committed_ = false;
};

// The whole replacement in one call.
void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                 const std::function<void()>& durable = {});

}  // namespace vesk::platform::storage
