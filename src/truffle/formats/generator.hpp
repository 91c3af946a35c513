#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/number_text.hpp"
#include "truffle/formats/stream_limits.hpp"

// The streaming generator that the engine writes into. Texts are valid UTF-8;
// numbers are their final text. Containers learn whether they are empty
// (YAML writes empty ones in flow form). Failures are StreamFailures.
namespace vesk::truffle {

class Generator {
public:
    Generator() = default;
    Generator(const Generator&) = delete;
    Generator& operator=(const Generator&) = delete;
    virtual ~Generator() = default;

    void startArray(bool empty) {
        enter();
        openArray(empty);
    }
    void startObject(bool empty) {
        enter();
        openObject(empty);
    }
    void endArray() {
        --depth_;
        closeArray();
    }
    void endObject() {
        --depth_;
        closeObject();
    }

    virtual void name(std::string_view text) = 0;
    virtual void string(std::string_view text) = 0;
    virtual void number(std::string_view text) = 0;
    // A whole number as its decimal text; the default writes that text
    // through number(), a generator may write it more directly.
    virtual void integer(std::int64_t value) {
        char digits[NumberText::integerTextLength];
        number(std::string_view(digits, NumberText::writeInteger(digits, value)));
    }
    virtual void boolean(bool value) = 0;
    virtual void null() = 0;
    // Ends the document and gives the whole text (UTF-8).
    [[nodiscard]] virtual std::string finish() = 0;

protected:
    virtual void openArray(bool empty) = 0;
    virtual void openObject(bool empty) = 0;
    virtual void closeArray() = 0;
    virtual void closeObject() = 0;

private:
    // The write constraint: at most 128 open containers.
    void enter() {
        if (depth_ == StreamLimits::depth) {
            throw StreamFailure("nesting depth " + std::to_string(depth_ + 1) + " exceeds the maximum of " +
                                    std::to_string(StreamLimits::depth),
                                true);
        }
        ++depth_;
    }

    std::size_t depth_ = 0;
};

}  // namespace vesk::truffle
