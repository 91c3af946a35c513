#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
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
    // Whether a value at the current place needs a separator first; the
    // place then holds a value.
    [[nodiscard]] bool needsSeparator();
    // Writes the separator a value needs at the current place.
    void beforeValue();
    void quoted(std::string_view text);

    // Room for `count` more characters after the text written so far: the
    // output grows by doubling, and what lies past `used_` is spare.
    [[nodiscard]] char* room(std::size_t count) {
        if (out_.size() - used_ < count) {
            out_.resize(std::max(out_.size() * 2, used_ + count));
        }
        return out_.data() + used_;
    }
    void put(char c) {
        *room(1) = c;
        ++used_;
    }
    void put(std::string_view text);

    std::string out_;
    std::size_t used_ = 0;
    // For each open container: whether it has an element (or member) yet.
    // Bytes, not bits: every value reads and writes the innermost one.
    std::vector<std::uint8_t> started_;
    bool afterName_ = false;
};

}  // namespace vesk::truffle
