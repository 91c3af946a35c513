#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/source/source_file.hpp"

#include "base/named_constants.hpp"

// Diagnostics of the compiler: lexer, parser, checker and lowering report in
// one record with one code list. Every diagnostic has a stable code (tests and
// tools match on it, never on the wording), a position and a message, and
// renders as "file:line:column: error[VESK-COMPILE-EXPECTED-TOKEN]: message"
// followed by the source line and a line of '^' under what it is about.
namespace vesk::compiler {

// X(name, code): every code of the compiler, in the system's form "VESK-",
// the area ("COMPILE"), then the kind: lexical codes, then syntax, then the
// checker's (module loading, names, types, calls, statements, patterns), then
// the lowering's. A code keeps its text for ever; retired codes are not reused.
#define VESK_DIAGNOSTIC_CODES(X) \
    X(UnexpectedCharacter, "VESK-COMPILE-UNEXPECTED-CHARACTER")                \
    X(InvalidUtf8, "VESK-COMPILE-INVALID-UTF8")                                \
    X(UnterminatedString, "VESK-COMPILE-UNTERMINATED-STRING")                  \
    X(InvalidEscape, "VESK-COMPILE-INVALID-ESCAPE")                            \
    X(UnterminatedComment, "VESK-COMPILE-UNTERMINATED-COMMENT")                \
    X(InvalidCodePointLiteral, "VESK-COMPILE-INVALID-CODE-POINT-LITERAL")      \
    X(MalformedNumber, "VESK-COMPILE-MALFORMED-NUMBER")                        \
    X(InvalidEscapedIdentifier, "VESK-COMPILE-INVALID-ESCAPED-IDENTIFIER")     \
    X(ExpectedToken, "VESK-COMPILE-EXPECTED-TOKEN")                            \
    X(ExpectedExpression, "VESK-COMPILE-EXPECTED-EXPRESSION")                  \
    X(ExpectedType, "VESK-COMPILE-EXPECTED-TYPE")                              \
    X(ExpectedDeclaration, "VESK-COMPILE-EXPECTED-DECLARATION")                \
    X(ExpectedStatementEnd, "VESK-COMPILE-EXPECTED-STATEMENT-END")             \
    X(ChainedComparison, "VESK-COMPILE-CHAINED-COMPARISON")                    \
    X(InvalidAssignmentTarget, "VESK-COMPILE-INVALID-ASSIGNMENT-TARGET")       \
    X(ExpectedPattern, "VESK-COMPILE-EXPECTED-PATTERN")                        \
    X(NumberOutOfRange, "VESK-COMPILE-NUMBER-OUT-OF-RANGE")                    \
    X(ExpectedName, "VESK-COMPILE-EXPECTED-NAME")                              \
    X(NestingTooDeep, "VESK-COMPILE-NESTING-TOO-DEEP")                         \
    X(InvalidModifier, "VESK-COMPILE-INVALID-MODIFIER")                        \
    X(PositionalAfterNamed, "VESK-COMPILE-POSITIONAL-AFTER-NAMED")             \
    X(ExpectedMember, "VESK-COMPILE-EXPECTED-MEMBER")                          \
    X(SwitchWithoutCase, "VESK-COMPILE-SWITCH-WITHOUT-CASE")                   \
    X(InvalidAccessor, "VESK-COMPILE-INVALID-ACCESSOR")                        \
    X(TooManyErrors, "VESK-COMPILE-TOO-MANY-ERRORS")                           \
    X(ModuleManifest, "VESK-COMPILE-MODULE-MANIFEST")                          \
    X(PackageMismatch, "VESK-COMPILE-PACKAGE-MISMATCH")                        \
    X(UnknownImport, "VESK-COMPILE-UNKNOWN-IMPORT")                            \
    X(DuplicateImport, "VESK-COMPILE-DUPLICATE-IMPORT")                        \
    X(UnknownName, "VESK-COMPILE-UNKNOWN-NAME")                                \
    X(UnknownType, "VESK-COMPILE-UNKNOWN-TYPE")                                \
    X(AmbiguousName, "VESK-COMPILE-AMBIGUOUS-NAME")                            \
    X(DuplicateDeclaration, "VESK-COMPILE-DUPLICATE-DECLARATION")              \
    X(NotVisible, "VESK-COMPILE-NOT-VISIBLE")                                  \
    X(IntrinsicNotAllowed, "VESK-COMPILE-INTRINSIC-NOT-ALLOWED")               \
    X(UnknownIntrinsic, "VESK-COMPILE-UNKNOWN-INTRINSIC")                      \
    X(TypeArgumentCount, "VESK-COMPILE-TYPE-ARGUMENT-COUNT")                   \
    X(TypeArgumentBound, "VESK-COMPILE-TYPE-ARGUMENT-BOUND")                   \
    X(CannotInfer, "VESK-COMPILE-CANNOT-INFER")                                \
    X(TypeMismatch, "VESK-COMPILE-TYPE-MISMATCH")                              \
    X(NotNullable, "VESK-COMPILE-NOT-NULLABLE")                                \
    X(NullableReceiver, "VESK-COMPILE-NULLABLE-RECEIVER")                      \
    X(UnknownMember, "VESK-COMPILE-UNKNOWN-MEMBER")                            \
    X(NotCallable, "VESK-COMPILE-NOT-CALLABLE")                                \
    X(NoMatchingCall, "VESK-COMPILE-NO-MATCHING-CALL")                         \
    X(AmbiguousCall, "VESK-COMPILE-AMBIGUOUS-CALL")                            \
    X(UnknownArgument, "VESK-COMPILE-UNKNOWN-ARGUMENT")                        \
    X(RepeatedArgument, "VESK-COMPILE-REPEATED-ARGUMENT")                      \
    X(MissingArgument, "VESK-COMPILE-MISSING-ARGUMENT")                        \
    X(TooManyArguments, "VESK-COMPILE-TOO-MANY-ARGUMENTS")                     \
    X(InvalidOperand, "VESK-COMPILE-INVALID-OPERAND")                          \
    X(NotAssignable, "VESK-COMPILE-NOT-ASSIGNABLE")                            \
    X(ShadowedLocal, "VESK-COMPILE-SHADOWED-LOCAL")                            \
    X(MissingReturn, "VESK-COMPILE-MISSING-RETURN")                            \
    X(ReturnValue, "VESK-COMPILE-RETURN-VALUE")                                \
    X(BreakOutsideLoop, "VESK-COMPILE-BREAK-OUTSIDE-LOOP")                     \
    X(YieldOutsideSwitch, "VESK-COMPILE-YIELD-OUTSIDE-SWITCH")                 \
    X(MissingYield, "VESK-COMPILE-MISSING-YIELD")                              \
    X(NotExhaustive, "VESK-COMPILE-NOT-EXHAUSTIVE")                            \
    X(InvalidPattern, "VESK-COMPILE-INVALID-PATTERN")                          \
    X(NotIterable, "VESK-COMPILE-NOT-ITERABLE")                                \
    X(NotIndexable, "VESK-COMPILE-NOT-INDEXABLE")                              \
    X(MissingImplementation, "VESK-COMPILE-MISSING-IMPLEMENTATION")            \
    X(OverrideMismatch, "VESK-COMPILE-OVERRIDE-MISMATCH")                      \
    X(InheritanceCycle, "VESK-COMPILE-INHERITANCE-CYCLE")                      \
    X(InvalidSupertype, "VESK-COMPILE-INVALID-SUPERTYPE")                      \
    X(InvalidDeclaration, "VESK-COMPILE-INVALID-DECLARATION")                  \
    X(InvalidThis, "VESK-COMPILE-INVALID-THIS")                                \
    X(MethodFieldClash, "VESK-COMPILE-METHOD-FIELD-CLASH")                     \
    X(InvalidAnnotation, "VESK-COMPILE-INVALID-ANNOTATION")                    \
    X(UnassignedField, "VESK-COMPILE-UNASSIGNED-FIELD")                        \
    X(ThisBeforeInitialized, "VESK-COMPILE-THIS-BEFORE-INITIALIZED")           \
    X(MissingDependency, "VESK-COMPILE-MISSING-DEPENDENCY")                    \
    X(InternalError, "VESK-COMPILE-INTERNAL-ERROR")

enum class DiagnosticCode : std::uint8_t { VESK_DIAGNOSTIC_CODES(VESK_TEXT_CONSTANT) };

// "VESK-COMPILE-EXPECTED-TOKEN" for ExpectedToken.
[[nodiscard]] constexpr std::string_view codeText(DiagnosticCode code) noexcept {
    constexpr std::array texts{VESK_DIAGNOSTIC_CODES(VESK_CONSTANT_TEXT)};
    return texts[static_cast<std::size_t>(code)];
}

// "ExpectedToken" for ExpectedToken.
[[nodiscard]] constexpr std::string_view name(DiagnosticCode code) noexcept {
    constexpr std::array names{VESK_DIAGNOSTIC_CODES(VESK_TEXT_CONSTANT_NAME)};
    return names[static_cast<std::size_t>(code)];
}

// Where a diagnostic points: a byte offset into the file (for the caret), the
// UTF-16 offset, and line and column (UTF-16 code units, from 1).
struct SourcePosition {
    std::uint32_t byteOffset = 0;
    std::uint32_t utf16Offset = 0;
    std::uint32_t line = 1;
    std::uint32_t column = 1;
};

// What a quoted line marks: byte offsets into the file, end exclusive. An
// empty span marks the one character at the diagnostic's position.
struct ByteSpan {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
};

// A second place a diagnostic is about: the parent method an override differs
// from, the requirement a type leaves unimplemented.
struct DiagnosticNote {
    const SourceFile* file = nullptr;
    SourcePosition position;
    ByteSpan bytes{};  // what is marked
    std::string message;
};

// One diagnostic of any stage: its code, the file and position it points at
// (the main token of the node; no file for a failure to load a module), the
// message, and the node it is about, if any, with the places its notes name.
struct Diagnostic {
    DiagnosticCode code;
    const SourceFile* file = nullptr;
    SourcePosition position;
    std::string message;
    // The whole node in UTF-16 code units, end exclusive (empty for lexical and syntax errors and loading failures).
    std::uint32_t spanStart = 0;
    std::uint32_t spanEnd = 0;
    ByteSpan bytes{};  // the same span in bytes: what the rendered line underlines
    std::vector<DiagnosticNote> notes{};
};

// The diagnostics of one file, in the order they were found.
class DiagnosticList {
public:
    // A file reports at most this many diagnostics (the checker's counted with
    // its syntax errors), then one `tooManyErrors`.
    static constexpr std::size_t limit = 200;

