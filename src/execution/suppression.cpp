/*
 * Keeps the first failure of a sequence as the primary one and attaches later ones to it, so
 * cleanup can run to its end before anything is thrown.
 */
#include "execution/suppression.hpp"

#include "base/failure.hpp"

namespace vesk::execution {

bool addSuppressed(const std::exception_ptr& primary, std::exception_ptr failure) {
    if (!primary || !failure) {
        return false;
    }
    // An exception_ptr gives no direct access to its object, so the failure is rethrown and caught
    // by reference to reach its list of suppressed failures.
    try {
        std::rethrow_exception(primary);
    } catch (base::Failure& target) {
        target.addSuppressed(std::move(failure));
        return true;
    } catch (...) {
        return false;
    }
}

void FailureCollector::add(std::exception_ptr failure) noexcept {
    // A null failure added first leaves this empty, so the next real one still becomes the first.
    if (!first_) {
        first_ = std::move(failure);
        return;
    }
    try {
        addSuppressed(first_, std::move(failure));
    } catch (...) {
        // Out of memory while recording a later failure: the first one stands.
    }
}

void FailureCollector::rethrow() const {
    if (first_) {
        std::rethrow_exception(first_);
    }
}

}  // namespace vesk::execution
