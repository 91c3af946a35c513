#pragma once

#include <cstdint>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::logging {

// The levels of library log records, with their numeric values.
#define VESK_LOG_LEVELS(X) X(TRACE, 0) X(DEBUG, 10) X(INFO, 20) X(WARN, 30) X(ERROR, 40)

#define VESK_LOG_LEVEL(constant, value) constant = (value),
enum class LogLevel : std::int32_t { VESK_LOG_LEVELS(VESK_LOG_LEVEL) };
#undef VESK_LOG_LEVEL

// "TRACE", "DEBUG", "INFO", "WARN", "ERROR".
[[nodiscard]] std::string_view name(LogLevel level) noexcept;

}  // namespace vesk::logging
