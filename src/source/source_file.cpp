/*
 * Validates, measures and hashes a module's text once, at construction, and maps UTF-16 offsets to
 * UTF-8 byte positions. The offset walk relies on that validation, and equality compares the
 * stored hashes before the long texts.
 */
#include "source/source_file.hpp"

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/text.hpp"

namespace vesk::source {
namespace {

std::string validText(std::string text) {
    if (!base::isValidUtf8(text)) {
        throw base::ArgumentError(std::string("value is not valid Unicode"));
    }
    return text;
}

}  // namespace

// Members initialise in declaration order, so the length and hash read the validated text_ and not
// the moved-from parameters.
SourceFile::SourceFile(DocumentId documentId, std::filesystem::path path, std::string text)
    : documentId_(std::move(documentId)),
      path_(std::move(path)),
      text_(validText(std::move(text))),
      utf16Length_(base::utf16Length(text_)),
      hashCode_(base::hashCombine(base::hashCombine(base::hashCombine(1, documentId_.hashCode()),
                                                    base::stringHash(std::string_view(path_.native()))),
                                  base::stringHash(std::string_view(text_)))) {}

std::size_t SourceFile::byteOffset(std::size_t utf16Offset) const {
    if (utf16Offset > utf16Length_) {
        throw base::IndexError("source offset " + std::to_string(utf16Offset) + " is outside a text of " +
                               std::to_string(utf16Length_) + " characters");
    }
    std::size_t units = 0;
    std::size_t bytes = 0;
    // Walks from the start of the text. With "a", U+1F600, "b", offset 3 gives byte 5, while
    // offset 2 takes units from 1 to 3 and fails below.
    while (units < utf16Offset) {
        const char32_t codePoint = base::decodeUtf8(text_, bytes);
        units += codePoint >= 0x10000 ? 2 : 1;
    }
    if (units != utf16Offset) {
        throw base::ArgumentError(std::string("source offset splits a surrogate pair"));
    }
    return bytes;
}

// Paths compare by native text, the same form that is hashed.
bool SourceFile::operator==(const SourceFile& other) const {
    return this == &other || (hashCode_ == other.hashCode_ && documentId_ == other.documentId_ &&
                              path_.native() == other.path_.native() && text_ == other.text_);
}

}  // namespace vesk::source
