/*
 * Builds the exception for a failed run from its kind, executable and cause.
 */
#include "platform/process/process_failure.hpp"

#include <utility>

namespace vesk::platform::process {

// The base copies the executable into its message before the member takes it.
PlatformProcessException::PlatformProcessException(ProcessFailure failure, std::string executable,
                                                   std::exception_ptr cause)
    : Failure("Process " + std::string(name(failure)) + ": " + executable, std::move(cause)),
      failure_(failure),
      executable_(std::move(executable)) {}

}  // namespace vesk::platform::process
