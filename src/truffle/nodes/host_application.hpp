#pragma once

#include <span>
#include <string>

#include "core/definition_id.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/runtime_type.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// What the interpreter asks of host interop for guest objects that stand for
// host objects. Host interop implements both; the interpreter names only these.
namespace vesk::truffle {

// A host object that Vesk values may stand for (an opaque value's object, the
// host instance attached to a guest object). Other host objects attached to
// guest objects (a host failure carried by an exception) are no mirrors: field
// writes are not copied to them.
class HostApplicationInstance : public RuntimeValues::HostObject {};

// The host side of host-backed guest objects, offered by the run's host binding
// runtime: host methods of generated application classes and the mirror of
// field writes.
class HostApplicationCalls {
public:
    virtual ~HostApplicationCalls() = default;

    // Calls the host method of `key` (the text form of the dispatched
    // declaration's definition) on `receiver` with guest arguments; the guest
    // value of its result, or the empty value for none.
    [[nodiscard]] virtual RuntimeValues::Value invokeHost(execution::ExecutionState& state,
                                                         const HostApplicationInstance& receiver,
                                                         const std::string& key,
                                                         std::span<const RuntimeValues::Value> arguments,
                                                         RuntimeValues::RuntimeType receiverType,
                                                         std::span<const RuntimeValues::Value> typeArguments) = 0;

    // Copies a committed field write to the host instance.
    virtual void writeField(const execution::ExecutionState& state, const HostApplicationInstance& receiver,
                            const std::string& field, const RuntimeValues::Value& value) = 0;

    // The run's host side; a run whose runtime offers none fails with the
    // state error "Vesk Java application bridge is not installed".
    [[nodiscard]] static HostApplicationCalls& of(const execution::ExecutionState& state);
};

}  // namespace vesk::truffle
