/*
 * Gathers the inputs of one child process run, checks them on construction and renders them as
 * text for display.
 */
#include "truffle/intrinsics/process_request.hpp"

#include <utility>

#include "base/failure.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::truffle {

// A relative directory is resolved against this process's current directory, then tidied by text
// alone: /a/b/../c becomes /a/c without consulting symbolic links.
ProcessRequest::ProcessRequest(std::string executable, std::vector<std::string> arguments,
                               const std::filesystem::path& directory, std::map<std::string, std::string> environment,
                               std::vector<std::uint8_t> input, std::int32_t maximumOutputBytes)
    : executable_(std::move(executable)),
      arguments_(std::move(arguments)),
      directory_(std::filesystem::absolute(directory).lexically_normal()),
      environment_(std::move(environment)),
      input_(std::move(input)),
      maximumOutputBytes_(maximumOutputBytes) {
    // Reads the members because the parameters have already been moved from. A maximum of 0 is
    // accepted.
    if (base::isBlank(executable_) || maximumOutputBytes_ < 0) {
        throw base::ArgumentError("invalid process request");
    }
}

std::string ProcessRequest::toString() const {
    std::string environment = "{";
    for (const auto& [key, value] : environment_) {
        // A size above 1 means an entry already follows the brace, giving {A=1, B=2} in key order.
        if (environment.size() > 1) {
            environment += ", ";
        }
        environment += key + "=" + value;
    }
    environment += "}";
    return base::RecordText("ProcessRequest")
        .field("executable", executable_)
        .field("arguments", arguments_)
        .field("directory", directory_.string())
        .field("environment", environment)
        .field("input", std::to_string(input_.size()) + " bytes")
        .field("maximumOutputBytes", maximumOutputBytes_)
        .str();
}

}  // namespace vesk::truffle
