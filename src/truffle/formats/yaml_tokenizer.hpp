#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "truffle/formats/tokenizer.hpp"

// A YAML pull tokenizer over the YAML library's event parser. Documents
// follow one another (the engine refuses a second one). Mapping keys must be
// scalars. Plain scalars resolve by the core schema: null ("", "~", "null"),
// booleans ("true", "False", ...), decimal integers and floats (".inf" and
// ".nan" included, which no numeric kind accepts); everything else, and every
// quoted scalar, is a string. Aliases, anchors and tags are flagged, never
// resolved. Enforces the read constraints on nesting, number length and name
// length, and the bound of 3,145,728 code points per document. Locations
// count characters.
namespace vesk::truffle {

class YamlTokenizer final : public Tokenizer {
public:
    // `input` (UTF-8) must outlive the tokenizer.
    explicit YamlTokenizer(std::string_view input);
    ~YamlTokenizer() override;

protected:
    bool advance(Token& token) override;

private:
    struct Parser;

    std::unique_ptr<Parser> parser_;
    std::string_view input_;
    // For each open container: true for a mapping whose next scalar is a key.
    std::vector<bool> keyNext_;
    std::vector<bool> isMapping_;
    bool checkedSize_ = false;
};

}  // namespace vesk::truffle
