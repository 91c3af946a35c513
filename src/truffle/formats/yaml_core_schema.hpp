#pragma once

#include <string_view>

#include "truffle/formats/tokenizer.hpp"

// How YAML 1.2's core schema resolves an untagged plain scalar, for the
// tokenizer (what a plain scalar reads as) and the generator (which member
// names must be quoted to stay text).
namespace vesk::truffle::YamlCoreSchema {

// Null ("", "~", "null"), Boolean ("true", "False", ...), decimal integers,
// floats (".inf" and ".nan" included); anything else is a string.
[[nodiscard]] TokenKind plainKind(std::string_view text) noexcept;

// Whether a plain scalar of this text reads back as that text under the core
// schema of any reader: not null, Boolean or number (octal "0o" and
// hexadecimal "0x" integers included), and not the merge key "<<".
[[nodiscard]] bool plainIsText(std::string_view text) noexcept;

}  // namespace vesk::truffle::YamlCoreSchema
