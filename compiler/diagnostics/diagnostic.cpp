/*
 * Collects diagnostics up to a cap, orders them and turns them into text. render writes the
 * heading and hands the position and span to excerpt, then adds the notes through renderNote,
 * which uses excerpt in the same way with the other marker. excerpt works in two units: the marked
 * range is found in bytes, the visible window in display columns, and the cells of the line
 * connect the two.
 */
#include "compiler/diagnostics/diagnostic.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "compiler/diagnostics/display_width.hpp"

#include "base/text.hpp"

namespace vesk::compiler {

Diagnostic DiagnosticList::tooManyErrors(const SourceFile* file, const SourcePosition& position) {
    return {DiagnosticCode::TooManyErrors, file, position, "too many errors; the rest of the file is not reported"};
}

// With a limit of 200, the first 200 are stored, the 201st is replaced by the closing entry at its
// position, and later ones are dropped because the size is then 201.
void DiagnosticList::report(Diagnostic diagnostic) {
    if (diagnostics_.size() > limit) {
        return;
    }
    if (diagnostics_.size() == limit) {
        diagnostics_.push_back(tooManyErrors(diagnostic.file, diagnostic.position));
        return;
    }
    diagnostics_.push_back(std::move(diagnostic));
}

void DiagnosticList::sortByPosition() {
    // Only offsets are compared, so the entries must belong to one file. Equal offsets keep the
    // order in which they were reported.
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.position.byteOffset < b.position.byteOffset;
    });
}

namespace {

// One code point of a quoted line: where it starts, its bytes and its width.
struct Cell {
    // Counted in bytes from the start of the line, not of the file.
    std::size_t offset = 0;
    std::string_view text;
    std::size_t width = 0;
};

// A fixed width used to measure the window; the tab itself is copied to the output unexpanded.
constexpr std::size_t tabColumns = 4;
constexpr std::size_t contextBefore = 30;  // columns kept before the mark when a long line is cut
constexpr std::string_view ellipsis = "...";

bool blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::string excerpt(const SourceFile& file, const SourcePosition& position, ByteSpan span, Marker marker) {
    const std::uint32_t line = file.lineOf(position.byteOffset);
    const std::string_view text = file.lineText(line);
    // The subtraction is valid only because lineText returns a view into the buffer of
    // file.text().
    const auto lineStart = static_cast<std::size_t>(text.data() - file.text().data());
    const std::size_t lineEnd = lineStart + text.size();
    // Clamping before subtracting keeps the unsigned result from wrapping; a position past the
    // line's text lands on its end.
    const std::size_t at = std::clamp<std::size_t>(position.byteOffset, lineStart, lineEnd) - lineStart;

    std::vector<Cell> cells;
    for (std::size_t offset = 0; offset < text.size();) {
        const std::size_t begin = offset;
        // decodeUtf8 advances offset, which is why the loop has no step of its own and begin is
        // saved first.
        const char32_t codePoint = base::decodeUtf8(text, offset);
        cells.push_back({begin, text.substr(begin, offset - begin), codePoint == '\t' ? tabColumns : displayWidth(codePoint)});
    }

    // The marked bytes of this line: the span's part of it, always holding the position.
    std::size_t from = at;
    std::size_t to = at;
    if (span.end > span.start) {
        if (span.start >= lineStart) {
            from = span.start - lineStart;
        } else {
            from = 0;
            // The indentation of a continued line is left unmarked.
            while (from < text.size() && blank(text[from])) {
                ++from;
            }
        }
        if (span.end <= lineEnd) {
            to = span.end - lineStart;
        } else {
            to = text.size();
            while (to > from && blank(text[to - 1])) {
                --to;
            }
        }
        from = std::min(from, at);
        to = std::max(to, at);
    }
    if (to == from) {
        // At the end of the line no cell matches, so the range stays empty and the mark is added
        // after the loop below.
        const auto cell = std::find_if(cells.begin(), cells.end(), [&](const Cell& c) { return c.offset == from; });
        to = cell == cells.end() ? from : from + cell->text.size();
    }

    // The window of columns shown.
    std::size_t total = 0;
    std::size_t markColumn = 0;
    for (const Cell& cell : cells) {
        if (cell.offset < from) {
            markColumn += cell.width;
        }
        total += cell.width;
    }
    std::size_t first = 0;
    std::size_t last = total;
    if (total > excerptColumns) {
        // With 250 columns and the mark at 120, the window is 90 to 190. With the mark at 240 it
        // would be 210 to 250, so first moves back to 150 to fill the width.
        first = markColumn > contextBefore ? markColumn - contextBefore : 0;
        last = std::min(total, first + excerptColumns);
        first = last - std::min(last, excerptColumns);
    }

    std::string quoted = "    ";
    std::string marks = "    ";
    if (first > 0) {
        quoted += ellipsis;
        marks.append(ellipsis.size(), ' ');
    }
    const char mark = static_cast<char>(marker);
    std::size_t column = 0;
    for (const Cell& cell : cells) {
        const std::size_t start = column;
        column += cell.width;
        // A wide character cut by either edge is left out of both lines, which keeps them aligned;
        // column has already advanced past it.
        if (start < first || column > last) {
            continue;
        }
        quoted += cell.text;
        const bool marked = cell.offset >= from && cell.offset < to;
        if (cell.text == "\t") {
            // Copying the tab makes both lines reach the same tab stop, so a tab inside the span
            // carries no mark.
            marks += '\t';
        } else {
            marks.append(cell.width, marked ? mark : ' ');
        }
    }
    if (last < total) {
        quoted += ellipsis;
    }
    // This must come before the trimming, since the blanks collected so far put the mark just
    // after the last character.
    if (from >= text.size()) {
        marks += mark;  // the end of the line
    }
    while (!marks.empty() && blank(marks.back())) {
        marks.pop_back();
    }
    return quoted + "\n" + marks + "\n";
}

std::string render(const Diagnostic& diagnostic) {
    std::string out = "error[";
    out += codeText(diagnostic.code);
    out += "]: ";
    out += diagnostic.message;
    out += "\n";
    if (diagnostic.file == nullptr) {
        return out;
    }
    const SourcePosition& at = diagnostic.position;
    // The location is put in front afterwards, so diagnostics with and without a file share one
    // heading.
    out = diagnostic.file->path() + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": " + out;
    out += excerpt(*diagnostic.file, at, diagnostic.bytes, Marker::Primary);
    for (const DiagnosticNote& note : diagnostic.notes) {
        // A note's file is dereferenced here, so whoever adds a note must set it, although the
        // field defaults to null.
        out += renderNote(note.position, note.message, *note.file, note.bytes);
    }
    return out;
}

std::string renderNote(const SourcePosition& position, std::string_view message, const SourceFile& file,
                       ByteSpan span) {
    std::string out = file.path() + ":" + std::to_string(position.line) + ":" + std::to_string(position.column) +
                      ": note: ";
    out += message;
    out += "\n";
    return out + excerpt(file, position, span, Marker::Secondary);
}

}  // namespace vesk::compiler
