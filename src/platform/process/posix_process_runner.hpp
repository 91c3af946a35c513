#pragma once

#include "truffle/intrinsics/process_capability.hpp"
#include "truffle/intrinsics/process_failure.hpp"

namespace vesk::platform::process {

// The capability and its values are declared beside the intrinsic that calls it.
using truffle::PlatformProcessException;
using truffle::ProcessFailure;
using truffle::ProcessOutcome;
using truffle::ProcessRequest;
using truffle::ProcessResult;
using truffle::ProcessRunner;

// The process runner of POSIX hosts. The child is spawned without a shell in
// a process group of its own, with the host's environment and the request's
// entries set over it. The calling thread feeds standard input and drains
// both outputs (surplus bytes are read and dropped, so the child never blocks
// on a full pipe) while it checks, every 10 ms at the latest, for the child's
// end, an interrupt of the thread, the control's cancellation and its
// deadline. A run that did not complete kills the child's descendants deepest
// level first, then the child and its group, within 4 s in all.
//
// Relies on SIGPIPE being ignored by the process (as the runtime's start-up
// does): a child that closes its input makes the feeding write fail, not
// the process. The child itself starts with default signal handling.
class PosixProcessRunner final : public ProcessRunner {
public:
    [[nodiscard]] ProcessResult run(const ProcessRequest& request,
                                    const truffle::OperationControl& control) const override;
};

}  // namespace vesk::platform::process
