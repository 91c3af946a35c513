#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <utility>

#include "base/failure.hpp"
#include "base/future.hpp"
#include "ui/component/task_pool.hpp"

namespace vesk::ui::component {

// One piece of background work that itself produces a future (an upload, a
// lazy load), seen by its caller as one future for the whole, and
// cancellable at any moment: before the work has run, while it produces its
// future, or afterwards. It never touches the UI; callers post their
// completion to the UI thread themselves.
//
// Copies share one request; two requests are equal when they are one.
template <typename T>
class AsyncRequest {
public:
    using Work = std::function<base::FuturePtr<T>()>;

    // Submits the work to `pool` and returns without waiting. A failure the
    // work raises, a missing future from it, or a failure of its future
    // settles future() with that failure.
    explicit AsyncRequest(Work work, TaskPool& pool = sharedPool()) : state_(std::make_shared<State>()) {
        pool.submit([state = state_, work = std::move(work)] { state->run(work); });
    }

    // Settles as the work's future settles, or as cancelled.
    [[nodiscard]] const base::FuturePtr<T>& future() const noexcept { return state_->result; }

    // From any thread, any number of times. Cancels future() at once and the
    // work's own future as soon as it exists, so work that watches it can stop
    // early; work that is still running is not interrupted. A settled request
    // stays as it is.
    void cancel() const {
        state_->cancelled.store(true);
        if (const auto running = state_->running.load()) {
            running->cancel();
        }
        state_->result->cancel();
    }

    friend bool operator==(const AsyncRequest& left, const AsyncRequest& right) noexcept {
        return left.state_ == right.state_;
    }

private:
    struct State {
        // Between them, the order here and in cancel() close the race with a
        // cancel that comes while the work runs: either cancel() sees the
        // stored future, or the task sees the flag after storing it.
        void run(const Work& work) {
            base::FuturePtr<T> produced;
            try {
                produced = work();
                if (!produced) {
                    throw base::MissingValueError();
                }
            } catch (...) {
                result->fail(std::current_exception());
                return;
            }
            running.store(produced);
            if (cancelled.load()) {
                produced->cancel();
            }
            produced->whenDone([result = result, produced = produced.get()] { settleFrom(*result, *produced); });
        }

        static void settleFrom(base::Future<T>& target, const base::Future<T>& source) {
            switch (source.outcome()) {
                case base::Outcome::Pending: return;
                case base::Outcome::Succeeded: target.succeed(source.result()); return;
                case base::Outcome::Failed: target.fail(source.failure()); return;
                case base::Outcome::Cancelled: target.cancel(); return;
            }
        }

        std::atomic<bool> cancelled{false};
        std::atomic<base::FuturePtr<T>> running;
        const base::FuturePtr<T> result = std::make_shared<base::Future<T>>();
    };

    std::shared_ptr<State> state_;
};

}  // namespace vesk::ui::component
