#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/source/source_file.hpp"

// Diagnostics of the front end. Every diagnostic has a stable code (tests and
// tools match on it, never on the wording), a position and a message, and
// renders as "file:line:column: error[VESK-COMPILE-EXPECTED-TOKEN]: message"
// followed by the source line and a line of '^' under what it is about.
namespace vesk::compiler {

// X(name, code): every code of the front end, in the system's form "VESK-",
// the area ("COMPILE"), then the kind. Lexical codes come first, then syntax.
// A code keeps its text for ever; retired codes are not reused.
#define VESK_DIAGNOSTIC_CODES(X)                                           \
    X(UnexpectedCharacter, "VESK-COMPILE-UNEXPECTED-CHARACTER")            \
    X(InvalidUtf8, "VESK-COMPILE-INVALID-UTF8")                            \
    X(UnterminatedString, "VESK-COMPILE-UNTERMINATED-STRING")              \
    X(InvalidEscape, "VESK-COMPILE-INVALID-ESCAPE")                        \
    X(UnterminatedComment, "VESK-COMPILE-UNTERMINATED-COMMENT")            \
    X(InvalidCodePointLiteral, "VESK-COMPILE-INVALID-CODE-POINT-LITERAL")  \
    X(MalformedNumber, "VESK-COMPILE-MALFORMED-NUMBER")                    \
    X(InvalidEscapedIdentifier, "VESK-COMPILE-INVALID-ESCAPED-IDENTIFIER") \
    X(ExpectedToken, "VESK-COMPILE-EXPECTED-TOKEN")                        \
    X(ExpectedExpression, "VESK-COMPILE-EXPECTED-EXPRESSION")              \
    X(ExpectedType, "VESK-COMPILE-EXPECTED-TYPE")                          \
    X(ExpectedDeclaration, "VESK-COMPILE-EXPECTED-DECLARATION")            \
    X(ExpectedStatementEnd, "VESK-COMPILE-EXPECTED-STATEMENT-END")         \
    X(ChainedComparison, "VESK-COMPILE-CHAINED-COMPARISON")                \
    X(InvalidAssignmentTarget, "VESK-COMPILE-INVALID-ASSIGNMENT-TARGET")   \
    X(ExpectedPattern, "VESK-COMPILE-EXPECTED-PATTERN")                    \
    X(NumberOutOfRange, "VESK-COMPILE-NUMBER-OUT-OF-RANGE")                \
    X(ExpectedName, "VESK-COMPILE-EXPECTED-NAME")                          \
    X(NestingTooDeep, "VESK-COMPILE-NESTING-TOO-DEEP")                     \
    X(InvalidModifier, "VESK-COMPILE-INVALID-MODIFIER")                    \
    X(PositionalAfterNamed, "VESK-COMPILE-POSITIONAL-AFTER-NAMED")         \
    X(ExpectedMember, "VESK-COMPILE-EXPECTED-MEMBER")                      \
    X(SwitchWithoutCase, "VESK-COMPILE-SWITCH-WITHOUT-CASE")               \
    X(InvalidAccessor, "VESK-COMPILE-INVALID-ACCESSOR")                    \
    X(TooManyErrors, "VESK-COMPILE-TOO-MANY-ERRORS")

enum class DiagnosticCode : std::uint8_t {
#define VESK_DIAGNOSTIC_ENUM(name, code) name,
    VESK_DIAGNOSTIC_CODES(VESK_DIAGNOSTIC_ENUM)
#undef VESK_DIAGNOSTIC_ENUM
};

// "VESK-COMPILE-EXPECTED-TOKEN" for ExpectedToken.
[[nodiscard]] std::string codeText(DiagnosticCode code);
[[nodiscard]] std::string_view name(DiagnosticCode code) noexcept;

// Where a diagnostic points: a byte offset into the file (for the caret), the
// UTF-16 offset, and line and column (UTF-16 code units, from 1).
struct SourcePosition {
    std::uint32_t byteOffset = 0;
    std::uint32_t utf16Offset = 0;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

struct Diagnostic {
    DiagnosticCode code;
    SourcePosition position;
    std::string message;
};

// The diagnostics of one file, in the order they were found.
class DiagnosticList {
public:
    // Stops recording (with one TooManyErrors note) after this many.
    static constexpr std::size_t limit = 200;

    void report(DiagnosticCode code, const SourcePosition& position, std::string message);

    [[nodiscard]] const std::vector<Diagnostic>& all() const noexcept { return diagnostics_; }
    [[nodiscard]] bool empty() const noexcept { return diagnostics_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return diagnostics_.size(); }

    // Orders the diagnostics by position (stable), so lexical and syntax
    // errors of one file read top to bottom.
    void sortByPosition();

private:
    std::vector<Diagnostic> diagnostics_;
};

// What a quoted line marks: byte offsets into the file, end exclusive. An
// empty span marks the one character at the diagnostic's position.
struct ByteSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// The main place of a diagnostic is marked with '^', a related place with '-'.
enum class Marker : char { Primary = '^', Secondary = '-' };

// Lines longer than this many columns are quoted in a window around the mark.
inline constexpr std::size_t excerptColumns = 100;

// The line holding `position`, indented by four spaces, and under it the part
// of `span` on that line marked (the whole line from its first character when
// the span starts on an earlier one). Columns follow the display width, so wide
// characters take two; a line too long for `excerptColumns` is cut to a window
// around the mark, with "..." where it was cut.
[[nodiscard]] std::string excerpt(const SourceFile& file, const SourcePosition& position, ByteSpan span,
                                  Marker marker);

// "path:3:14: error[VESK-COMPILE-EXPECTED-EXPRESSION]: expected an expression,
// found ')'" then the line and a caret line.
[[nodiscard]] std::string render(const Diagnostic& diagnostic, const SourceFile& file);

// The same form for a diagnostic of any stage, given its code text, with
// `span` (the node the diagnostic is about) underlined.
[[nodiscard]] std::string render(std::string_view code, const SourcePosition& position, std::string_view message,
                                 const SourceFile& file, ByteSpan span = {});

// A related place: "path:3:14: note: message" and the line, marked with '-'.
[[nodiscard]] std::string renderNote(const SourcePosition& position, std::string_view message, const SourceFile& file,
                                     ByteSpan span = {});

}  // namespace vesk::compiler
