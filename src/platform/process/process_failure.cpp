#include "platform/process/process_failure.hpp"

#include <utility>

namespace vesk::platform::process {

std::string_view name(ProcessFailure failure) noexcept {
    switch (failure) {
        case ProcessFailure::INVALID_REQUEST:
            return "INVALID_REQUEST";
        case ProcessFailure::START_FAILED:
            return "START_FAILED";
        case ProcessFailure::IO:
            return "IO";
    }
    return "";
}

PlatformProcessException::PlatformProcessException(ProcessFailure failure, std::string executable,
                                                   std::exception_ptr cause)
    : Failure("Process " + std::string(name(failure)) + ": " + executable, std::move(cause)),
      failure_(failure),
      executable_(std::move(executable)) {}

}  // namespace vesk::platform::process
