#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Expected canonical bytes spelled out by hand in tests: hex digits (spaces
// ignored) and ASCII text, built independently of the encoder under test.
namespace vesk::core::testing {

class ExpectedBytes {
public:
    // Appends hex digits such as "01 00 00 00 0C".
    ExpectedBytes& hex(std::string_view digits) {
        int high = -1;
        for (const char digit : digits) {
            if (digit == ' ') {
                continue;
            }
            const int value = digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
            if (high < 0) {
                high = value;
            } else {
                bytes_.push_back(static_cast<std::uint8_t>(high << 4 | value));
                high = -1;
            }
        }
        return *this;
    }

    // Appends the bytes of a text as they are.
    ExpectedBytes& ascii(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }

    // The whole items, with their lengths counted by hand: kind byte, one length
    // byte (the items in tests are shorter than 256 bytes), then the text.
    ExpectedBytes& tag(std::string_view text) { return item(0x01, text); }
    ExpectedBytes& string(std::string_view text) { return item(0x05, text); }
    ExpectedBytes& integer(std::uint8_t value) {
        bytes_.insert(bytes_.end(), {0x03, 0, 0, 0, value});
        return *this;
    }
    ExpectedBytes& boolean(bool value) {
        bytes_.insert(bytes_.end(), {0x02, static_cast<std::uint8_t>(value ? 1 : 0)});
        return *this;
    }

    // Appends other expected bytes (a type written in several places).
    ExpectedBytes& then(const ExpectedBytes& other) {
        bytes_.insert(bytes_.end(), other.bytes_.begin(), other.bytes_.end());
        return *this;
    }

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const noexcept { return bytes_; }
    operator const std::vector<std::uint8_t>&() const noexcept { return bytes_; }  // NOLINT: test shorthand

private:
    ExpectedBytes& item(std::uint8_t kind, std::string_view text) {
        bytes_.insert(bytes_.end(), {kind, 0, 0, 0, static_cast<std::uint8_t>(text.size())});
        return ascii(text);
    }

    std::vector<std::uint8_t> bytes_;
};

// A declared built-in type without arguments, VALUE and NON_NULL.
inline ExpectedBytes declaredBuiltin(std::string_view name) {
    return ExpectedBytes()
        .tag("declared-type")
        .tag("builtin-type")
        .string(name)
        .tag("VALUE")
        .tag("NON_NULL")
        .integer(0);
}

}  // namespace vesk::core::testing
