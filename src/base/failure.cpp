/*
 * Builds the root failure, gives its text and collects suppressed failures.
 */
#include "base/failure.hpp"

namespace vesk::base {

Failure::Failure(std::optional<std::string> message, std::exception_ptr cause)
    : message_(std::move(message)), cause_(std::move(cause)) {}

const char* Failure::what() const noexcept {
    // The pointer is into message_, so it lives no longer than this failure.
    return message_ ? message_->c_str() : "";
}

void Failure::addSuppressed(std::exception_ptr failure) {
    // Null is dropped, so every stored entry can be rethrown.
    if (failure) {
        suppressed_.push_back(std::move(failure));
    }
}

std::string messageOf(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Failure*>(&failure)) {
        return own->message().value_or(std::string());
    }
    return failure.what();
}

}  // namespace vesk::base
