#pragma once

#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::execution {

// Implemented by failures that recorded host stack frames (failures of the
// host object model); plain C++ failures carry none.
class HostStackTrace {
public:
    virtual ~HostStackTrace() = default;
    [[nodiscard]] virtual const std::vector<std::string>& stackFrames() const noexcept = 0;
};

// Implemented by every failure type of the runtime: the stable, dotted name
// that failure reports print for it ("vesk.truffle.VeskThrownException"),
// which does not change with the C++ type's namespace or the demangler.
class NamedHostFailure {
public:
    virtual ~NamedHostFailure() = default;
    [[nodiscard]] virtual std::string_view hostClassName() const noexcept = 0;
};

// The host class name of a failure: its own stable name; for the base
// failure kinds and the C++ library's failures their fixed names
// ("vesk.base.StateError", "std.bad_alloc"); for any other type, which has
// not been given a name yet, its demangled C++ type.
[[nodiscard]] std::string hostClassName(const std::exception& failure);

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
