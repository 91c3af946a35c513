#pragma once

#include <string_view>

namespace vesk::execution {

// The numbered runtime failure codes, in their fixed order.
enum class RuntimeErrorCode {
    INDEX_OUT_OF_BOUNDS,
    MISSING_MAP_KEY,
    EMPTY_COLLECTION,
    DIVISION_BY_ZERO,
    CANCELLED,
    INVALID_ARGUMENT,
    UNCAUGHT_EXCEPTION,
    JAR_BINDING,
    JAVA_MIGRATION_REQUIRED,
};

[[nodiscard]] std::string_view name(RuntimeErrorCode code) noexcept;

// "VESK-RUNTIME-0001" .. "VESK-RUNTIME-0009".
[[nodiscard]] std::string_view codeText(RuntimeErrorCode code) noexcept;

}  // namespace vesk::execution
