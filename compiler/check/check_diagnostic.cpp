/*
 * Turns checker codes and diagnostics into text. Both lookups expand VESK_CHECK_CODES into switch
 * cases, so a code added to that list needs no edit here.
 */
#include "compiler/check/check_diagnostic.hpp"

namespace vesk::compiler::check {

std::string_view codeText(CheckCode code) noexcept {
    switch (code) {
#define VESK_CHECK_TEXT(name, text) \
    case CheckCode::name: return text;
        VESK_CHECK_CODES(VESK_CHECK_TEXT)
#undef VESK_CHECK_TEXT
    }
    // Reached only by a value outside the list, such as a cast integer.
    return "VESK-COMPILE-UNKNOWN";
}

// The # operator quotes the enumerator: UnknownName gives "UnknownName".
std::string_view name(CheckCode code) noexcept {
    switch (code) {
#define VESK_CHECK_NAME(name, text) \
    case CheckCode::name: return #name;
        VESK_CHECK_CODES(VESK_CHECK_NAME)
#undef VESK_CHECK_NAME
    }
    return "CheckCode";
}

std::string render(const CheckDiagnostic& diagnostic) {
    std::string text =
        compiler::render(diagnostic.code, diagnostic.position, diagnostic.message, *diagnostic.file, diagnostic.bytes);
    for (const CheckNote& note : diagnostic.notes) {
        text += renderNote(note.position, note.message, *note.file, note.bytes);
    }
    return text;
}

}  // namespace vesk::compiler::check
