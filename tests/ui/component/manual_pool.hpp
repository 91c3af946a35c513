#pragma once

#include <deque>
#include <functional>
#include <utility>

#include "ui/component/task_pool.hpp"

namespace vesk::ui::component {

// A pool that runs its tasks only when the test says so, on the test's thread.
class ManualPool final : public TaskPool {
public:
    void submit(std::function<void()> task) override { tasks_.push_back(std::move(task)); }

    [[nodiscard]] std::size_t pending() const noexcept { return tasks_.size(); }

    // Runs the oldest task; false when there is none.
    bool runNext() {
        if (tasks_.empty()) {
            return false;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
        return true;
    }

private:
    std::deque<std::function<void()>> tasks_;
};

}  // namespace vesk::ui::component
