#pragma once

#include <exception>

namespace vesk::execution {

// Adds `failure` to `primary` as a suppressed failure. Returns false (and
// adds nothing) when `primary` is absent or not a base::Failure, which cannot
// carry suppressed failures.
bool addSuppressed(const std::exception_ptr& primary, std::exception_ptr failure);

// Collects the failures of a sequence of steps that must all run (closing):
// the first failure is kept, later ones are suppressed in it.
class FailureCollector {
public:
    FailureCollector() = default;
    explicit FailureCollector(std::exception_ptr primary) : first_(std::move(primary)) {}

    template <typename Step>
    void run(Step&& step) noexcept {
        try {
            step();
        } catch (...) {
            add(std::current_exception());
        }
    }

    void add(std::exception_ptr failure) noexcept;

    [[nodiscard]] const std::exception_ptr& first() const noexcept { return first_; }

    // Rethrows the first failure, if any.
    void rethrow() const;

private:
    std::exception_ptr first_;
};

}  // namespace vesk::execution
