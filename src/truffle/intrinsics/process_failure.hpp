#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "base/failure.hpp"
#include "base/named_constants.hpp"

namespace vesk::truffle {

// Why a child process could not be run to a result.
#define VESK_PROCESS_FAILURES(X) X(INVALID_REQUEST) X(START_FAILED) X(IO)
VESK_NAMED_ENUM(ProcessFailure, VESK_PROCESS_FAILURES)
#undef VESK_PROCESS_FAILURES

// A run that was refused, could not start, or whose streams or clean-up
// failed. The text is "Process " + the failure's name + ": " + the executable.
class PlatformProcessException : public base::Failure {
public:
    PlatformProcessException(ProcessFailure failure, std::string executable, std::exception_ptr cause = nullptr);

    [[nodiscard]] ProcessFailure failure() const noexcept { return failure_; }
    [[nodiscard]] const std::string& executable() const noexcept { return executable_; }

private:
    ProcessFailure failure_;
    std::string executable_;
};

}  // namespace vesk::truffle
