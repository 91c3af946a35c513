/*
 * Wraps one function root so that a call runs the interceptors of its parameters and of the
 * function around it. The constructor copies the interceptor annotations, parameter names and
 * types out of the callable, and call() later turns them into interceptor objects with make() and
 * reaches their protocol methods through dispatch(). Argument values flow through a local vector
 * that the parameter interceptors rewrite and the innermost step hands to the root. State of a
 * running call lives in locals, so nested calls of one target do not disturb each other. A
 * shared_ptr must own the object before call() runs, because function() uses shared_from_this().
 */
#include "truffle/program/intercepted_call.hpp"

#include <exception>
#include <functional>
#include <utility>

#include "base/failure.hpp"
#include "base/text.hpp"
#include "truffle/annotations/program_annotation_runtime.hpp"
#include "truffle/nodes/type_values.hpp"
#include "truffle/values/callable_reflection.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/interception_values.hpp"
#include "truffle/values/runtime_type.hpp"

namespace vesk::truffle {
namespace {

namespace RV = RuntimeValues;
using RV::Value;

// The kind check must precede the static_cast, which is valid for an external reference alone; a
// link still relative to its owner throws StateError.
core::DefinitionId linked(const core::CoreDefinitionLink& link) {
    if (link.kind() != core::CoreDefinitionLink::Kind::External) {
        throw base::StateError("prepared definition link is not absolute: " + link.toString());
    }
    return static_cast<const core::DefinitionReference::External&>(link).definition();
}

RV::RuntimeType builtin(const char* id, std::vector<core::CoreTypePtr> arguments, core::CoreValueCategory category) {
    return RV::RuntimeTypes::builtin(id, std::move(arguments), category, core::CoreNullability::NON_NULL);
}

// An opaque value of the built-in interception type `id` over `host`.
Value opaque(const char* id, std::vector<core::CoreTypePtr> arguments, RV::HostObjectPtr host, const std::string& text) {
    return Value(RV::OpaqueValue::make(builtin(id, std::move(arguments), core::CoreValueCategory::IDENTITY),
                                       std::move(host), base::utf8ToUtf16(text)));
}

// The node gets a default-made table of built-in methods instead of the program's own, so its
// lookups do not draw on the program's built-in conformances.
std::unique_ptr<const MethodDispatchNode> dispatchOf(const core::DefinitionId& slot) {
    return std::make_unique<const MethodDispatchNode>(slot, std::make_shared<const RV::BuiltinDispatch>());
}

}  // namespace

InterceptedCall::InterceptedCall(Parts parts)
    : root_(base::requirePresent(std::move(parts.root), "root")),
      declaration_(std::move(parts.declaration)),
      occurrence_(std::move(parts.occurrence)),
      firstParameter_(parts.firstParameter),
      annotations_(base::requirePresent(std::move(parts.annotations), "annotations")),
      functionBefore_(dispatchOf(parts.protocol.functionBefore)),
      functionAround_(dispatchOf(parts.protocol.functionAround)),
      functionAfter_(dispatchOf(parts.protocol.functionAfter)),
      parameterBefore_(dispatchOf(parts.protocol.parameterBefore)),
      parameterAfter_(dispatchOf(parts.protocol.parameterAfter)) {
    // The callable is borrowed for the constructor alone: what later calls need is copied below,
    // so the pointer is not kept. The moves in the initializer list take other fields of `parts`
    // and leave this one readable.
    if (parts.callable == nullptr) {
        throw base::MissingValueError("callable");
    }
    const core::CoreDefinition::Callable& callable = *parts.callable;
    const auto applied = [](const core::CoreInterceptor& interceptor) {
        return Applied{linked(*interceptor.annotation()), interceptor.values()};
    };
    for (const core::CoreInterceptor& interceptor : callable.interceptors()) {
        function_.push_back(applied(interceptor));
    }
    std::vector<core::CoreTypePtr> parameterTypes;
    // A parameter without interceptors still gets an entry, which keeps positions aligned:
    // parameters_[i] describes the argument at firstParameter_ + i.
    for (const core::CoreCallableParameter& parameter : callable.parameters()) {
        Parameter own{parameter.name(), parameter.type(), {}};
        for (const core::CoreInterceptor& interceptor : parameter.interceptors()) {
            own.interceptors.push_back(applied(interceptor));
        }
        parameters_.push_back(std::move(own));
        parameterTypes.push_back(parameter.type());
    }
    returnType_ = callable.returnType();
    functionType_ = core::CoreType::Function::make(returnType_, std::move(parameterTypes), core::CoreNullability::NON_NULL);
}

// The called function as a value: bound to the call's receiver, with the
// call's type arguments, and calling through this target.
Value InterceptedCall::function(const CallArguments& arguments) const {
    const std::span<const Value> values = arguments.values;
    // The argument array holds the receiver if there is one, then the parameters, then the reified
    // type arguments. With a receiver and two parameters the type arguments start at 1 + 2 = 3.
    // The array must reach at least that far, which call() checks before it comes here.
    const std::size_t typeArguments = firstParameter_ + parameters_.size();
    return Value(RV::ClosureValue::make(RV::ClosureValue::Parts{
        .target = shared_from_this(),
        .sourceDeclaration = occurrence_,
        .receiver = firstParameter_ > 0 ? values.front() : Value(),
        .captures = {},
        .receiverTypeArguments = {},
        .reifiedArguments = std::vector<Value>(values.begin() + static_cast<std::ptrdiff_t>(typeArguments), values.end()),
        .functionType = functionType_,
        .annotations = annotations_,
        .unbound = false,
    }));
}

Value InterceptedCall::make(const Applied& interceptor, execution::ExecutionState& state) const {
    return annotations_->makeAnnotation(interceptor.annotation, interceptor.values, state);
}

// The interceptor is the receiver of the protocol method. Type arguments are passed for `around`
// alone; the other protocol calls use the empty default.
Value InterceptedCall::dispatch(const MethodDispatchNode& method, execution::ExecutionState& state,
                                const Value& interceptor, std::vector<Value> arguments,
                                std::span<const Value> typeArguments) const {
    return method.execute(state, interceptor, arguments, typeArguments, *root_);
}

// Parameters first, each bound to what its interceptors' `before` give, in
// parameter order and then as written; then each function interceptor's
// `before` as written; then the `around`s, the first written outermost, the
// innermost proceeding to the body; then, however the call ended, the
// `after`s in the reverse order, the function's before the parameters'. A
// failure of a `before` ends the call before it started (no `after` runs); a
// failure of the call reaches the caller after the `after`s have run.
Value InterceptedCall::call(const CallArguments& arguments) const {
    // More values than receiver and parameters are accepted, since type arguments may follow them;
    // fewer would put the indexing below out of range. A call that carries a construction is
    // refused.
    if (arguments.state == nullptr || arguments.construction != nullptr ||
        arguments.values.size() < firstParameter_ + parameters_.size()) {
        throw base::StateError("intercepted call without its arguments: " + root_->toString());
    }
    execution::ExecutionState& state = *arguments.state;
    // The interceptors' results go into this copy, so the caller's array stays as it was. The
    // closure made next still reads the caller's array, whose receiver and type arguments are the
    // same in both.
    std::vector<Value> values(arguments.values.begin(), arguments.values.end());
    const Value function = this->function(arguments);
    std::vector<std::pair<Value, Value>> boundBy;  // (interceptor, its context), in the order they ran
    for (std::size_t index = 0; index < parameters_.size(); ++index) {
        const Parameter& parameter = parameters_[index];
        if (parameter.interceptors.empty()) {
            continue;
        }
        const Value reflected(RV::OpaqueValue::make(
            builtin("std.core.Parameter", {parameter.type}, core::CoreValueCategory::VALUE),
            std::make_shared<RV::ParameterReflection>(function, declaration_, static_cast<std::int32_t>(index),
                                                      parameter.name, parameter.type),
            base::utf8ToUtf16("Parameter[" + parameter.name + "]")));
        const Value context = opaque("std.core.ParameterContext", {}, std::make_shared<RV::ParameterContextHost>(reflected),
                                     "ParameterContext[" + parameter.name + "]");
        // The reference makes the interceptors a chain: the second one receives what the first
        // returned, and the last result is what the body sees. It stays valid because `values`
        // does not grow after this point.
        Value& bound = values[firstParameter_ + index];
        for (const Applied& applied : parameter.interceptors) {
            const Value interceptor = make(applied, state);
            bound = dispatch(*parameterBefore_, state, interceptor, {context, bound});
            // The pair is recorded after `before` has returned, and it keeps the context so that
            // `after` gets the same object.
            boundBy.emplace_back(interceptor, context);
        }
    }
    std::vector<Value> interceptors;
    const Value context = function_.empty()
                              ? Value()
                              : opaque("std.core.FunctionContext", {}, std::make_shared<RV::FunctionContextHost>(function),
                                       "FunctionContext[" + root_->toString() + "]");
    for (const Applied& applied : function_) {
        interceptors.push_back(make(applied, state));
        static_cast<void>(dispatch(*functionBefore_, state, interceptors.back(), {context}));
    }
    const Value resultType = TypeValues::of(returnType_);
    std::vector<std::shared_ptr<RV::FunctionInvocationHost>> invocations;
    // With two interceptors, around(0) calls the first, whose invocation leads to around(1) and
    // the second, whose invocation leads to around(2), where the index equals the size and the
    // root runs. With none, around(0) runs the root at once. An `around` that does not proceed
    // keeps the body from running.
    const std::function<Value(std::size_t)> around = [&](std::size_t index) -> Value {
        if (index == interceptors.size()) {
            return root_->call(CallArguments{&state, values, nullptr, arguments.site});
        }
        // The list keeps a share of each host so that it can be closed later. The callback holds
        // `around` by reference but `index` by value, as each level has its own.
        invocations.push_back(std::make_shared<RV::FunctionInvocationHost>([&around, index] { return around(index + 1); }));
        const Value invocation = opaque("std.core.FunctionInvocation", {returnType_}, invocations.back(),
                                        "FunctionInvocation[" + root_->toString() + "]");
        return dispatch(*functionAround_, state, interceptors[index], {invocation}, {&resultType, 1});
    };
    Value result;
    std::exception_ptr failure;
    // The exception is held back so that the invocations are closed and the `after` methods run
    // first; it is rethrown unchanged at the end.
    try {
        result = around(0);
    } catch (...) {
        failure = std::current_exception();
    }
    // An invocation kept past its call never runs again.
    for (const auto& invocation : invocations) {
        // The callbacks refer to locals of this call, so they must be closed before it returns, on
        // success and failure alike.
        invocation->close();
    }
    // One completion object serves the function's and the parameters' `after` methods. It tells
    // whether the call succeeded, but not the result or the exception.
    const Value completion = opaque("std.core.FunctionCompletion", {},
                                    std::make_shared<RV::FunctionCompletionHost>(failure == nullptr),
                                    failure == nullptr ? "FunctionCompletion[succeeded]" : "FunctionCompletion[failed]");
    for (auto interceptor = interceptors.rbegin(); interceptor != interceptors.rend(); ++interceptor) {
        static_cast<void>(dispatch(*functionAfter_, state, *interceptor, {context, completion}));
    }
    for (auto applied = boundBy.rbegin(); applied != boundBy.rend(); ++applied) {
        static_cast<void>(dispatch(*parameterAfter_, state, applied->first, {applied->second, completion}));
    }
    if (failure != nullptr) {
        std::rethrow_exception(failure);
    }
    return result;
}

}  // namespace vesk::truffle
