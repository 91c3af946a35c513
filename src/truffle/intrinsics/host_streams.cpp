/*
 * Puts a host object under the run's resource scope and wraps the resulting handle in a resource
 * value, from which the handle can be taken back later. The scope and the value are given the same
 * host pointer.
 */
#include "truffle/intrinsics/host_streams.hpp"

#include "base/text.hpp"
#include "execution/execution_state.hpp"

namespace vesk::truffle {

RuntimeValues::Value ownedResource(execution::ExecutionState& state, RuntimeValues::RuntimeType type,
                                   const std::string& name, std::shared_ptr<RuntimeValues::ScopedHost> host) {
    auto handle = state.resources().registerResource(name, host);
    return RuntimeValues::OpaqueResource::make(
        type, std::make_shared<RuntimeValues::ScopedResource>(std::move(handle), host), base::utf8ToUtf16(name));
}

execution::ManagedResource* handleOf(const RuntimeValues::Value& value) {
    if (value.kind() != RuntimeValues::ValueKind::OpaqueResource) {
        return nullptr;
    }
    // The resource may itself be null, which gives the same answer as a value of another kind.
    const auto& resource = value.as<RuntimeValues::OpaqueResource>().resource();
    return resource != nullptr ? resource->scopeHandle() : nullptr;
}

}  // namespace vesk::truffle
