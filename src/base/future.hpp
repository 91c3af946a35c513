#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"

// The project's completable future: settled once, by a value, a failure or a
// cancellation, with callbacks that run on the settling thread. Host layers
// that hand results across threads (the task runtime, the component
// library's background requests) share it.
namespace vesk::base {

// How a future was settled.
enum class Outcome : std::uint8_t { Pending, Succeeded, Failed, Cancelled };

// The failure a cancelled future holds unless its type names another.
class CancelledError final : public Failure {
public:
    CancelledError() = default;
};

// `Cancellation` is the failure a cancelled future holds: default
// constructible, made only when the future is cancelled.
template <typename T, typename Cancellation = CancelledError>
class Future {
public:
    Future() = default;
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;
    ~Future() = default;

    // Each answers whether this call settled the future; a settled future
    // keeps its first outcome. A missing failure is refused ("failure").
    bool succeed(T value) { return settle(Outcome::Succeeded, std::move(value), nullptr); }
    bool fail(std::exception_ptr failure) {
        return settle(Outcome::Failed, T{}, requirePresent(std::move(failure), "failure"));
    }
    bool cancel() { return settle(Outcome::Cancelled, T{}, std::make_exception_ptr(Cancellation())); }

    [[nodiscard]] Outcome outcome() const {
        const std::lock_guard guard(mutex_);
        return outcome_;
    }
    [[nodiscard]] bool done() const { return outcome() != Outcome::Pending; }

    // The value of a succeeded future; for any other settled one its failure
    // is rethrown. A pending future is a state error "future is pending".
    [[nodiscard]] T result() const {
        const std::lock_guard guard(mutex_);
        switch (outcome_) {
            case Outcome::Pending: break;
            case Outcome::Succeeded: return value_;
            case Outcome::Failed:
            case Outcome::Cancelled: std::rethrow_exception(failure_);
        }
        throw StateError(std::string("future is pending"));
    }
    // The failure of a failed or cancelled future; null otherwise.
    [[nodiscard]] std::exception_ptr failure() const {
        const std::lock_guard guard(mutex_);
        return failure_;
    }

    // Runs `callback` once the future is settled: at once on this thread when
    // it already is, else on the thread that settles it, in the order given.
    // A failing callback does not keep later ones from running; its failure
    // is dropped, since the settling thread has no one to report it to.
    void whenDone(std::function<void()> callback) {
        {
            const std::lock_guard guard(mutex_);
            if (outcome_ == Outcome::Pending) {
                callbacks_.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }

    // Waits at most `timeout` for the settlement; answers whether it came.
    [[nodiscard]] bool waitFor(std::chrono::nanoseconds timeout) const {
        std::unique_lock guard(mutex_);
        return settled_.wait_for(guard, timeout, [this] { return outcome_ != Outcome::Pending; });
    }

private:
    bool settle(Outcome outcome, T value, std::exception_ptr failure) {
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
            runDropping(callback);
        }
        return true;
    }

    static void runDropping(const std::function<void()>& callback) noexcept {
        try {
            callback();
        } catch (...) {  // NOLINT(bugprone-empty-catch): see whenDone
        }
    }

    mutable std::mutex mutex_;
    mutable std::condition_variable settled_;
    Outcome outcome_ = Outcome::Pending;
    T value_{};
    std::exception_ptr failure_;
    std::vector<std::function<void()>> callbacks_;
};

template <typename T>
using FuturePtr = std::shared_ptr<Future<T>>;

// The value of a future that settles with nothing but its outcome.
struct Nothing {
    friend bool operator==(Nothing, Nothing) = default;
};

}  // namespace vesk::base
