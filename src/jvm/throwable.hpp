#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/failure.hpp"
#include "jvm/host_class.hpp"

namespace vesk::jvm {

// A host throwable as a host object: its class, message and cause.
// Not final: the bridge gives guest exceptions a host throwable of their own.
class Throwable : public Object {
public:
    Throwable(std::shared_ptr<const Class> throwableClass, std::optional<std::string> message,
              std::shared_ptr<const Throwable> cause = nullptr);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *class_; }
    [[nodiscard]] const std::optional<std::string>& message() const noexcept { return message_; }
    [[nodiscard]] const std::shared_ptr<const Throwable>& cause() const noexcept { return cause_; }
    // The class's binary name, then ": " and the message when there is one.
    [[nodiscard]] std::string toString() const override;

private:
    std::shared_ptr<const Class> class_;
    std::optional<std::string> message_;
    std::shared_ptr<const Throwable> cause_;
};

// A host throwable in flight. Its message is the throwable's; its cause the
// throwable's cause, in flight as well.
class HostFailure : public base::Failure {
public:
    explicit HostFailure(std::shared_ptr<const Throwable> throwable);

    [[nodiscard]] const std::shared_ptr<const Throwable>& throwable() const noexcept { return throwable_; }

private:
    std::shared_ptr<const Throwable> throwable_;
};

// The host's text form of any failure: a host throwable as its own text, any
// other failure as its type name, then ": " and its message when it has one.
[[nodiscard]] std::string failureText(const std::exception_ptr& failure);

}  // namespace vesk::jvm
