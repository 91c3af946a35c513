#pragma once

#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace vesk::base {

// The root of every host failure. A failure has an optional message (a
// missing-value failure for an absent list element has none), an optional
// cause, and failures suppressed while it was being handled (for example a
// failure while closing resources after the first one).
class Failure : public std::exception {
public:
    explicit Failure(std::optional<std::string> message = std::nullopt,
                     std::exception_ptr cause = nullptr);

    [[nodiscard]] const char* what() const noexcept override;
    [[nodiscard]] const std::optional<std::string>& message() const noexcept { return message_; }
    [[nodiscard]] const std::exception_ptr& cause() const noexcept { return cause_; }
    [[nodiscard]] const std::vector<std::exception_ptr>& suppressed() const noexcept { return suppressed_; }

    void addSuppressed(std::exception_ptr failure);

private:
    std::optional<std::string> message_;
    std::exception_ptr cause_;
    std::vector<std::exception_ptr> suppressed_;
};

#define VESK_BASE_FAILURE(Name)                        \
    class Name : public Failure {                      \
    public:                                            \
        using Failure::Failure;                        \
    }

// A component or argument has a value the operation refuses.
VESK_BASE_FAILURE(ArgumentError);
// A required value is absent; the message names the component.
VESK_BASE_FAILURE(MissingValueError);
// The receiver is in a state that does not allow the operation.
VESK_BASE_FAILURE(StateError);
// An index lies outside its sequence.
VESK_BASE_FAILURE(IndexError);
// The operation is not offered by the receiver.
VESK_BASE_FAILURE(UnsupportedOperationError);
// Integer arithmetic that has no result ("division by zero").
VESK_BASE_FAILURE(ArithmeticError);
// An optional value was asked for and is absent ("No value present").
VESK_BASE_FAILURE(NotFoundError);
// A value of no listed kind reached an exhaustive dispatch.
VESK_BASE_FAILURE(MatchError);

#undef VESK_BASE_FAILURE

// The text of an exception for reports and logs: the message of a Failure (or
// "" when it has none), else what().
[[nodiscard]] std::string messageOf(const std::exception& failure);

// Returns `value` when it is present; otherwise fails with a missing-value
// error naming `component`. Works for pointers, smart pointers and optionals.
template <typename P>
[[nodiscard]] decltype(auto) requirePresent(P&& value, const char* component) {
    if (!value) {
        throw MissingValueError(std::string(component));
    }
    return std::forward<P>(value);
}

// The missing-value failure for an absent element of a list (no message).
template <typename Range>
void requireElementsPresent(const Range& elements) {
    for (const auto& element : elements) {
        if (!element) {
            throw MissingValueError();
        }
    }
}

}  // namespace vesk::base
