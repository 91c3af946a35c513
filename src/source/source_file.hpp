#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "source/document_id.hpp"

namespace vesk::source {

// The whole text of one module file with its document identity and the path it
// was read from. Immutable; spans share it (`std::shared_ptr<const SourceFile>`).
// It has no text form of its own.
class SourceFile {
public:
    // Fails with the argument error "value is not valid Unicode" when `text` is
    // not valid UTF-8.
    SourceFile(DocumentId documentId, std::filesystem::path path, std::string text);

    [[nodiscard]] const DocumentId& documentId() const noexcept { return documentId_; }
    [[nodiscard]] const std::filesystem::path& path() const noexcept { return path_; }
    [[nodiscard]] const std::string& text() const noexcept { return text_; }

    // Length of `text` in UTF-16 code units, the unit of span offsets.
    [[nodiscard]] std::size_t utf16Length() const noexcept { return utf16Length_; }

    // The UTF-8 byte position of a UTF-16 offset (0 .. utf16Length()). Fails with
    // an index error for an offset outside the text and with an argument error
    // "source offset splits a surrogate pair" inside a supplementary character.
    [[nodiscard]] std::size_t byteOffset(std::size_t utf16Offset) const;

    [[nodiscard]] bool operator==(const SourceFile& other) const;
    // 1, then 31 x hash + the hash of documentId, path and text in this order.
    // Computed once: spans hash their file, and the text is long.
    [[nodiscard]] std::int32_t hashCode() const noexcept { return hashCode_; }

private:
    DocumentId documentId_;
    std::filesystem::path path_;
    std::string text_;
    std::size_t utf16Length_;
    std::int32_t hashCode_;
};

}  // namespace vesk::source

template <>
struct std::hash<vesk::source::SourceFile> {
    std::size_t operator()(const vesk::source::SourceFile& file) const noexcept {
        return static_cast<std::size_t>(file.hashCode());
    }
};
