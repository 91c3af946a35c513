#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "source/source_file.hpp"

namespace vesk::source {

// A region of a module's text. Offsets count UTF-16 code units from the start
// of the text; `endOffset` is exclusive. Spans that cover the same range may
// differ only in their `expansion` number.
class SourceSpan {
public:
    // Checks, in order: `source` missing: missing-value error "source"; a negative
    // start: argument error "source span start offset must not be negative"; an
    // end below the start: argument error "source span end offset must not precede
    // its start offset"; an end beyond the text: argument error "source span end
    // offset must not exceed its source text".
    SourceSpan(std::shared_ptr<const SourceFile> source, std::int32_t startOffset, std::int32_t endOffset,
               std::int32_t expansion);

    [[nodiscard]] const std::shared_ptr<const SourceFile>& source() const noexcept { return source_; }
    [[nodiscard]] std::int32_t startOffset() const noexcept { return startOffset_; }
    [[nodiscard]] std::int32_t endOffset() const noexcept { return endOffset_; }
    [[nodiscard]] std::int32_t expansion() const noexcept { return expansion_; }
    [[nodiscard]] std::int32_t length() const noexcept { return endOffset_ - startOffset_; }

    // A 1-based line and column; lines end at '\n', columns count UTF-16
    // code units.
    struct Position {
        std::int32_t line;
        std::int32_t column;
    };

    // The covered part of the source text, in UTF-8.
    [[nodiscard]] std::string text() const;
    // Where the span starts.
    [[nodiscard]] Position startPosition() const;

    [[nodiscard]] bool operator==(const SourceSpan& other) const;
    // ((31 x h(source) + startOffset) x 31 + endOffset) x 31 + expansion.
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "SourceSpan[source=" + the document id + ", startOffset=..., endOffset=...,
    // expansion=...]": the file has no text form of its own, and its whole text
    // has no place in a message.
    [[nodiscard]] std::string toString() const;

private:
    std::shared_ptr<const SourceFile> source_;
    std::int32_t startOffset_;
    std::int32_t endOffset_;
    std::int32_t expansion_;
};

}  // namespace vesk::source

template <>
struct std::hash<vesk::source::SourceSpan> {
    std::size_t operator()(const vesk::source::SourceSpan& span) const noexcept {
        return static_cast<std::size_t>(span.hashCode());
    }
};
