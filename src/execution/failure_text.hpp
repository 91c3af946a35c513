#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vesk::execution {

// Implemented by failures that recorded host stack frames (failures of the
// host object model); plain C++ failures carry none.
class HostStackTrace {
public:
    virtual ~HostStackTrace() = default;
    [[nodiscard]] virtual const std::vector<std::string>& stackFrames() const noexcept = 0;
};

// What the host reports of one failure: its fully qualified type name, its
// message when it has one, its recorded frames and its cause.
struct FailureFacts {
    std::string typeName;
    std::optional<std::string> message;
    std::vector<std::string> frames;
    std::exception_ptr cause;
};

[[nodiscard]] FailureFacts factsOf(const std::exception_ptr& failure);

// The host's stack-trace text of a failure: "type: message" (or "type"), an
// "\tat " line per recorded frame, then each cause as "Caused by: ..." in the
// same form; every line ends with "\n". A cause chain that loops is cut.
[[nodiscard]] std::string stackTraceText(const std::exception_ptr& failure);

}  // namespace vesk::execution
