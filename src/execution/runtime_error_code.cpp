#include "execution/runtime_error_code.hpp"

namespace vesk::execution {

std::string_view name(RuntimeErrorCode code) noexcept {
    switch (code) {
        case RuntimeErrorCode::INDEX_OUT_OF_BOUNDS: return "INDEX_OUT_OF_BOUNDS";
        case RuntimeErrorCode::MISSING_MAP_KEY: return "MISSING_MAP_KEY";
        case RuntimeErrorCode::EMPTY_COLLECTION: return "EMPTY_COLLECTION";
        case RuntimeErrorCode::DIVISION_BY_ZERO: return "DIVISION_BY_ZERO";
        case RuntimeErrorCode::CANCELLED: return "CANCELLED";
        case RuntimeErrorCode::INVALID_ARGUMENT: return "INVALID_ARGUMENT";
        case RuntimeErrorCode::UNCAUGHT_EXCEPTION: return "UNCAUGHT_EXCEPTION";
        case RuntimeErrorCode::JAR_BINDING: return "JAR_BINDING";
        case RuntimeErrorCode::JAVA_MIGRATION_REQUIRED: return "JAVA_MIGRATION_REQUIRED";
    }
    return "";
}

std::string_view codeText(RuntimeErrorCode code) noexcept {
    switch (code) {
        case RuntimeErrorCode::INDEX_OUT_OF_BOUNDS: return "VESK-RUNTIME-0001";
        case RuntimeErrorCode::MISSING_MAP_KEY: return "VESK-RUNTIME-0002";
        case RuntimeErrorCode::EMPTY_COLLECTION: return "VESK-RUNTIME-0003";
        case RuntimeErrorCode::DIVISION_BY_ZERO: return "VESK-RUNTIME-0004";
        case RuntimeErrorCode::CANCELLED: return "VESK-RUNTIME-0005";
        case RuntimeErrorCode::INVALID_ARGUMENT: return "VESK-RUNTIME-0006";
        case RuntimeErrorCode::UNCAUGHT_EXCEPTION: return "VESK-RUNTIME-0007";
        case RuntimeErrorCode::JAR_BINDING: return "VESK-RUNTIME-0008";
        case RuntimeErrorCode::JAVA_MIGRATION_REQUIRED: return "VESK-RUNTIME-0009";
    }
    return "";
}

}  // namespace vesk::execution
