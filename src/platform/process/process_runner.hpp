#pragma once

#include "platform/process/process_request.hpp"
#include "platform/process/process_result.hpp"
#include "truffle/intrinsics/platform_values.hpp"

namespace vesk::platform::process {

// Runs one child process to its end under an operation control. Every way the
// child can end is a result; only a refused request, a failed start, or a
// failure of the streams or of the clean-up throws PlatformProcessException.
// A run blocks the calling thread, clean-up included; runs may overlap.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    [[nodiscard]] virtual ProcessResult run(const ProcessRequest& request,
                                            const truffle::OperationControl& control) const = 0;
};

}  // namespace vesk::platform::process
