/*
 * Defines the runtime failure codes through one macro list, which is expanded once for the enum
 * and again for the name and text tables, so an entry added to the list reaches them together and
 * in the same order.
 */
#pragma once

#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::execution {

// The numbered runtime failure codes, in their fixed order, each with its code text.
#define VESK_RUNTIME_ERROR_CODES(X)                       \
    X(INDEX_OUT_OF_BOUNDS, "VESK-RUNTIME-0001")           \
    X(MISSING_MAP_KEY, "VESK-RUNTIME-0002")               \
    X(EMPTY_COLLECTION, "VESK-RUNTIME-0003")              \
    X(DIVISION_BY_ZERO, "VESK-RUNTIME-0004")              \
    X(CANCELLED, "VESK-RUNTIME-0005")                     \
    X(INVALID_ARGUMENT, "VESK-RUNTIME-0006")              \
    X(UNCAUGHT_EXCEPTION, "VESK-RUNTIME-0007")            \
    X(JAR_BINDING, "VESK-RUNTIME-0008")                   \
    X(JAVA_MIGRATION_REQUIRED, "VESK-RUNTIME-0009")

// Enumerator values double as array indexes, so they must stay contiguous from 0:
// INDEX_OUT_OF_BOUNDS has index 0 although its text ends in 0001.
enum class RuntimeErrorCode { VESK_RUNTIME_ERROR_CODES(VESK_TEXT_CONSTANT) };

[[nodiscard]] std::string_view name(RuntimeErrorCode code) noexcept;

// "VESK-RUNTIME-0001" .. "VESK-RUNTIME-0009".
[[nodiscard]] std::string_view codeText(RuntimeErrorCode code) noexcept;

}  // namespace vesk::execution
