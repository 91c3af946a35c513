/*
 * Loads a source file whole and indexes where its lines begin, so that a byte offset becomes a
 * line number by binary search. readSourceFile checks the path, reads the bytes and hands them to
 * the SourceFile constructor, which scans them once to fill lineStarts_. The lookups only read
 * that ascending table; it starts with 0, so even an empty text has one line.
 */
#include "compiler/source/source_file.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <limits>

#include "base/failure.hpp"

namespace vesk::compiler {

SourceFile::SourceFile(std::string path, std::string text) : path_(std::move(path)), text_(std::move(text)) {
    if (text_.size() >= std::numeric_limits<std::uint32_t>::max()) {
        throw base::ArgumentError("source file is too large");
    }
    lineStarts_.push_back(0);
    for (std::uint32_t i = 0; i < text_.size(); ++i) {
        const char c = text_[i];
        if (c == '\n') {
            lineStarts_.push_back(i + 1);
        } else if (c == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n')) {
            // A CR counts only when no LF follows, so CRLF is one break: "a\r\nb" gives the starts
            // 0 and 3.
            lineStarts_.push_back(i + 1);
        }
    }
}

std::uint32_t SourceFile::lineOf(std::uint32_t byteOffset) const noexcept {
    // The index of the first start beyond the offset is the 1-based line: with starts 0 and 3,
    // offset 2 gives 1 and offset 3 gives 2.
    const auto it = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), byteOffset);
    return static_cast<std::uint32_t>(it - lineStarts_.begin());
}

std::string_view SourceFile::lineText(std::uint32_t line) const noexcept {
    if (line == 0 || line > lineStarts_.size()) {
        return {};
    }
    const std::uint32_t start = lineStarts_[line - 1];
    std::uint32_t end = line < lineStarts_.size() ? lineStarts_[line] : static_cast<std::uint32_t>(text_.size());
    while (end > start && (text_[end - 1] == '\n' || text_[end - 1] == '\r')) {
        --end;
    }
    return std::string_view(text_).substr(start, end - start);
}

SourceFile readSourceFile(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        throw base::NotFoundError("cannot read " + path + ": not a file");
    }
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
    if (size < 0) {
        throw base::NotFoundError("cannot read " + path);
    }
    std::string text(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (size > 0 && !in.read(text.data(), size)) {
        throw base::NotFoundError("cannot read " + path);
    }
    return SourceFile(path, std::move(text));
}

}  // namespace vesk::compiler
