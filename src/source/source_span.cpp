/*
 * Checks a span's range against its file at construction, then derives its text and line position
 * on request. Offsets count UTF-16 units while the text is UTF-8, so both lookups first convert
 * through the file's byteOffset, which also rejects an offset that splits a surrogate pair.
 * Equality and hash cover the same four fields, so equal spans hash alike.
 */
#include "source/source_span.hpp"

#include <algorithm>

#include "base/failure.hpp"
#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::source {

SourceSpan::SourceSpan(std::shared_ptr<const SourceFile> source, std::int32_t startOffset, std::int32_t endOffset,
                       std::int32_t expansion)
    : source_(base::requirePresent(std::move(source), "source")),
      startOffset_(startOffset),
      endOffset_(endOffset),
      expansion_(expansion) {
    if (startOffset_ < 0) {
        throw base::ArgumentError(std::string("source span start offset must not be negative"));
    }
    if (endOffset_ < startOffset_) {
        throw base::ArgumentError(std::string("source span end offset must not precede its start offset"));
    }
    // The earlier checks leave the end non-negative, so the cast keeps its value. An end equal to
    // the length is allowed, which makes an empty span at the end of the text valid.
    if (static_cast<std::size_t>(endOffset_) > source_->utf16Length()) {
        throw base::ArgumentError(std::string("source span end offset must not exceed its source text"));
    }
}

std::string SourceSpan::text() const {
    const std::size_t start = source_->byteOffset(static_cast<std::size_t>(startOffset_));
    const std::size_t end = source_->byteOffset(static_cast<std::size_t>(endOffset_));
    return source_->text().substr(start, end - start);
}

SourceSpan::Position SourceSpan::startPosition() const {
    const std::string_view text(source_->text());
    const std::size_t start = source_->byteOffset(static_cast<std::size_t>(startOffset_));
    const std::string_view before = text.substr(0, start);
    const std::size_t newline = before.rfind('\n');
    const std::size_t lineStart = newline == std::string_view::npos ? 0 : newline + 1;
    const auto line = 1 + std::count(before.begin(), before.end(), '\n');
    return Position{static_cast<std::int32_t>(line),
                    static_cast<std::int32_t>(1 + base::utf16Length(before.substr(lineStart)))};
}

bool SourceSpan::operator==(const SourceSpan& other) const {
    // The integers go first, and spans sharing one file object skip the file comparison.
    return startOffset_ == other.startOffset_ && endOffset_ == other.endOffset_ && expansion_ == other.expansion_ &&
           (source_ == other.source_ || *source_ == *other.source_);
}

std::int32_t SourceSpan::hashCode() const noexcept {
    return base::hashCombine(base::hashCombine(base::hashCombine(source_->hashCode(), startOffset_), endOffset_),
                             expansion_);
}

std::string SourceSpan::toString() const {
    return base::RecordText("SourceSpan")
        .field("source", source_->documentId())
        .field("startOffset", startOffset_)
        .field("endOffset", endOffset_)
        .field("expansion", expansion_)
        .str();
}

}  // namespace vesk::source
