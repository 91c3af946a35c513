#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/named_constants.hpp"

namespace vesk::truffle {

// How a run ended: the child exited by itself, the deadline came first, or
// the run was cancelled (signal or interruption of the calling thread).
#define VESK_PROCESS_OUTCOMES(X) X(EXITED) X(TIMED_OUT) X(CANCELLED)
VESK_NAMED_ENUM(ProcessOutcome, VESK_PROCESS_OUTCOMES)
#undef VESK_PROCESS_OUTCOMES

// The end of one run. `exitCode` is absent when the child was still alive
// after clean-up (or never started); a child ended by a signal reports 128 +
// the signal's number. Each output holds at most the request's budget; its
// flag tells whether the stream produced more.
struct ProcessResult {
    ProcessOutcome outcome;
    std::optional<std::int32_t> exitCode;
    std::vector<std::uint8_t> stdout_;  // "stdout" and "stderr" are C macros
    std::vector<std::uint8_t> stderr_;
    bool stdoutTruncated = false;
    bool stderrTruncated = false;

    bool operator==(const ProcessResult&) const = default;

    // "ProcessResult[outcome=EXITED, exitCode=Optional[3], stdout=2 bytes, ...]".
    [[nodiscard]] std::string toString() const;
};

}  // namespace vesk::truffle
