#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "truffle/formats/format_failure.hpp"
#include "truffle/formats/generator.hpp"
#include "truffle/formats/tokenizer.hpp"

// The JSON and YAML engine: one instance per format, differing only in its
// tokenizer, its generator and its name. Reading and writing walk a value's
// data shape in one pass over the text or the value (shape_reader.hpp,
// shape_writer.hpp), over any value model; every refusal is a FormatFailure
// coded "VESK-JSON-" or "VESK-YAML-" and a kind.
namespace vesk::truffle {

class JacksonDataRuntime {
public:
    enum class Format { JSON, YAML };

    // The process-wide instances, made on first use.
    [[nodiscard]] static const JacksonDataRuntime& json();
    [[nodiscard]] static const JacksonDataRuntime& yaml();

    [[nodiscard]] const std::string& formatName() const noexcept { return formatName_; }
    [[nodiscard]] const std::string& codePrefix() const noexcept { return codePrefix_; }

    // A tokenizer over UTF-8 bytes (which must outlive it) and a generator.
    [[nodiscard]] std::unique_ptr<Tokenizer> tokenizer(std::string_view input) const;
    [[nodiscard]] std::unique_ptr<Generator> generator() const;

    // codePrefix + "-" + kind.
    [[nodiscard]] std::string code(std::string_view kind) const;
    // A failure the engine raises itself: location START.
    [[nodiscard]] FormatFailure failure(std::string_view kind, std::string message, std::string path) const;
    // formatName + rest ("JSON input exceeds the byte limit").
    [[nodiscard]] std::string message(std::string_view rest) const { return formatName_ + std::string(rest); }

    // A shape failure under this format's family: "VESK-SERIALIZATION-" in
    // the code becomes codePrefix + "-"; message and path kept; START.
    [[nodiscard]] FormatFailure shapeFailure(std::string_view code, std::string message, std::string path) const;

    // A tokenizer failure on reading: LIMIT for its constraints, else SYNTAX.
    [[nodiscard]] FormatFailure readFailure(const StreamFailure& failure) const;
    // A generator failure on writing: WRITE.
    [[nodiscard]] FormatFailure writeFailure(const StreamFailure& failure) const;

    // The UTF-8 form of a source, refused when it exceeds the byte limit
    // (LIMIT) or holds an unpaired surrogate (SYNTAX), before any tokenizing.
    [[nodiscard]] std::string sourceBytes(std::u16string_view source) const;
    // Appends the UTF-8 form of runtime text; false (and `out` as it was)
    // when the text holds an unpaired surrogate, which has no UTF-8 form.
    static bool appendUtf8(std::string& out, std::u16string_view text);
    // Runtime text of the generators' output, which is well-formed UTF-8.
    [[nodiscard]] static std::u16string runtimeText(std::string_view utf8);
    // The same bound for a source that is UTF-8 already.
    void requireSourceSize(std::size_t bytes) const;

    // The generator's whole text as the encode gives it: for YAML without
    // one trailing line break (a final "\r\n", else a final "\n").
    [[nodiscard]] std::string finishedText(std::string utf8) const;

private:
    JacksonDataRuntime(Format format, std::string formatName);

    Format format_;
    std::string formatName_;
    std::string codePrefix_;
};

}  // namespace vesk::truffle
