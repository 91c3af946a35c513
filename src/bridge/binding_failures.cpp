/*
 * Constructs the binding layer's exceptions on base::Failure, which receives the message and
 * cause, while each type keeps its own error code or original failure.
 */
#include "bridge/binding_failures.hpp"

#include "jvm/throwable.hpp"

namespace vesk::bridge {

JarBindingRuntimeException::JarBindingRuntimeException(execution::RuntimeErrorCode code, std::string message,
                                                       std::exception_ptr cause)
    : Failure(std::move(message), std::move(cause)), code_(code) {}

JarBindingRuntimeException bindingFailure(std::string message) {
    return JarBindingRuntimeException(execution::RuntimeErrorCode::JAR_BINDING, std::move(message));
}

JarBindingInvocationException::JarBindingInvocationException(std::string message, std::exception_ptr failure)
    : Failure(std::move(message), base::requirePresent(failure, "failure")), failure_(std::move(failure)) {}

// The base is built before the member, so failure is read for its text and cause first and only
// then moved into failure_.
JarBindingCallbackException::JarBindingCallbackException(std::exception_ptr failure)
    : Failure(jvm::failureText(base::requirePresent(failure, "failure")), failure), failure_(std::move(failure)) {}

}  // namespace vesk::bridge
