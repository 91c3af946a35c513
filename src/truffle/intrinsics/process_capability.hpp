#pragma once

#include <memory>

#include "truffle/intrinsics/platform_values.hpp"
#include "truffle/intrinsics/process_request.hpp"
#include "truffle/intrinsics/process_result.hpp"

namespace vesk::execution {
class ExecutionState;
}

// The child-process capability as the process intrinsic uses it. The platform
// layer implements it (platform/process); a run's `PlatformServices` that
// offers it implements `ProcessCapabilities`.
namespace vesk::truffle {

// Runs one child process to its end under an operation control. Every way the
// child can end is a result; only a refused request, a failed start, or a
// failure of the streams or of the clean-up throws PlatformProcessException.
// A run blocks the calling thread, clean-up included; runs may overlap.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    [[nodiscard]] virtual ProcessResult run(const ProcessRequest& request, const OperationControl& control) const = 0;
};

class ProcessCapabilities {
public:
    virtual ~ProcessCapabilities() = default;
    [[nodiscard]] virtual const std::shared_ptr<const ProcessRunner>& processRunner() const = 0;
};

// The run's process runner; a platform without one fails with "process
// capability is unavailable".
[[nodiscard]] const ProcessRunner& processRunnerOf(const execution::ExecutionState& state);

}  // namespace vesk::truffle
