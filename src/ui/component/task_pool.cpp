/*
 * Runs background tasks on Qt's global thread pool through a single adapter object, built on the
 * first request and shared by all callers.
 */
#include "ui/component/task_pool.hpp"

#include <utility>

#include <QtCore/QThreadPool>

namespace vesk::ui::component {
namespace {

class GlobalThreadPool final : public TaskPool {
public:
    void submit(std::function<void()> task) override { QThreadPool::globalInstance()->start(std::move(task)); }
};

}  // namespace

TaskPool& sharedPool() {
    static GlobalThreadPool pool;
    return pool;
}

}  // namespace vesk::ui::component
