#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "execution/resource_scope.hpp"
#include "truffle/values/host_values.hpp"
#include "truffle/values/scoped_host.hpp"
#include "truffle/values/scoped_resource.hpp"
#include "truffle/values/value.hpp"

namespace vesk::execution {
class ExecutionState;
}

// Host byte streams handed to Vesk code as resource values (std.io
// `InputStream`, `OutputStream`), and the resource values themselves: a guest
// resource over a handle of the run's resource scope (`ScopedResource`).
namespace vesk::truffle {

// A blocking byte source. Failures are execution::IoErrors.
class HostInputStream : public RuntimeValues::ScopedHost {
public:
    // Fills part of the buffer: the count, or -1 at the end.
    [[nodiscard]] virtual std::int64_t read(std::span<std::uint8_t> buffer) = 0;
};

// A blocking byte sink. Failures are execution::IoErrors.
class HostOutputStream : public RuntimeValues::ScopedHost {
public:
    // Writes all of the bytes.
    virtual void write(std::span<const std::uint8_t> bytes) = 0;
    virtual void flush() = 0;
};

// A resource value of `type` owned by the run's scope under `name`.
[[nodiscard]] RuntimeValues::Value ownedResource(execution::ExecutionState& state, RuntimeValues::RuntimeType type,
                                                 const std::string& name, std::shared_ptr<RuntimeValues::ScopedHost> host);

// The scope's handle behind a resource value, or null for any other value.
[[nodiscard]] execution::ManagedResource* handleOf(const RuntimeValues::Value& value);

}  // namespace vesk::truffle
