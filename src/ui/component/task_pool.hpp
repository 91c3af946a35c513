#pragma once

#include <functional>

// Where the component library's background work runs.
namespace vesk::ui::component {

class TaskPool {
public:
    virtual ~TaskPool() = default;
    // Runs `task` later on one of the pool's threads; returns at once.
    virtual void submit(std::function<void()> task) = 0;
};

// The process-wide pool of background threads (Qt's global thread pool),
// shared by every asynchronous request.
[[nodiscard]] TaskPool& sharedPool();

}  // namespace vesk::ui::component
