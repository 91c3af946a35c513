#pragma once

#include "base/failure.hpp"

namespace vesk::execution {

// An input or output operation failed; checked and unchecked input failures are
// one failure here, and the message says what failed.
class IoError : public base::Failure {
public:
    using Failure::Failure;
};

// The IoError for a failed system call: `what` followed by ": " and the
// system's text for `errorNumber`.
[[nodiscard]] IoError systemIoError(const std::string& what, int errorNumber);

}  // namespace vesk::execution
