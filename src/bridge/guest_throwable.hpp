#pragma once

#include <exception>
#include <memory>
#include <string>

#include "jvm/throwable.hpp"
#include "truffle/values/value.hpp"

namespace vesk::bridge {

// A guest `std.core` `Exception` handed to host code: a host runtime exception
// of the class `std.core.Exception` (extending `java.lang.RuntimeException`)
// whose state is the guest exception, so host code can keep, pass and throw
// it like any throwable, and Vesk code catches that same guest exception.
class GuestThrowable final : public jvm::Throwable {
public:
    GuestThrowable(truffle::RuntimeValues::Value exception, std::string message);

    [[nodiscard]] const truffle::RuntimeValues::Value& exception() const noexcept { return exception_; }

    // `std.core.Exception`, in the bootstrap class space with the library.
    [[nodiscard]] static const std::shared_ptr<const jvm::Class>& exceptionClass();

private:
    truffle::RuntimeValues::Value exception_;
};

// The failure Vesk code sees for a host failure: a host throwable that is a
// guest exception becomes that exception on its way back; any other failure
// is `failure` itself.
[[nodiscard]] std::exception_ptr guestFailure(const std::exception_ptr& failure);

}  // namespace vesk::bridge
