#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "execution/application_log_session.hpp"

namespace vesk::logging {

// One record of the run log as it is stored.
struct RunLogRecord {
    std::int64_t epochSecond;
    std::int32_t nanosecond;  // 0 .. 999,999,999
    execution::ApplicationLogLevel level;
    std::string source;
    std::string message;
};

// The record's line: a JSON object with the members schemaVersion (always 1),
// epochSecond, nanosecond, level, source and message in this order, then a
// line feed. Text is escaped as JSON requires ('"', '\\' and control
// characters; \b \t \n \f \r by name, the rest as \u00XX) and otherwise kept
// as UTF-8; malformed UTF-8 becomes U+FFFD.
[[nodiscard]] std::string encodeRunLogRecord(const RunLogRecord& record);

// Appends `text` as a JSON string literal, quotes included.
void appendJsonString(std::string& out, std::string_view text);

}  // namespace vesk::logging
