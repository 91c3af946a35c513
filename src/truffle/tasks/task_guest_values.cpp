/*
 * Bridges tasks and guest values in both directions. Going out, a host action becomes a closure
 * over a call target, a host object becomes a registered resource wrapped in a guest object, and a
 * stored failure becomes a guest exception. Coming back, closures and resources are unpacked from
 * values, and a value of the wrong kind fails instead of yielding null.
 */
#include "truffle/tasks/task_guest_values.hpp"

#include <string>
#include <utility>

#include "base/text.hpp"
#include "execution/execution_state.hpp"
#include "truffle/intrinsics/intrinsic_operands.hpp"
#include "truffle/nodes/call_target.hpp"
#include "truffle/nodes/closure.hpp"
#include "truffle/nodes/runtime_invocation.hpp"
#include "truffle/objects/object_value.hpp"
#include "truffle/values/closure_value.hpp"
#include "truffle/values/scoped_resource.hpp"

namespace vesk::truffle::tasks {

using execution::ExecutionState;
using RuntimeValues::Value;

namespace {

// What a host-made function value runs.
class HostAction final : public CallTarget {
public:
    explicit HostAction(std::function<void()> action) : action_(std::move(action)) {}
    // Arguments are ignored and the result is the default value, matching the parameterless VOID
    // type that `hostFunction` declares.
    Value call(const CallArguments& arguments) const override {
        static_cast<void>(arguments);
        action_();
        return {};
    }
    [[nodiscard]] std::string toString() const override { return "TaskAction"; }

private:
    const std::function<void()> action_;
};

}  // namespace

const RuntimeValues::ClosureValue& requireClosure(const Value& value) {
    const auto* closure = asClosure(value);
    if (closure == nullptr) {
        IntrinsicOperands::failUnavailable(RuntimeValues::ValueKind::Closure);
    }
    return *closure;
}

Value call(ExecutionState& state, const Value& closure, std::span<const Value> arguments) {
    return RuntimeInvocation::invoke(state, requireClosure(closure), arguments);
}

Value hostFunction(std::function<void()> action) {
    // Built on the first call and shared by every later one, as the type never varies with the
    // action.
    static const core::CoreTypePtr type = core::CoreType::Function::make(
        core::CoreType::Special::make(core::CoreType::SpecialKind::VOID), {}, core::CoreNullability::NON_NULL);
    RuntimeValues::ClosureValue::Parts parts;
    parts.target = std::make_shared<HostAction>(std::move(action));
    parts.functionType = type;
    return Value(RuntimeValues::ClosureValue::make(std::move(parts)));
}

// `failure` must not be null, since rethrowing is how its type is found out.
[[noreturn]] void throwFailure(ExecutionState& state, const std::exception_ptr& failure, const Node* location) {
    try {
        std::rethrow_exception(failure);
    } catch (const CarriedException& carried) {
        // Thrown from inside a handler, this leaves the function; the catch-all beside it does not
        // see it.
        throw VeskThrownException(carried.error(), location);
    } catch (...) {  // NOLINT(bugprone-empty-catch): every other failure is converted below
    }
    // Reached for every failure that carries no guest object, a CancellationError for example.
    throw factoryOf(state).hostException(failure, state, location);
}

Registered registerValue(ExecutionState& state, RuntimeValues::RuntimeType type,
                         const std::shared_ptr<RuntimeValues::ScopedHost>& host, std::string name) {
    // Registration comes first because the scoped resource is built from the handle; `name` is
    // passed without a move, as the resource value needs it again.
    const auto handle = state.resources().registerResource(name, host);
    const Value resource(RuntimeValues::OpaqueResource::make(
        type, std::make_shared<RuntimeValues::ScopedResource>(handle, host), base::utf8ToUtf16(name)));
    return Registered{factoryOf(state).construct(type.type(), state, {&resource, 1}), handle};
}

const RuntimeValues::OpaqueResource& resourceOf(const Value& value) {
    if (value.kind() == RuntimeValues::ValueKind::OpaqueResource) {
        return value.as<RuntimeValues::OpaqueResource>();
    }
    if (const auto* object = RuntimeValues::asObject(value)) {
        // Looks one level deep: an object whose field holds another wrapping object is refused.
        // The returned reference does not keep the resource alive, and `field` ends here, so the
        // caller must hold on to `value`.
        const Value field = object->rawField();
        if (field.kind() == RuntimeValues::ValueKind::OpaqueResource) {
            return field.as<RuntimeValues::OpaqueResource>();
        }
    }
    throw base::StateError(std::string("JAR task resource host value is unavailable"));
}

}  // namespace vesk::truffle::tasks
