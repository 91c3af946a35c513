#include "truffle/tasks/host_future.hpp"

#include <string>
#include <utility>

#include "execution/thread_interrupt.hpp"

namespace vesk::truffle::tasks {

bool HostFuture::succeed(RuntimeValues::Value value) { return settle(Outcome::Succeeded, std::move(value), nullptr); }

bool HostFuture::fail(std::exception_ptr failure) {
    return settle(Outcome::Failed, {}, base::requirePresent(std::move(failure), "failure"));
}

bool HostFuture::cancel() {
    return settle(Outcome::Cancelled, {}, std::make_exception_ptr(CancellationError()));
}

bool HostFuture::settle(Outcome outcome, RuntimeValues::Value value, std::exception_ptr failure) {
    std::vector<std::function<void()>> callbacks;
    {
        const std::lock_guard guard(mutex_);
        if (outcome_ != Outcome::Pending) {
            return false;
        }
        outcome_ = outcome;
        value_ = std::move(value);
        failure_ = std::move(failure);
        callbacks.swap(callbacks_);
    }
    settled_.notify_all();
    for (const auto& callback : callbacks) {
        try {
            callback();
        } catch (...) {  // NOLINT(bugprone-empty-catch): see whenDone
        }
    }
    return true;
}

Outcome HostFuture::outcome() const {
    const std::lock_guard guard(mutex_);
    return outcome_;
}

RuntimeValues::Value HostFuture::result() const {
    const std::lock_guard guard(mutex_);
    switch (outcome_) {
        case Outcome::Pending: throw base::StateError(std::string("future is pending"));
        case Outcome::Succeeded: return value_;
        case Outcome::Failed:
        case Outcome::Cancelled: std::rethrow_exception(failure_);
    }
    throw base::StateError(std::string("future is pending"));
}

std::exception_ptr HostFuture::failure() const {
    const std::lock_guard guard(mutex_);
    return failure_;
}

void HostFuture::whenDone(std::function<void()> callback) {
    {
        const std::lock_guard guard(mutex_);
        if (outcome_ == Outcome::Pending) {
            callbacks_.push_back(std::move(callback));
            return;
        }
    }
    callback();
}

bool HostFuture::waitFor(std::chrono::nanoseconds timeout) const {
    std::unique_lock guard(mutex_);
    return settled_.wait_for(guard, timeout, [this] { return outcome_ != Outcome::Pending; });
}

void HostFuture::wait() const {
    constexpr auto slice = std::chrono::milliseconds(10);
    const auto interrupt = execution::ThreadInterrupt::current();
    while (!waitFor(slice)) {
        if (interrupt->isInterrupted()) {
            throw execution::InterruptedError(std::string("future wait was interrupted"));
        }
    }
}

}  // namespace vesk::truffle::tasks
