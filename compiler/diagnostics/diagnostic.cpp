#include "compiler/diagnostics/diagnostic.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace vesk::compiler {

std::string codeText(DiagnosticCode code) {
    switch (code) {
#define VESK_DIAGNOSTIC_CODE_TEXT(name, text) \
    case DiagnosticCode::name: return text;
        VESK_DIAGNOSTIC_CODES(VESK_DIAGNOSTIC_CODE_TEXT)
#undef VESK_DIAGNOSTIC_CODE_TEXT
    }
    return "VESK-COMPILE-UNKNOWN";
}

std::string_view name(DiagnosticCode code) noexcept {
    switch (code) {
#define VESK_DIAGNOSTIC_NAME(name, text) \
    case DiagnosticCode::name: return #name;
        VESK_DIAGNOSTIC_CODES(VESK_DIAGNOSTIC_NAME)
#undef VESK_DIAGNOSTIC_NAME
    }
    return "Diagnostic";
}

void DiagnosticList::report(DiagnosticCode code, const SourcePosition& position, std::string message) {
    if (diagnostics_.size() > limit) {
        return;
    }
    if (diagnostics_.size() == limit) {
        diagnostics_.push_back({DiagnosticCode::TooManyErrors, position, "too many errors; the rest of the file is not reported"});
        return;
    }
    diagnostics_.push_back({code, position, std::move(message)});
}

void DiagnosticList::sortByPosition() {
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(), [](const Diagnostic& a, const Diagnostic& b) {
        return a.position.byteOffset < b.position.byteOffset;
    });
}

std::string render(const Diagnostic& diagnostic, const SourceFile& file) {
    return render(codeText(diagnostic.code), diagnostic.position, diagnostic.message, file);
}

std::string render(std::string_view code, const SourcePosition& position, std::string_view message,
                   const SourceFile& file) {
    std::string out = file.path() + ":" + std::to_string(position.line) + ":" + std::to_string(position.column) +
                      ": error[";
    out += code;
    out += "]: ";
    out += message;
    out += "\n";
    const std::uint32_t line = file.lineOf(position.byteOffset);
    const std::string_view text = file.lineText(line);
    out += "    ";
    out += text;
    out += "\n    ";
    // The caret sits under the offending character: copy tabs, one space per
    // other code point before it.
    const std::size_t lineStart = static_cast<std::size_t>(text.data() - file.text().data());
    const std::size_t until = std::min<std::size_t>(position.byteOffset - lineStart, text.size());
    std::size_t offset = 0;
    while (offset < until) {
        if (text[offset] == '\t') {
            out += '\t';
            ++offset;
        } else {
            (void)base::decodeUtf8(text, offset);
            out += ' ';
        }
    }
    out += "^\n";
    return out;
}

}  // namespace vesk::compiler
