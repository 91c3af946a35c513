#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "abi/builtin_contracts.hpp"

// The language reference's list of the built-in types' members, written from the contract table so the two
// cannot drift. `vesk_builtin_reference` prints it, checks it against docs/language.md and rewrites it there.
namespace vesk::compiler::reference {

// The lines that open and close the generated section in the reference.
inline constexpr std::string_view sectionBegin = "<!-- builtin-members:begin -->";
inline constexpr std::string_view sectionEnd = "<!-- builtin-members:end -->";

// The section's text (between the markers, excluding them): every visible built-in type with its construction,
// iteration, indexing and members, each member with its parameter names and types.
[[nodiscard]] std::string builtinMembersSection(const abi::BuiltinContracts& contracts);

// The text between the marker lines of `document`, or nothing when they are missing, repeated or out of order.
[[nodiscard]] std::optional<std::string_view> generatedSection(std::string_view document);

// `document` with the text between its marker lines replaced by `section`, or nothing when `generatedSection`
// finds none.
[[nodiscard]] std::optional<std::string> withGeneratedSection(std::string_view document, std::string_view section);

}  // namespace vesk::compiler::reference
