#pragma once

#include <exception>
#include <string>

#include "base/failure.hpp"
#include "execution/runtime_error_code.hpp"

namespace vesk::bridge {

// A failure of the binding itself, with its runtime error code: `JAR_BINDING`
// for every binding failure, `JAVA_MIGRATION_REQUIRED` for a value whose class
// comes from another class space.
class JarBindingRuntimeException : public base::Failure {
public:
    JarBindingRuntimeException(execution::RuntimeErrorCode code, std::string message,
                               std::exception_ptr cause = nullptr);

    [[nodiscard]] execution::RuntimeErrorCode code() const noexcept { return code_; }

private:
    execution::RuntimeErrorCode code_;
};

// `JAR_BINDING` with `message`.
[[nodiscard]] JarBindingRuntimeException bindingFailure(std::string message);

// A failure of host code; `failure` is also the cause.
class JarBindingInvocationException : public base::Failure {
public:
    JarBindingInvocationException(std::string message, std::exception_ptr failure);
    [[nodiscard]] const std::exception_ptr& failure() const noexcept { return failure_; }

private:
    std::exception_ptr failure_;
};

// The failure of a guest function that host code called back. Its message is
// the failure's own text (type name, then ": " and its message).
class JarBindingCallbackException : public base::Failure {
public:
    explicit JarBindingCallbackException(std::exception_ptr failure);
    [[nodiscard]] const std::exception_ptr& failure() const noexcept { return failure_; }

private:
    std::exception_ptr failure_;
};

}  // namespace vesk::bridge
