/*
 * Command-line front end for the generated section: main builds the text once from the contract
 * table, then prints it or hands it to check or update. Both read the whole file and need its
 * markers; check compares the section byte for byte, while update replaces it and writes the file
 * back. Exit status 0 means success, 1 a difference or a file problem, 2 a wrong call.
 */
#include <cstdio>
#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "compiler/driver/builtin_reference.hpp"

// vesk_builtin_reference [--check FILE | --update FILE]: prints the built-in members section of the language
// reference, compares it with the section in FILE (exit 1 when it differs), or rewrites that section in place.
namespace {

using namespace vesk::compiler::reference;

constexpr std::string_view usage = "usage: vesk_builtin_reference [--check FILE | --update FILE]\n";

// Binary mode hands over the bytes unconverted, so comparing and rewriting do not alter line ends.
std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    // An empty file inserts nothing and marks text as failed, but str() still returns an empty
    // string, so the caller complains about missing markers and not about reading.
    text << in.rdbuf();
    return text.str();
}

// The line of `document` where its `section` first differs from `expected`, 1-based.
std::size_t firstDifferentLine(std::string_view document, std::string_view section, std::string_view expected) {
    // section must be a view into document, not a copy: its offset comes from subtracting the two
    // data pointers.
    const std::string_view before = document.substr(0, static_cast<std::size_t>(section.data() - document.data()));
    std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
    const std::string_view left = section;
    const std::string_view right = expected;
    // The walk also stops at the end of the shorter text, so when one is a prefix of the other the
    // line where the shorter ends is named.
    for (std::size_t i = 0; i < left.size() && i < right.size() && left[i] == right[i]; ++i) {
        line += left[i] == '\n' ? 1 : 0;
    }
    return line;
}

std::string markersMissing(const std::string& path) {
    return path + ": no generated built-in members section: it is the text between the lines " +
           std::string(sectionBegin) + " and " + std::string(sectionEnd) + ", each once and in that order\n";
}

int check(const std::string& program, const std::string& path, const std::string& section) {
    const auto document = readFile(path);
    if (!document) {
        std::cerr << "vesk_builtin_reference: cannot read " << path << "\n";
        return 1;
    }
    const auto current = generatedSection(*document);
    if (!current) {
        std::cerr << markersMissing(path);
        return 1;
    }
    // firstDifferentLine gets current itself, because it needs the view into document. program is
    // only used to print a command that can be copied.
    if (*current != section) {
        std::cerr << path << ":" << firstDifferentLine(*document, *current, section)
                  << ": the built-in members section differs from the built-in contract table; regenerate it with:\n  " << program
                  << " --update " << path << "\n";
        return 1;
    }
    return 0;
}

int update(const std::string& path, const std::string& section) {
    const auto document = readFile(path);
    if (!document) {
        std::cerr << "vesk_builtin_reference: cannot read " << path << "\n";
        return 1;
    }
    const auto updated = withGeneratedSection(*document, section);
    if (!updated) {
        std::cerr << markersMissing(path);
        return 1;
    }
    // An up-to-date file is not rewritten, and that counts as success.
    if (*updated == *document) {
        return 0;
    }
    // Written beside the file and renamed over it, so a failed write leaves the reference as it was.
    const std::string temporary = path + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << *updated;
        if (!out.flush()) {
            std::cerr << "vesk_builtin_reference: cannot write " << temporary << "\n";
            return 1;
        }
    }
    // The block above has closed the stream by now, so the complete text is in place before the
    // rename.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::cerr << "vesk_builtin_reference: cannot replace " << path << "\n";
        std::remove(temporary.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string section = builtinMembersSection(vesk::abi::BuiltinContracts::instance());
    if (argc == 1) {
        std::cout << section;
        return 0;
    }
    const std::string option = argv[1];
    // A missing or extra argument matches neither option and ends in the usage text with status 2,
    // which a caller can tell from the 1 of a failed check.
    if (argc == 3 && option == "--check") {
        return check(argv[0], argv[2], section);
    }
    if (argc == 3 && option == "--update") {
        return update(argv[2], section);
    }
    std::cerr << usage;
    return 2;
}
