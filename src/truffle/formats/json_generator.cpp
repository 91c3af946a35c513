#include "truffle/formats/json_generator.hpp"

namespace vesk::truffle {

void JsonGenerator::beforeValue() {
    if (afterName_) {
        afterName_ = false;
        return;
    }
    if (!started_.empty()) {
        if (started_.back()) {
            out_ += ',';
        }
        started_.back() = true;
    }
}

void JsonGenerator::quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out_ += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        out_.append(text, run, i - run);
        run = i + 1;
        out_ += '\\';
        switch (byte) {
            case '"': out_ += '"'; break;
            case '\\': out_ += '\\'; break;
            case '\b': out_ += 'b'; break;
            case '\t': out_ += 't'; break;
            case '\n': out_ += 'n'; break;
            case '\f': out_ += 'f'; break;
            case '\r': out_ += 'r'; break;
            default:
                out_ += "u00";
                out_ += hex[byte >> 4];
                out_ += hex[byte & 0xF];
        }
    }
    out_.append(text, run, text.size() - run);
    out_ += '"';
}

void JsonGenerator::name(std::string_view text) {
    beforeValue();
    quoted(text);
    out_ += ':';
    afterName_ = true;
}

void JsonGenerator::string(std::string_view text) {
    beforeValue();
    quoted(text);
}

void JsonGenerator::number(std::string_view text) {
    beforeValue();
    out_ += text;
}

void JsonGenerator::integer(std::int64_t value) {
    beforeValue();
    // The digits go straight into the output: no text of their own.
    const std::size_t end = out_.size();
    out_.resize(end + NumberText::integerTextLength);
    out_.resize(static_cast<std::size_t>(NumberText::writeInteger(out_.data() + end, value) - out_.data()));
}

void JsonGenerator::boolean(bool value) {
    beforeValue();
    out_ += value ? "true" : "false";
}

void JsonGenerator::null() {
    beforeValue();
    out_ += "null";
}

void JsonGenerator::openArray(bool) {
    beforeValue();
    out_ += '[';
    started_.push_back(false);
}

void JsonGenerator::openObject(bool) {
    beforeValue();
    out_ += '{';
    started_.push_back(false);
}

void JsonGenerator::closeArray() {
    started_.pop_back();
    out_ += ']';
}

void JsonGenerator::closeObject() {
    started_.pop_back();
    out_ += '}';
}

std::string JsonGenerator::finish() { return std::move(out_); }

}  // namespace vesk::truffle
