#include "compiler/check/check_diagnostic.hpp"

namespace vesk::compiler::check {

std::string_view codeText(CheckCode code) noexcept {
    switch (code) {
#define VESK_CHECK_TEXT(name, text) \
    case CheckCode::name: return text;
        VESK_CHECK_CODES(VESK_CHECK_TEXT)
#undef VESK_CHECK_TEXT
    }
    return "VESK-COMPILE-UNKNOWN";
}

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
    // The front end's renderer draws the line and the caret; only the code
    // text differs, so render with a stand-in code and put ours in its place.
    const Diagnostic stand{DiagnosticCode::ExpectedToken, diagnostic.position, diagnostic.message};
    std::string text = compiler::render(stand, *diagnostic.file);
    const std::string standCode = codeText(DiagnosticCode::ExpectedToken);
    const std::size_t at = text.find("error[" + standCode + "]");
    if (at != std::string::npos) {
        text.replace(at + 6, standCode.size(), diagnostic.code);
    }
    return text;
}

}  // namespace vesk::compiler::check
