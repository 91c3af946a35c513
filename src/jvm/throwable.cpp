/*
 * Carries host throwables through C++ exceptions and turns failures into text. Wrapping a
 * throwable also wraps its cause, link by link, so the C++ failure mirrors the host's cause chain.
 */
#include "jvm/throwable.hpp"

#include "execution/failure_text.hpp"

namespace vesk::jvm {
namespace {

std::exception_ptr inFlight(const std::shared_ptr<const Throwable>& throwable) {
    // The `HostFailure` constructor calls back here for its own cause, so the recursion ends at
    // the first throwable without one.
    return throwable ? std::make_exception_ptr(HostFailure(throwable)) : nullptr;
}

}  // namespace

Throwable::Throwable(std::shared_ptr<const Class> throwableClass, std::optional<std::string> message,
                     std::shared_ptr<const Throwable> cause)
    : class_(base::requirePresent(std::move(throwableClass), "throwableClass")),
      message_(std::move(message)),
      cause_(std::move(cause)) {}

std::string Throwable::toString() const {
    return message_ ? class_->binaryName() + ": " + *message_ : class_->binaryName();
}

HostFailure::HostFailure(std::shared_ptr<const Throwable> throwable)
    : Failure(base::requirePresent(throwable, "throwable")->message(), inFlight(throwable->cause())),
      throwable_(std::move(throwable)) {}

std::string failureText(const std::exception_ptr& failure) {
    try {
        // Rethrowing is how the type behind an exception pointer is found; the pointer must not be
        // null.
        std::rethrow_exception(failure);
    } catch (const HostFailure& host) {
        return host.throwable()->toString();
    } catch (...) {
    }
    const auto facts = execution::factsOf(failure);
    return facts.message ? facts.typeName + ": " + *facts.message : facts.typeName;
}

}  // namespace vesk::jvm
