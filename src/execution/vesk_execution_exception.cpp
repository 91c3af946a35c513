/*
 * Supplies the hash and text of a guest stack frame and builds the exception that carries such
 * frames out of a run. The frames are plain values, so the exception owns its whole stack.
 */
#include "execution/vesk_execution_exception.hpp"

#include "base/hash.hpp"
#include "base/record_text.hpp"
#include "base/text.hpp"

namespace vesk::execution {

std::int32_t GuestStackFrame::hashCode() const noexcept {
    // Folds in the same four fields that the defaulted equality compares, so equal frames have
    // equal hashes; a new field that takes part in equality may be left out here, but a field
    // ignored by equality must not be added.
    std::int32_t hash = 0;
    hash = base::hashCombine(hash, base::stringHash(name_));
    hash = base::hashCombine(hash, base::stringHash(uri_));
    hash = base::hashCombine(hash, line_);
    return base::hashCombine(hash, column_);
}

std::string GuestStackFrame::toString() const {
    return base::RecordText("GuestStackFrame")
        .field("name", name_)
        .field("uri", uri_)
        .field("line", line_)
        .field("column", column_)
        .str();
}

// Message and cause go to the base failure; the strings and the stack are taken by value and moved
// in, so nothing refers back to the caller's data.
VeskExecutionException::VeskExecutionException(RuntimeErrorCode code, std::optional<std::string> message,
                                               std::string uri, std::int32_t line, std::int32_t column,
                                               std::vector<GuestStackFrame> guestStack, std::exception_ptr cause)
    : Failure(std::move(message), std::move(cause)),
      code_(code),
      uri_(std::move(uri)),
      line_(line),
      column_(column),
      guestStack_(std::move(guestStack)) {}

}  // namespace vesk::execution
