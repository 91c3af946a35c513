#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "base/failure.hpp"
#include "execution/runtime_error_code.hpp"

namespace vesk::execution {

// One frame of a guest stack as it leaves the run.
class GuestStackFrame {
public:
    GuestStackFrame(std::string name, std::string uri, std::int32_t line, std::int32_t column)
        : name_(std::move(name)), uri_(std::move(uri)), line_(line), column_(column) {}

    [[nodiscard]] const std::string& name() const noexcept { return name_; }
    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }
    [[nodiscard]] std::int32_t line() const noexcept { return line_; }
    [[nodiscard]] std::int32_t column() const noexcept { return column_; }

    bool operator==(const GuestStackFrame&) const = default;
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    [[nodiscard]] std::string toString() const;

private:
    std::string name_;
    std::string uri_;
    std::int32_t line_;
    std::int32_t column_;
};

// The host failure in which a guest failure leaves the run: its code, message,
// one source location and the guest stack, no interpreter nodes. The process
// entry prints it.
class VeskExecutionException : public base::Failure {
public:
    static constexpr std::string_view unknownUri = "vesk:unknown";

    VeskExecutionException(RuntimeErrorCode code, std::optional<std::string> message, std::string uri,
                           std::int32_t line, std::int32_t column, std::vector<GuestStackFrame> guestStack,
                           std::exception_ptr cause);

    [[nodiscard]] RuntimeErrorCode code() const noexcept { return code_; }
    [[nodiscard]] const std::string& uri() const noexcept { return uri_; }
    [[nodiscard]] std::int32_t line() const noexcept { return line_; }
    [[nodiscard]] std::int32_t column() const noexcept { return column_; }
    [[nodiscard]] const std::vector<GuestStackFrame>& guestStack() const noexcept { return guestStack_; }

private:
    RuntimeErrorCode code_;
    std::string uri_;
    std::int32_t line_;
    std::int32_t column_;
    std::vector<GuestStackFrame> guestStack_;
};

}  // namespace vesk::execution
