#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QtWidgets/QWidget>

#include "base/future.hpp"
#include "ui/component/task_pool.hpp"
#include "ui/component/upload.hpp"

namespace vesk::testing {

// An upload list with one item in each state: complete, uploading at 46%,
// failed, cancelled and ready (the event loop brings the reports in).
class UploadScene final : public QWidget {
public:
    UploadScene();
    UploadScene(const UploadScene&) = delete;
    UploadScene& operator=(const UploadScene&) = delete;
    ~UploadScene() override;

    [[nodiscard]] ui::component::Upload& upload() const noexcept { return *upload_; }

private:
    // Runs the uploads on the scene's thread, when the scene says so.
    class ScenePool final : public ui::component::TaskPool {
    public:
        void submit(std::function<void()> task) override { tasks_.push_back(std::move(task)); }
        void runAll();

    private:
        std::deque<std::function<void()>> tasks_;
    };

    struct Transfer {
        std::function<void(double)> progress;
        base::FuturePtr<base::Nothing> future;
    };

    ScenePool pool_;
    std::vector<Transfer> transfers_;
    ui::component::Upload* upload_;
};

}  // namespace vesk::testing
