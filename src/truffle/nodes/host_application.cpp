/*
 * Casts the context's binding runtime to the calls interface; an absent runtime fails just like
 * one without the interface.
 */
#include "truffle/nodes/host_application.hpp"

#include "base/failure.hpp"
#include "execution/execution_state.hpp"

namespace vesk::truffle {

HostApplicationCalls& HostApplicationCalls::of(const execution::ExecutionState& state) {
    if (auto* calls = dynamic_cast<HostApplicationCalls*>(state.context().jarBindingRuntime().get())) {
        return *calls;
    }
    throw base::StateError(std::string("Vesk Java application bridge is not installed"));
}

}  // namespace vesk::truffle
