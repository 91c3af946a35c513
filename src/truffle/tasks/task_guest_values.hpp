#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "execution/failure_text.hpp"
#include "execution/resource_scope.hpp"
#include "truffle/intrinsics/run_access.hpp"
#include "truffle/nodes/guest_exceptions.hpp"
#include "truffle/program/guest_value_factory.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/scoped_host.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// What the task machinery needs of guest values: calling closures, host-made
// functions, the guest exceptions of failed tasks, and the std.concurrent
// objects around resource values.
namespace vesk::truffle::tasks {

// The closure a value holds; anything else is an internal failure.
[[nodiscard]] const RuntimeValues::ClosureValue& requireClosure(const RuntimeValues::Value& value);

// Invokes the closure `closure` holds with `arguments`.
RuntimeValues::Value call(execution::ExecutionState& state, const RuntimeValues::Value& closure,
                          std::span<const RuntimeValues::Value> arguments = {});

// A guest `Function<Void()>` whose call runs `action`.
[[nodiscard]] RuntimeValues::Value hostFunction(std::function<void()> action);

// The failure a completion source was failed with: the guest exception
// object, handed to the source's tasks as it is.
class CarriedException final : public base::Failure, public execution::NamedHostFailure {
public:
    explicit CarriedException(RuntimeValues::Value error) : error_(std::move(error)) {}
    [[nodiscard]] const RuntimeValues::Value& error() const noexcept { return error_; }
    [[nodiscard]] std::string_view hostClassName() const noexcept override {
        return "vesk.truffle.CarriedException";
    }

private:
    RuntimeValues::Value error_;
};

// Throws what Vesk code sees of a failed or cancelled task: the very object a
// completion source was failed with, else a new std.core `Exception` made
// from the failure (which stays attached to it).
[[noreturn]] void throwFailure(execution::ExecutionState& state, const std::exception_ptr& failure,
                               const Node* location);

struct Registered {
    RuntimeValues::Value value;  // the std.concurrent object around the resource
    std::shared_ptr<execution::ManagedResource> handle;
};

// Registers `host` as resource `name` and wraps it in the object of `type`
// (a std.concurrent class whose one field is the resource value).
[[nodiscard]] Registered registerValue(execution::ExecutionState& state, RuntimeValues::RuntimeType type,
                                       const std::shared_ptr<RuntimeValues::ScopedHost>& host, std::string name);

// The resource value a std.concurrent object holds (or the value itself when
// it is one); anything else fails with "JAR task resource host value is unavailable".
[[nodiscard]] const RuntimeValues::OpaqueResource& resourceOf(const RuntimeValues::Value& value);

// The host object of `value`'s resource, of kind `Host`.
template <typename Host>
[[nodiscard]] Host& hostOf(const RuntimeValues::Value& value) {
    auto* host = dynamic_cast<Host*>(resourceOf(value).hostValue().get());
    if (host == nullptr) {
        internalFailure("task host object is of another kind");
    }
    return *host;
}

}  // namespace vesk::truffle::tasks
