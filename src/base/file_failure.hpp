#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/named_constants.hpp"

namespace vesk::base {

// Why a file operation failed, by the host constant names the standard file
// exceptions are keyed by ("NOT_FOUND", ...): one kind for every layer.
#define VESK_FILE_FAILURE_KINDS(X) X(NOT_FOUND) X(PERMISSION_DENIED) X(ALREADY_EXISTS) X(INVALID_PATH) X(CLOSED) X(IO)
VESK_NAMED_ENUM(FileFailureKind, VESK_FILE_FAILURE_KINDS)
#undef VESK_FILE_FAILURE_KINDS

// The kind of a failed system call's error number: the one table every file
// operation of the system reports by.
[[nodiscard]] FileFailureKind fileFailureKind(int errorNumber) noexcept;

}  // namespace vesk::base
