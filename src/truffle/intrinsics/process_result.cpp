/*
 * Renders a run's result as text, giving each stream as the number of bytes kept, so a truncated
 * stream's count is lower than what the child produced.
 */
#include "truffle/intrinsics/process_result.hpp"

#include "base/record_text.hpp"

namespace vesk::truffle {

std::string ProcessResult::toString() const {
    return base::RecordText("ProcessResult")
        .field("outcome", outcome)
        .field("exitCode", exitCode)
        .field("stdout", std::to_string(stdout_.size()) + " bytes")
        .field("stderr", std::to_string(stderr_.size()) + " bytes")
        .field("stdoutTruncated", stdoutTruncated)
        .field("stderrTruncated", stderrTruncated)
        .str();
}

}  // namespace vesk::truffle
