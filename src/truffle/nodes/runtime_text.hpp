#pragma once

#include <string>

#include "truffle/values/value.hpp"

// The text forms that string concatenation writes.
namespace vesk::truffle::RuntimeText {

// The text form of a value: strings as they are, numbers in decimal (floats
// and doubles in the shortest form that reads back, "1.0E7", "0.001", "NaN"),
// "true"/"false", the guest null "null", no value "Void", a code point as its
// character, builders their text, opaque values and resources their display
// name. Kinds without a text form of their own (containers, ranges,
// iterators) are written as their run-time type.
[[nodiscard]] std::u16string textOf(const RuntimeValues::Value& value);

// A new string: the left text ("null" when the left is no value) followed by
// the right value's text form. A left value that is neither is an internal
// failure.
[[nodiscard]] RuntimeValues::Value concatenate(const RuntimeValues::Value& left, const RuntimeValues::Value& right);

// The shortest text that reads back to the float, in the double's form.
[[nodiscard]] std::string floatText(float value);

}  // namespace vesk::truffle::RuntimeText
