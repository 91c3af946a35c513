/*
 * Writes JSON text piece by piece into one growing buffer. Names and values pass through the same
 * separator check, which reads and marks the innermost open container; a name sets a flag so that
 * its value follows the colon without a comma. finish() ends the run by handing the buffer over.
 */
#include "truffle/formats/json_generator.hpp"

#include <cstring>

namespace vesk::truffle {

bool JsonGenerator::needsSeparator() {
    if (afterName_) {
        afterName_ = false;
        return false;
    }
    if (started_.empty()) {
        return false;
    }
    // Marks the container as begun whatever the answer, so in [1,2] the 1 gets false and the 2
    // gets true.
    const bool started = started_.back() != 0;
    started_.back() = 1;
    return started;
}

void JsonGenerator::beforeValue() {
    if (needsSeparator()) {
        put(',');
    }
}

void JsonGenerator::put(std::string_view text) {
    std::memcpy(room(text.size()), text.data(), text.size());
    used_ += text.size();
}

void JsonGenerator::quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    put('"');
    std::size_t run = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x20 && byte != '"' && byte != '\\') {
            continue;
        }
        // Flushes the plain characters before the escaped one in one copy; the next run starts
        // behind it.
        put(text.substr(run, i - run));
        run = i + 1;
        put('\\');
        switch (byte) {
            case '"': put('"'); break;
            case '\\': put('\\'); break;
            case '\b': put('b'); break;
            case '\t': put('t'); break;
            case '\n': put('n'); break;
            case '\f': put('f'); break;
            case '\r': put('r'); break;
            default:
                put("u00");
                put(hex[byte >> 4]);
                put(hex[byte & 0xF]);
        }
    }
    put(text.substr(run));
    put('"');
}

void JsonGenerator::name(std::string_view text) {
    beforeValue();
    quoted(text);
    put(':');
    afterName_ = true;
}

void JsonGenerator::string(std::string_view text) {
    beforeValue();
    quoted(text);
}

void JsonGenerator::number(std::string_view text) {
    beforeValue();
    put(text);
}

void JsonGenerator::integer(std::int64_t value) {
    // The digits go straight into the output: no text of their own.
    char* next = room(1 + NumberText::integerTextLength);
    // The room taken above counts one character for this comma besides the longest integer.
    if (needsSeparator()) {
        *next++ = ',';
    }
    used_ = static_cast<std::size_t>(NumberText::writeInteger(next, value) - out_.data());
}

void JsonGenerator::boolean(bool value) {
    beforeValue();
    put(value ? "true" : "false");
}

void JsonGenerator::null() {
    beforeValue();
    put("null");
}

void JsonGenerator::openArray(bool) {
    beforeValue();
    put('[');
    started_.push_back(0);
}

void JsonGenerator::openObject(bool) {
    beforeValue();
    put('{');
    started_.push_back(0);
}

void JsonGenerator::closeArray() {
    started_.pop_back();
    put(']');
}

void JsonGenerator::closeObject() {
    started_.pop_back();
    put('}');
}

std::string JsonGenerator::finish() {
    // The string's size includes spare room, which must be cut off before the text leaves.
    out_.resize(used_);
    return std::move(out_);
}

}  // namespace vesk::truffle
