/*
 * Composes the message text of cast and index failures and returns the error objects, leaving the
 * throw to the caller.
 */
#include "jvm/host_failures.hpp"

namespace vesk::jvm {

ClassCastError castFailure(std::string_view from, std::string_view to) {
    return ClassCastError(std::string(from) + " cannot be cast to " + std::string(to));
}

base::IndexError indexFailure(std::int64_t index, std::int64_t length) {
    return base::IndexError("Index " + std::to_string(index) + " out of bounds for length " + std::to_string(length));
}

}  // namespace vesk::jvm
