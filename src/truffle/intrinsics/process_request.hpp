#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vesk::truffle {

// One child process to run: the executable and its arguments (handed over as
// a list, never through a shell), its working directory, environment entries
// set over the inherited environment, the bytes of its standard input, and
// the capture budget of each output stream.
class ProcessRequest {
public:
    // Argument error "invalid process request" for a blank executable or a
    // negative budget. The directory is kept absolute and normalized.
    ProcessRequest(std::string executable, std::vector<std::string> arguments, const std::filesystem::path& directory,
                   std::map<std::string, std::string> environment, std::vector<std::uint8_t> input,
                   std::int32_t maximumOutputBytes);

    [[nodiscard]] const std::string& executable() const noexcept { return executable_; }
    [[nodiscard]] const std::vector<std::string>& arguments() const noexcept { return arguments_; }
    [[nodiscard]] const std::filesystem::path& directory() const noexcept { return directory_; }
    [[nodiscard]] const std::map<std::string, std::string>& environment() const noexcept { return environment_; }
    [[nodiscard]] const std::vector<std::uint8_t>& input() const noexcept { return input_; }
    [[nodiscard]] std::int32_t maximumOutputBytes() const noexcept { return maximumOutputBytes_; }

    // "ProcessRequest[executable=sh, arguments=[-c, exit 3], directory=/tmp,
    // environment={A=1}, input=5 bytes, maximumOutputBytes=1024]".
    [[nodiscard]] std::string toString() const;

private:
    std::string executable_;
    std::vector<std::string> arguments_;
    std::filesystem::path directory_;
    std::map<std::string, std::string> environment_;
    std::vector<std::uint8_t> input_;
    std::int32_t maximumOutputBytes_;
};

}  // namespace vesk::truffle
