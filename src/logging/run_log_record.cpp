/*
 * Turns a run log record into one line of JSON by appending each part to a single string. Numbers
 * go in directly, while the level name, source and message pass through the escaper, so a line
 * feed inside a message cannot split the line.
 */
#include "logging/run_log_record.hpp"

#include "base/text.hpp"

namespace vesk::logging {

void appendJsonString(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    out += '"';
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto byte = static_cast<unsigned char>(text[offset]);
        // This branch leaves offset alone, so the decode call has to move it past the sequence;
        // otherwise the loop would not end.
        if (byte >= 0x80) {
            base::appendUtf8(out, base::decodeUtf8(text, offset));
            continue;
        }
        ++offset;
        switch (byte) {
            case '"': out += "\\\""; continue;
            case '\\': out += "\\\\"; continue;
            case '\b': out += "\\b"; continue;
            case '\t': out += "\\t"; continue;
            case '\n': out += "\\n"; continue;
            case '\f': out += "\\f"; continue;
            case '\r': out += "\\r"; continue;
            default: break;
        }
        if (byte < 0x20) {
            out += "\\u00";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += static_cast<char>(byte);
        }
    }
    out += '"';
}

std::string encodeRunLogRecord(const RunLogRecord& record) {
    std::string line = "{\"schemaVersion\":1,\"epochSecond\":";
    line += std::to_string(record.epochSecond);
    line += ",\"nanosecond\":";
    line += std::to_string(record.nanosecond);
    line += ",\"level\":";
    appendJsonString(line, name(record.level));
    line += ",\"source\":";
    appendJsonString(line, record.source);
    line += ",\"message\":";
    appendJsonString(line, record.message);
    line += "}\n";
    return line;
}

}  // namespace vesk::logging
