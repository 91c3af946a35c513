#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/diagnostics/diagnostic.hpp"
#include "compiler/source/source_file.hpp"

// Diagnostics of the checker: module loading, names, types, calls,
// statements and patterns. Each has a stable code in the "VESK-COMPILE-"
// family (tests and tools match on it, never on the wording) and points at
// the main token of the offending node.
namespace vesk::compiler::check {

// X(name, code). A code keeps its text for ever; add new ones at the end.
#define VESK_CHECK_CODES(X)                                                     \
    X(ModuleManifest, "VESK-COMPILE-MODULE-MANIFEST")                           \
    X(PackageMismatch, "VESK-COMPILE-PACKAGE-MISMATCH")                         \
    X(UnknownImport, "VESK-COMPILE-UNKNOWN-IMPORT")                             \
    X(DuplicateImport, "VESK-COMPILE-DUPLICATE-IMPORT")                         \
    X(UnknownName, "VESK-COMPILE-UNKNOWN-NAME")                                 \
    X(UnknownType, "VESK-COMPILE-UNKNOWN-TYPE")                                 \
    X(AmbiguousName, "VESK-COMPILE-AMBIGUOUS-NAME")                             \
    X(DuplicateDeclaration, "VESK-COMPILE-DUPLICATE-DECLARATION")               \
    X(NotVisible, "VESK-COMPILE-NOT-VISIBLE")                                   \
    X(IntrinsicNotAllowed, "VESK-COMPILE-INTRINSIC-NOT-ALLOWED")                \
    X(UnknownIntrinsic, "VESK-COMPILE-UNKNOWN-INTRINSIC")                       \
    X(TypeArgumentCount, "VESK-COMPILE-TYPE-ARGUMENT-COUNT")                    \
    X(TypeArgumentBound, "VESK-COMPILE-TYPE-ARGUMENT-BOUND")                    \
    X(CannotInfer, "VESK-COMPILE-CANNOT-INFER")                                 \
    X(TypeMismatch, "VESK-COMPILE-TYPE-MISMATCH")                               \
    X(NotNullable, "VESK-COMPILE-NOT-NULLABLE")                                 \
    X(NullableReceiver, "VESK-COMPILE-NULLABLE-RECEIVER")                       \
    X(UnknownMember, "VESK-COMPILE-UNKNOWN-MEMBER")                             \
    X(NotCallable, "VESK-COMPILE-NOT-CALLABLE")                                 \
    X(NoMatchingCall, "VESK-COMPILE-NO-MATCHING-CALL")                          \
    X(AmbiguousCall, "VESK-COMPILE-AMBIGUOUS-CALL")                             \
    X(UnknownArgument, "VESK-COMPILE-UNKNOWN-ARGUMENT")                         \
    X(RepeatedArgument, "VESK-COMPILE-REPEATED-ARGUMENT")                       \
    X(MissingArgument, "VESK-COMPILE-MISSING-ARGUMENT")                         \
    X(TooManyArguments, "VESK-COMPILE-TOO-MANY-ARGUMENTS")                      \
    X(InvalidOperand, "VESK-COMPILE-INVALID-OPERAND")                           \
    X(NotAssignable, "VESK-COMPILE-NOT-ASSIGNABLE")                             \
    X(ShadowedLocal, "VESK-COMPILE-SHADOWED-LOCAL")                             \
    X(MissingReturn, "VESK-COMPILE-MISSING-RETURN")                             \
    X(ReturnValue, "VESK-COMPILE-RETURN-VALUE")                                 \
    X(BreakOutsideLoop, "VESK-COMPILE-BREAK-OUTSIDE-LOOP")                      \
    X(YieldOutsideSwitch, "VESK-COMPILE-YIELD-OUTSIDE-SWITCH")                  \
    X(MissingYield, "VESK-COMPILE-MISSING-YIELD")                               \
    X(NotExhaustive, "VESK-COMPILE-NOT-EXHAUSTIVE")                             \
    X(InvalidPattern, "VESK-COMPILE-INVALID-PATTERN")                           \
    X(NotIterable, "VESK-COMPILE-NOT-ITERABLE")                                 \
    X(NotIndexable, "VESK-COMPILE-NOT-INDEXABLE")                               \
    X(MissingImplementation, "VESK-COMPILE-MISSING-IMPLEMENTATION")             \
    X(OverrideMismatch, "VESK-COMPILE-OVERRIDE-MISMATCH")                       \
    X(InheritanceCycle, "VESK-COMPILE-INHERITANCE-CYCLE")                       \
    X(InvalidSupertype, "VESK-COMPILE-INVALID-SUPERTYPE")                       \
    X(InvalidDeclaration, "VESK-COMPILE-INVALID-DECLARATION")                   \
    X(InvalidThis, "VESK-COMPILE-INVALID-THIS")                                 \
    X(MethodFieldClash, "VESK-COMPILE-METHOD-FIELD-CLASH")                      \
    X(InvalidAnnotation, "VESK-COMPILE-INVALID-ANNOTATION")                     \
    X(UnassignedField, "VESK-COMPILE-UNASSIGNED-FIELD")                         \
    X(ThisBeforeInitialized, "VESK-COMPILE-THIS-BEFORE-INITIALIZED")            \
    X(MissingDependency, "VESK-COMPILE-MISSING-DEPENDENCY")

enum class CheckCode : std::uint8_t {
#define VESK_CHECK_ENUM(name, code) name,
    VESK_CHECK_CODES(VESK_CHECK_ENUM)
#undef VESK_CHECK_ENUM
};

// "VESK-COMPILE-UNKNOWN-NAME" for UnknownName.
[[nodiscard]] std::string_view codeText(CheckCode code) noexcept;
[[nodiscard]] std::string_view name(CheckCode code) noexcept;

// A second place a diagnostic is about: the parent method an override differs
// from, the requirement a type leaves unimplemented.
struct CheckNote {
    const SourceFile* file = nullptr;
    SourcePosition position;
    ByteSpan bytes{};  // what is marked
    std::string message;
};

// One diagnostic: its code, the file and position it points at, the message.
// A code of the front end (lexer and parser) travels as `syntax`.
struct CheckDiagnostic {
    std::string code;
    const SourceFile* file = nullptr;
    SourcePosition position;  // the main token of the node
    std::string message;
    // The whole node in UTF-16 code units, end exclusive (empty for syntax errors and loading failures).
    std::uint32_t spanStart = 0;
    std::uint32_t spanEnd = 0;
    ByteSpan bytes{};  // the same span in bytes: what the rendered line underlines
    std::vector<CheckNote> notes{};
};

// "path:3:14: error[VESK-COMPILE-UNKNOWN-NAME]: message", the line with the node
// underlined, then each note in the same form.
[[nodiscard]] std::string render(const CheckDiagnostic& diagnostic);

}  // namespace vesk::compiler::check
