#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A module text as the compiler reads it: its path (as given, used in
// diagnostics) and its UTF-8 bytes, with a table of line starts so that a
// byte offset maps to a line without rescanning.
namespace vesk::compiler {

class SourceFile {
public:
    SourceFile(std::string path, std::string text);

    [[nodiscard]] const std::string& path() const noexcept { return path_; }
    [[nodiscard]] std::string_view text() const noexcept { return text_; }

    // 1-based line number of the byte at `byteOffset`.
    [[nodiscard]] std::uint32_t lineOf(std::uint32_t byteOffset) const noexcept;
    // The text of 1-based line `line`, without its line break.
    [[nodiscard]] std::string_view lineText(std::uint32_t line) const noexcept;
    [[nodiscard]] std::uint32_t lineCount() const noexcept {
        return static_cast<std::uint32_t>(lineStarts_.size());
    }

private:
    std::string path_;
    std::string text_;
    std::vector<std::uint32_t> lineStarts_;
};

// Reads a file as bytes; fails with base::NotFoundError when it cannot be read.
[[nodiscard]] SourceFile readSourceFile(const std::string& path);

}  // namespace vesk::compiler
