#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/source/source_file.hpp"

// Diagnostics of the front end. Every diagnostic has a stable code (tests and
// tools match on it, never on the wording), a position and a message, and
// renders as "file:line:column: error[E0201]: message" followed by the source
// line and a caret under the column.
namespace vesk::compiler {

// X(name, number): the codes, grouped by hundreds: 1xx lexical, 2xx syntax.
// A code keeps its number for ever; retired codes are not reused.
#define VESK_DIAGNOSTIC_CODES(X)         \
    X(UnexpectedCharacter, 101)          \
    X(InvalidUtf8, 102)                  \
    X(UnterminatedString, 103)           \
    X(InvalidEscape, 104)                \
    X(UnterminatedComment, 105)          \
    X(InvalidCodePointLiteral, 106)      \
    X(MalformedNumber, 107)              \
    X(InvalidEscapedIdentifier, 108)     \
    X(ExpectedToken, 201)                \
    X(ExpectedExpression, 202)           \
    X(ExpectedType, 203)                 \
    X(ExpectedDeclaration, 204)          \
    X(ExpectedStatementEnd, 205)         \
    X(ChainedComparison, 206)            \
    X(InvalidAssignmentTarget, 207)      \
    X(ExpectedPattern, 208)              \
    X(NumberOutOfRange, 209)             \
    X(ExpectedName, 210)                 \
    X(NestingTooDeep, 211)               \
    X(InvalidModifier, 212)              \
    X(PositionalAfterNamed, 213)         \
    X(ExpectedMember, 214)               \
    X(SwitchWithoutCase, 215)            \
    X(InvalidAccessor, 216)              \
    X(TooManyErrors, 217)

enum class DiagnosticCode : std::uint16_t {
#define VESK_DIAGNOSTIC_ENUM(name, number) name = number,
    VESK_DIAGNOSTIC_CODES(VESK_DIAGNOSTIC_ENUM)
#undef VESK_DIAGNOSTIC_ENUM
};

// "E0201" for ExpectedToken.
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

// "path:3:14: error[E0202]: expected an expression, found ')'" then the line
// and a caret line.
[[nodiscard]] std::string render(const Diagnostic& diagnostic, const SourceFile& file);

}  // namespace vesk::compiler
