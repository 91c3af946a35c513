#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "base/failure.hpp"
#include "execution/thread_interrupt.hpp"

// The small completion type of host-backed tasks: one outcome, set once.
namespace vesk::bridge {

// The failure of a task that was cancelled.
class CancellationError final : public base::Failure {
public:
    using Failure::Failure;
};

// The host's wrappers around a task body's failure; settling a task removes them.
class CompletionWrapper final : public base::Failure {
public:
    using Failure::Failure;
};
class ExecutionWrapper final : public base::Failure {
public:
    using Failure::Failure;
};

// The innermost failure: while `failure` is exactly a completion or execution
// wrapper with a cause, its cause.
[[nodiscard]] std::exception_ptr unwrapTaskFailure(std::exception_ptr failure);

// Pending until one of `complete`, `fail`, `cancel` wins; the others then do
// nothing. Subscribers run once, on the thread that completes (at once on the
// subscribing thread when already complete), outside the lock.
template <typename T>
class Completion {
public:
    enum class State { PENDING, VALUE, FAILED, CANCELLED };
    using Subscriber = std::function<void(const Completion&)>;

    bool complete(T value) { return settle(State::VALUE, std::move(value), nullptr); }
    bool fail(std::exception_ptr failure) { return settle(State::FAILED, std::nullopt, std::move(failure)); }
    bool cancel() {
        return settle(State::CANCELLED, std::nullopt,
                      std::make_exception_ptr(CancellationError(std::string("task was cancelled"))));
    }

    [[nodiscard]] State state() const {
        const std::lock_guard hold(mutex_);
        return state_;
    }
    [[nodiscard]] bool done() const { return state() != State::PENDING; }
    // After `done`: the value (VALUE), or the failure (FAILED, CANCELLED).
    [[nodiscard]] const T& value() const { return *value_; }
    [[nodiscard]] std::exception_ptr failure() const {
        const std::lock_guard hold(mutex_);
        return failure_;
    }

    void whenComplete(Subscriber subscriber) {
        {
            const std::lock_guard hold(mutex_);
            if (state_ == State::PENDING) {
                subscribers_.push_back(std::move(subscriber));
                return;
            }
        }
        subscriber(*this);
    }

    // Waits until done; an interrupt of the waiting thread (also one set
    // before) clears its flag and fails with `execution::InterruptedError`.
    void await() const {
        const auto interrupt = execution::ThreadInterrupt::current();
        std::unique_lock hold(mutex_);
        while (state_ == State::PENDING) {
            if (interrupt->clear()) {
                throw execution::InterruptedError(std::string("task await interrupted"));
            }
            done_.wait_for(hold, std::chrono::milliseconds(5));
        }
    }

private:
    bool settle(State state, std::optional<T> value, std::exception_ptr failure) {
        std::vector<Subscriber> subscribers;
        {
            const std::lock_guard hold(mutex_);
            if (state_ != State::PENDING) {
                return false;
            }
            value_ = std::move(value);
            failure_ = std::move(failure);
            state_ = state;
            subscribers.swap(subscribers_);
        }
        done_.notify_all();
        for (const Subscriber& subscriber : subscribers) {
            subscriber(*this);
        }
        return true;
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable done_;
    State state_ = State::PENDING;
    std::optional<T> value_;  // written once, before state_ leaves PENDING
    std::exception_ptr failure_;
    std::vector<Subscriber> subscribers_;
};

}  // namespace vesk::bridge
