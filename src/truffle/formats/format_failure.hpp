#pragma once

#include <cstdint>
#include <string>

#include "base/failure.hpp"

// The coded failure of a data format: what Vesk code sees as the format's
// exception (code, message, structural path, text location). The engines
// throw it; the mapper turns it into the guest exception.
namespace vesk::truffle {

// A text location: zero-based offset, one-based line and column.
struct FormatLocation {
    std::int32_t offset = 0;
    std::int32_t line = 1;
    std::int32_t column = 1;

    // Where every failure the engine raises itself is reported.
    static constexpr FormatLocation start() noexcept { return {}; }
    friend bool operator==(const FormatLocation&, const FormatLocation&) = default;
};

class FormatFailure : public base::Failure {
public:
    FormatFailure(std::string code, std::string message, std::string path, FormatLocation location = {})
        : base::Failure(std::move(message)), code_(std::move(code)), path_(std::move(path)), location_(location) {}

    [[nodiscard]] const std::string& code() const noexcept { return code_; }
    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    [[nodiscard]] const FormatLocation& location() const noexcept { return location_; }

private:
    std::string code_;
    std::string path_;
    FormatLocation location_;
};

// A failure of a tokenizer or generator: malformed text, or one of its own
// constraints (`constraint`). The engine re-codes it.
class StreamFailure : public base::Failure {
public:
    StreamFailure(std::string message, bool constraint, FormatLocation location = {})
        : base::Failure(std::move(message)), constraint_(constraint), location_(location) {}

    [[nodiscard]] bool constraint() const noexcept { return constraint_; }
    [[nodiscard]] const FormatLocation& location() const noexcept { return location_; }

private:
    bool constraint_;
    FormatLocation location_;
};

}  // namespace vesk::truffle
