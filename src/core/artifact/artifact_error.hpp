#pragma once

#include <cstddef>
#include <string>

#include "base/failure.hpp"

namespace vesk::core {

// A program artifact that cannot be read: a damaged, truncated or foreign file.
// The message names what is wrong and the byte offset where it was found:
// "program artifact is damaged at byte 1234: group 3 digest does not match its content".
class CoreArtifactError : public base::Failure {
public:
    CoreArtifactError(std::size_t offset, const std::string& problem)
        : Failure("program artifact is damaged at byte " + std::to_string(offset) + ": " + problem),
          offset_(offset),
          problem_(problem) {}

    [[nodiscard]] std::size_t offset() const noexcept { return offset_; }
    // The message without its offset prefix.
    [[nodiscard]] const std::string& problem() const noexcept { return problem_; }

private:
    std::size_t offset_;
    std::string problem_;
};

}  // namespace vesk::core
