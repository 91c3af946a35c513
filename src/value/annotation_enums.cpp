/*
 * Turns the annotation enums into their constant names through one switch per enum; the returned
 * views refer to string literals, so they stay valid for the whole run and need no owner.
 */
#include "value/annotation_enums.hpp"

namespace vesk::value {

std::string_view name(AnnotationTarget target) noexcept {
    switch (target) {
        case AnnotationTarget::PACKAGE: return "PACKAGE";
        case AnnotationTarget::TYPE: return "TYPE";
        case AnnotationTarget::FIELD: return "FIELD";
        case AnnotationTarget::CONSTRUCTOR: return "CONSTRUCTOR";
        case AnnotationTarget::FUNCTION: return "FUNCTION";
        case AnnotationTarget::PARAMETER: return "PARAMETER";
        case AnnotationTarget::LOCAL: return "LOCAL";
    }
    // Reached when the value matches no enumerator, as after a cast from an out-of-range integer.
    return "";
}

std::string_view name(AnnotationRetention retention) noexcept {
    switch (retention) {
        case AnnotationRetention::SOURCE: return "SOURCE";
        case AnnotationRetention::BINARY: return "BINARY";
        case AnnotationRetention::RUNTIME: return "RUNTIME";
    }
    return "";
}

}  // namespace vesk::value
