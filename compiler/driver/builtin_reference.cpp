/*
 * Renders the built-in contract table as Markdown and splices it between two marker lines of a
 * document. builtinMembersSection makes one typeEntry for each type that is not hidden; this
 * gathers sentences about the type and adds a memberLine per member, with written, typeParameters
 * and parameterList spelling the signatures. generatedSection and withGeneratedSection both rely
 * on sectionBounds, so they accept and refuse the same documents. No state is kept between calls.
 */
#include "compiler/driver/builtin_reference.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace vesk::compiler::reference {
namespace {

using abi::AbiType;
using Contracts = abi::BuiltinContracts;

// A type as module texts write it.
std::string written(const AbiType& type) {
    // The name comes first, then the arguments by recursion, then the nullable mark, which
    // therefore covers the whole type: a nullable Map of String and nullable Int reads
    // "Map<String, Int?>?".
    std::string text;
    switch (type.kind()) {
        case AbiType::Kind::DECLARED:
        case AbiType::Kind::TYPE_PARAMETER:
        case AbiType::Kind::REFERENCE:
            text = type.name();
            break;
        case AbiType::Kind::VOID: text = "Void"; break;
        case AbiType::Kind::NULL_TYPE: text = "null"; break;
        // The one error type takes a value of any type; the section's preamble says so.
        case AbiType::Kind::ERROR: text = "_"; break;
        case AbiType::Kind::EXISTENTIAL: text = "?"; break;
    }
    if (!type.arguments().empty()) {
        text += '<';
        for (std::size_t i = 0; i < type.arguments().size(); ++i) {
            text += (i == 0 ? "" : ", ") + written(type.arguments()[i]);
        }
        text += '>';
    }
    return type.nullable() ? text + "?" : text;
}

// An empty list gives no text rather than "<>", so callers can append the result unconditionally.
// A bound precedes a default, as in "<T: Bound = Default>".
std::string typeParameters(const std::vector<Contracts::TypeParameter>& parameters) {
    if (parameters.empty()) {
        return {};
    }
    std::string text = "<";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Contracts::TypeParameter& parameter = parameters[i];
        text += (i == 0 ? "" : ", ") + parameter.name();
        if (parameter.upperBound()) {
            text += ": " + written(*parameter.upperBound());
        }
        if (parameter.defaultType()) {
            text += " = " + written(*parameter.defaultType());
        }
    }
    return text + ">";
}

// The parentheses stay even without parameters. A default is only hinted at with "...", since its
// value is not printed.
std::string parameterList(const std::vector<Contracts::Parameter>& parameters) {
    std::string text = "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const Contracts::Parameter& parameter = parameters[i];
        text += (i == 0 ? "" : ", ") + parameter.name() + ": " + written(parameter.type());
        if (parameter.hasDefault()) {
            text += " = ...";
        }
    }
    return text + ")";
}

// Void results are left out, as a declaration leaves them out.
std::string result(const AbiType& type) { return type.kind() == AbiType::Kind::VOID ? "" : ": " + written(type); }

// The table documents a member without its own text as "Vesk <type> <kind>"; that says nothing here.
bool saysMore(std::string_view documentation, std::string_view typeName) {
    // For the type List, "Vesk List method" is dropped: "List" follows the first five characters,
    // then a space, then a single word. "Vesk List method that sorts" is kept because another
    // space follows. The order of the tests matters: each one proves the text long enough for the
    // next substr, which throws when its start lies past the end.
    return !documentation.empty() && documentation != "Vesk built-in." &&
           !(documentation.starts_with("Vesk ") && documentation.substr(5).starts_with(typeName) &&
             documentation.substr(5 + typeName.size()).starts_with(' ') &&
             documentation.substr(6 + typeName.size()).find(' ') == std::string_view::npos);
}

// Gives one Markdown list item, with the signature in backticks and the documentation, if it adds
// anything, after them. typeName is the bare name that saysMore compares with; writtenType also
// carries the type parameters and is what the reader sees.
std::string memberLine(const Contracts::MemberDefinition& member, std::string_view typeName,
                       std::string_view writtenType) {
    const Contracts::Symbol& symbol = member.symbol();
    std::string line = "- `";
    switch (symbol.kind()) {
        case Contracts::SymbolKind::METHOD:
        case Contracts::SymbolKind::FUNCTION:
            line += "fun " + symbol.name() + typeParameters(symbol.typeParameters()) +
                    parameterList(symbol.parameters()) + result(symbol.type());
            break;
        case Contracts::SymbolKind::TYPE_METHOD:
            // A type method is written behind its type, as in "List<T>.name()", which sets it
            // apart from the "fun" entries.
            line += std::string(writtenType) + "." + symbol.name() + parameterList(symbol.parameters()) +
                    result(symbol.type());
            break;
        case Contracts::SymbolKind::FIELD:
            // A field counts as writable exactly when the table gives it a write intrinsic.
            line += (member.writeIntrinsic() ? "var " : "let ") + symbol.name() + ": " + written(symbol.type());
            break;
        case Contracts::SymbolKind::TYPE:
            line += symbol.name();
            break;
    }
    line += "`";
    if (saysMore(symbol.documentation(), typeName)) {
        line += ": " + symbol.documentation();
    }
    return line + "\n";
}

