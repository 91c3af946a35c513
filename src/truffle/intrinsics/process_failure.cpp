/*
 * Builds the process exception; its base is initialized first, so the text copies the executable
 * before the member takes it by move.
 */
#include "truffle/intrinsics/process_failure.hpp"

#include <utility>

namespace vesk::truffle {

PlatformProcessException::PlatformProcessException(ProcessFailure failure, std::string executable,
                                                   std::exception_ptr cause)
    : Failure("Process " + std::string(name(failure)) + ": " + executable, std::move(cause)),
      failure_(failure),
      executable_(std::move(executable)) {}

}  // namespace vesk::truffle
