#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "truffle/intrinsics/host_capabilities.hpp"

namespace vesk::platform::host {

// Files of the host through POSIX descriptors. Relative paths resolve against
// the working directory fixed at construction (made absolute and cleaned),
// never against a later current directory. Failures are
// `truffle::PlatformFileException`s naming the path as the caller gave it.
class HostFileSystem final : public truffle::FileSystem {
public:
    explicit HostFileSystem(const std::filesystem::path& workingDirectory);

    [[nodiscard]] const std::filesystem::path& workingDirectory() const noexcept { return workingDirectory_; }

    // The path the text names: absolute texts cleaned, relative ones against
    // the working directory; INVALID_PATH for a text with a NUL.
    [[nodiscard]] std::filesystem::path resolve(const std::string& path, truffle::FileOperation operation) const;

    // Read only; NOT_FOUND, PERMISSION_DENIED, IO.
    [[nodiscard]] std::unique_ptr<truffle::PlatformByteReader> openRead(const std::string& path) const override;
    // CREATE_NEW fails ALREADY_EXISTS on an existing file; REPLACE truncates;
    // APPEND writes at the end. Missing parents are not created.
    [[nodiscard]] std::unique_ptr<truffle::PlatformByteWriter> openWrite(const std::string& path,
                                                                         truffle::FileWriteMode mode) const override;

private:
    std::filesystem::path workingDirectory_;
};

}  // namespace vesk::platform::host
