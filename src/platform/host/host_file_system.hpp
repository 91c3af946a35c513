#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "truffle/intrinsics/host_capabilities.hpp"

namespace vesk::platform::host {

// Files of the host through POSIX descriptors. Path texts reach the host as
// they are (no lexical cleaning: "link/../x" is what the host makes of it);
// relative ones resolve against the working directory fixed at construction,
// never against a later current directory. Failures are
// `truffle::PlatformFileException`s naming the path as the caller gave it, also
// in their messages.
class HostFileSystem final : public truffle::FileSystem {
public:
    explicit HostFileSystem(const std::filesystem::path& workingDirectory);

    [[nodiscard]] const std::filesystem::path& workingDirectory() const noexcept { return workingDirectory_; }

    // The path the text names: absolute texts as they are, relative ones below
    // the working directory; INVALID_PATH for a text with a NUL. Every
    // operation resolves through it.
    [[nodiscard]] std::filesystem::path resolve(const std::string& path, truffle::FileOperation operation) const;

    // Read only; NOT_FOUND, PERMISSION_DENIED, IO.
    [[nodiscard]] std::unique_ptr<truffle::PlatformByteReader> openRead(const std::string& path) const override;
    // CREATE_NEW fails ALREADY_EXISTS on an existing file; REPLACE truncates;
    // APPEND writes at the end. Missing parents are not created.
    [[nodiscard]] std::unique_ptr<truffle::PlatformFileWriter> openWrite(const std::string& path,
                                                                         truffle::FileWriteMode mode) const override;
    void replace(const std::string& path, std::span<const std::uint8_t> content) const override;

private:
    std::filesystem::path workingDirectory_;
};

}  // namespace vesk::platform::host
