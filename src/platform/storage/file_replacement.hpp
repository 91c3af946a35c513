#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "abi/named_constants.hpp"
#include "base/failure.hpp"

namespace vesk::platform::storage {

// Why a file operation failed, by the host constant names the standard file
// exceptions are keyed by ("NOT_FOUND", ...).
#define VESK_FILE_FAILURE_KINDS(X) X(NOT_FOUND) X(PERMISSION_DENIED) X(ALREADY_EXISTS) X(INVALID_PATH) X(CLOSED) X(IO)
enum class FileFailureKind { VESK_FILE_FAILURE_KINDS(VESK_ABI_CONSTANT) };

// The file operation that failed.
#define VESK_FILE_STEPS(X) X(OPEN_WRITE) X(WRITE) X(SYNC) X(CLOSE)
enum class FileStep { VESK_FILE_STEPS(VESK_ABI_CONSTANT) };

[[nodiscard]] constexpr std::string_view name(FileFailureKind kind) noexcept {
    constexpr std::array names{VESK_FILE_FAILURE_KINDS(VESK_ABI_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(kind)];
}
[[nodiscard]] constexpr std::string_view name(FileStep step) noexcept {
    constexpr std::array names{VESK_FILE_STEPS(VESK_ABI_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(step)];
}

// The kind of a failed system call's error number.
[[nodiscard]] FileFailureKind fileFailureKind(int errorNumber) noexcept;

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

// Replaces the file at `target` (absolute) with `content` so that it holds
// either its old or its new content, whatever happens meanwhile: the parent
// directories are created, the bytes go to a new file beside the target
// (which takes the target's permissions), are synced to the disk, and the
// file is renamed over the target; then the directory is synced, so the
// rename lasts too. Nothing of the new file is left behind after a failure.
// `written` runs once the new file is durable, before the rename.
void replaceFile(const std::filesystem::path& target, std::span<const std::uint8_t> content,
                 const std::function<void()>& written = {});

}  // namespace vesk::platform::storage
