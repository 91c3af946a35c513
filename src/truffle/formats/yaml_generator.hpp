#pragma once

#include <memory>
#include <string>

#include "truffle/formats/generator.hpp"

// Block-style YAML through the YAML library's emitter: no document markers,
// two-space indentation, sequences under a member not indented, empty
// collections in flow form ("[]", "{}"), strings always double-quoted, member
// names plain unless they need quoting, numbers, booleans and null plain,
// "\n" line breaks, non-ASCII characters as they are.
namespace vesk::truffle {

class YamlGenerator final : public Generator {
public:
    YamlGenerator();
    ~YamlGenerator() override;

    void name(std::string_view text) override;
    void string(std::string_view text) override;
    void number(std::string_view text) override;
    void boolean(bool value) override;
    void null() override;
    [[nodiscard]] std::string finish() override;

protected:
    void openArray(bool empty) override;
    void openObject(bool empty) override;
    void closeArray() override;
    void closeObject() override;

private:
    struct Emitter;

    void plain(std::string_view text);

    std::unique_ptr<Emitter> emitter_;
};

}  // namespace vesk::truffle
