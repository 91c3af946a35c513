#pragma once

#include <string>
#include <vector>

#include "truffle/formats/generator.hpp"

// Compact JSON: no white space, member names quoted, strings escaped only
// where JSON requires it (quotation mark, backslash, characters below U+0020,
// upper-case hexadecimal); everything else, "/" and U+007F included, as it is.
namespace vesk::truffle {

class JsonGenerator final : public Generator {
public:
    void name(std::string_view text) override;
    void string(std::string_view text) override;
    void number(std::string_view text) override;
    void integer(std::int64_t value) override;
    void boolean(bool value) override;
    void null() override;
    [[nodiscard]] std::string finish() override;

protected:
    void openArray(bool empty) override;
    void openObject(bool empty) override;
    void closeArray() override;
    void closeObject() override;

private:
    // Writes the separator a value needs at the current place.
    void beforeValue();
    void quoted(std::string_view text);

    std::string out_;
    // For each open container: whether it has an element (or member) yet.
    std::vector<bool> started_;
    bool afterName_ = false;
};

}  // namespace vesk::truffle
