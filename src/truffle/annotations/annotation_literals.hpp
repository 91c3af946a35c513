#pragma once

#include <string>
#include <string_view>

#include "truffle/values/runtime_values.hpp"

// Literal annotation arguments, which the program keeps as text, read by the
// builtin id of their declared type.
namespace vesk::truffle::AnnotationLiterals {

// Integer and Long: decimal or "0x" hexadecimal digits, "-" first when
// negative; Float and Double: a finite decimal number; Boolean: "true" or
// "false"; CodePoint: its one character; any other type: the text as a
// String. Text that does not fit its type is a state error
// "annotation literal is malformed: <type> '<text>'".
[[nodiscard]] RuntimeValues::Value value(std::string_view builtinId, const std::string& text);

}  // namespace vesk::truffle::AnnotationLiterals
