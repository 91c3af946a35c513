#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/failure.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/value.hpp"

// The host objects of the values an intercepted call hands its interceptors:
// `FunctionContext`, `ParameterContext`, `FunctionInvocation<R>` and
// `FunctionCompletion` are opaque values over these.
namespace vesk::truffle::RuntimeValues {

// A function interceptor's context: the function value of the call.
class FunctionContextHost final : public HostObject {
public:
    explicit FunctionContextHost(Value function) noexcept : function_(std::move(function)) {}
    [[nodiscard]] const Value& function() const noexcept { return function_; }

private:
    const Value function_;
};

// A parameter interceptor's context: the `Parameter<T>` being bound.
class ParameterContextHost final : public HostObject {
public:
    explicit ParameterContextHost(Value parameter) noexcept : parameter_(std::move(parameter)) {}
    [[nodiscard]] const Value& parameter() const noexcept { return parameter_; }

private:
    const Value parameter_;
};

// The rest of an intercepted call, run once by `proceed`: the next
// interceptor's `around`, or the function's body for the innermost one. The
// call it belongs to closes it when it ends, so one kept past its call never
// runs the call's stack state.
class FunctionInvocationHost final : public HostObject {
public:
    explicit FunctionInvocationHost(std::function<Value()> rest) noexcept : rest_(std::move(rest)) {}

    // Whether the rest may still run: not proceeded yet, and its call not over.
    [[nodiscard]] bool open() const noexcept { return static_cast<bool>(rest_); }
    // The rest's result; once it is not open, the state error "function
    // invocation has already proceeded".
    [[nodiscard]] Value proceed() {
        if (!rest_) {
            throw base::StateError("function invocation has already proceeded");
        }
        const std::function<Value()> rest = std::exchange(rest_, nullptr);
        return rest();
    }
    void close() noexcept { rest_ = nullptr; }

private:
    std::function<Value()> rest_;
};

// How an intercepted call ended: normally, or by a failure.
class FunctionCompletionHost final : public HostObject {
public:
    explicit FunctionCompletionHost(bool succeeded) noexcept : succeeded_(succeeded) {}
    [[nodiscard]] bool succeeded() const noexcept { return succeeded_; }

private:
    const bool succeeded_;
};

}  // namespace vesk::truffle::RuntimeValues