    // The TooManyErrors diagnostic that ends the diagnostics of `file` at `position`.
    [[nodiscard]] static Diagnostic tooManyErrors(const SourceFile* file, const SourcePosition& position);

    void report(Diagnostic diagnostic);

    [[nodiscard]] const std::vector<Diagnostic>& all() const noexcept { return diagnostics_; }
    [[nodiscard]] bool empty() const noexcept { return diagnostics_.empty(); }
    [[nodiscard]] std::size_t size() const noexcept { return diagnostics_.size(); }

    // Orders the diagnostics by position (stable), so lexical and syntax
    // errors of one file read top to bottom.
    void sortByPosition();

private:
    std::vector<Diagnostic> diagnostics_;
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

// "path:3:14: error[VESK-COMPILE-UNKNOWN-NAME]: message", the line with the
// node underlined (a caret under the position when there is no node), then
// each note in the same form; "error[VESK-COMPILE-MODULE-MANIFEST]: message"
// alone for a diagnostic without a file.
[[nodiscard]] std::string render(const Diagnostic& diagnostic);

// A related place: "path:3:14: note: message" and the line, marked with '-'.
[[nodiscard]] std::string renderNote(const SourcePosition& position, std::string_view message, const SourceFile& file,
                                     ByteSpan span = {});

}  // namespace vesk::compiler