// Facts are collected before any output, because the heading's punctuation depends on whether
// there are any. A type with none gets the bare heading line.
std::string typeEntry(const Contracts::TypeDefinition& type) {
    const Contracts::Symbol& symbol = type.symbol();
    const std::string writtenType = symbol.name() + typeParameters(symbol.typeParameters());
    // One sentence per fact, after the type's own text.
    std::vector<std::string> sentences;
    if (saysMore(symbol.documentation(), symbol.name())) {
        sentences.push_back(symbol.documentation());
    }
    if (type.constructor()) {
        sentences.push_back("Made by `" + writtenType + parameterList(type.constructor()->parameters()) + "`.");
    }
    if (type.collectionLiteral()) {
        sentences.emplace_back(type.defaultCollectionLiteral() ? "The default type of collection literals."
                                                               : "Collection literals make it.");
    }
    if (type.iterable()) {
        sentences.push_back("`for` yields `" + written(type.iterable()->elementType()) + "`.");
    }
    if (type.index()) {
        const Contracts::IndexCapability& index = *type.index();
        sentences.push_back("`[" + written(index.keyType()) + "]` " +
                            (index.writeIntrinsic() ? "reads and writes" : "reads") + " `" +
                            written(index.resultType()) + "`.");
    }
    // Both lists must be empty, as a type may have only type members and would still get list
    // items below.
    if (type.members().empty() && type.typeMembers().empty()) {
        sentences.emplace_back("No members.");
    }
    std::string text = "**`" + writtenType + "`**";
    for (std::size_t i = 0; i < sentences.size(); ++i) {
        // The dash sets the first sentence off from the heading; later ones follow after a space.
        text += (i == 0 ? " — " : " ") + sentences[i];
    }
    text += "\n";
    for (const Contracts::MemberDefinition& member : type.members()) {
        text += memberLine(member, symbol.name(), writtenType);
    }
    for (const Contracts::MemberDefinition& member : type.typeMembers()) {
        text += memberLine(member, symbol.name(), writtenType);
    }
    return text;
}

// Whether the `length` characters at `at` fill a line of their own.
bool aloneOnLine(std::string_view document, std::size_t at, std::size_t length) {
    // The position is tested before the neighbouring character is read, so a marker at the very
    // start or end of the document causes no access outside it.
    const bool starts = at == 0 || document[at - 1] == '\n';
    const bool ends = at + length == document.size() || document[at + length] == '\n';
    return starts && ends;
}

// The one occurrence of `marker` alone on a line, or npos.
std::size_t uniqueMarker(std::string_view document, std::string_view marker) {
    // The second search covers the whole rest of the document, so even a mention of the marker
    // within a sentence makes it ambiguous and gives npos.
    const std::size_t at = document.find(marker);
    if (at == std::string_view::npos || document.find(marker, at + 1) != std::string_view::npos ||
        !aloneOnLine(document, at, marker.size())) {
        return std::string_view::npos;
    }
    return at;
}

// A half-open range: begin is the first character after the opening marker's line break, end the
// first character of the closing marker, so both marker lines stay outside.
struct SectionBounds {
    std::size_t begin;
    std::size_t end;
};

std::optional<SectionBounds> sectionBounds(std::string_view document) {
    const std::size_t begin = uniqueMarker(document, sectionBegin);
    const std::size_t end = uniqueMarker(document, sectionEnd);
    // The extra 1 is the line break after the opening marker. That marker has 30 characters, so if
    // it starts at 0 the closing one may start at 31 at the earliest, which means an empty
    // section. Markers in the wrong order fail the same test, which also keeps the length taken in
    // generatedSection from wrapping around.
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin + sectionBegin.size() + 1) {
        return std::nullopt;
    }
    return SectionBounds{begin + sectionBegin.size() + 1, end};
}

}  // namespace

std::string builtinMembersSection(const abi::BuiltinContracts& contracts) {
    // The preamble and each entry end in a line break. withGeneratedSection adds none itself, so
    // without it the closing marker would no longer stand alone on its line and the next lookup
    // would fail.
    std::string text =
        "Written from the built-in contract table (`src/abi/builtin_contract_table.cpp`) by `vesk_builtin_reference`;\n"
        "a test compares the two, so change the table and regenerate this list:\n"
        "`build/compiler/vesk_builtin_reference --update docs/language.md`. Parameters carry the names that named\n"
        "arguments use; `_` takes a value of any type; `?` is a wildcard argument. The hidden types are left out.\n";
    for (const Contracts::TypeDefinition& type : contracts.types()) {
        if (!type.hidden()) {
            text += "\n" + typeEntry(type);
        }
    }
    return text;
}

std::optional<std::string_view> generatedSection(std::string_view document) {
    const auto bounds = sectionBounds(document);
    if (!bounds) {
        return std::nullopt;
    }
    // The result is a view into document, so it is valid only as long as the caller keeps that
    // text alive and unchanged.
    return document.substr(bounds->begin, bounds->end - bounds->begin);
}

std::optional<std::string> withGeneratedSection(std::string_view document, std::string_view section) {
    const auto bounds = sectionBounds(document);
    if (!bounds) {
        return std::nullopt;
    }
    // The first part still holds the opening marker line and the last part starts with the closing
    // marker, so the result can be updated again.
    std::string result(document.substr(0, bounds->begin));
    result += section;
    result += document.substr(bounds->end);
    return result;
}

}  // namespace vesk::compiler::reference
