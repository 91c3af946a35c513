/*
 * Carries a guest exception through host code inside a host throwable, and unwraps it when the
 * failure returns to Vesk code.
 */
#include "bridge/guest_throwable.hpp"

#include <utility>

#include "jvm/library.hpp"
#include "truffle/program/guest_value_factory.hpp"

namespace vesk::bridge {

GuestThrowable::GuestThrowable(truffle::RuntimeValues::Value exception, std::string message)
    : Throwable(exceptionClass(), std::move(message)), exception_(std::move(exception)) {}

// Made once, on the first call, so these throwables share one class object.
const std::shared_ptr<const jvm::Class>& GuestThrowable::exceptionClass() {
    static const std::shared_ptr<const jvm::Class> made = jvm::Class::make(
        {.binaryName = "std.core.Exception", .superclass = jvm::library().runtimeException}, jvm::library().classClass);
    return made;
}

std::exception_ptr guestFailure(const std::exception_ptr& failure) {
    // Rethrowing reveals the type behind the pointer, so `failure` must not be null; anything but
    // a guest throwable ends at the last return.
    try {
        std::rethrow_exception(failure);
    } catch (const jvm::HostFailure& host) {
        if (const auto* guest = dynamic_cast<const GuestThrowable*>(host.throwable().get())) {
            return std::make_exception_ptr(truffle::VeskHostException(base::messageOf(host), guest->exception()));
        }
    } catch (...) {
    }
    return failure;
}

}  // namespace vesk::bridge
