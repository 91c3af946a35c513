#pragma once

#include <cstdint>
#include <string_view>

namespace vesk::logging {

// The levels of library log records, with their numeric values.
enum class LogLevel : std::int32_t { TRACE = 0, DEBUG = 10, INFO = 20, WARN = 30, ERROR = 40 };

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
[[nodiscard]] std::string_view name(LogLevel level) noexcept;

}  // namespace vesk::logging
