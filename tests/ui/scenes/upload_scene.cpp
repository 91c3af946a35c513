/*
 * Builds a fixed upload list by queueing four uploads, running them on the spot and then steering
 * their transfers by hand into different states.
 */
#include "ui/scenes/upload_scene.hpp"

#include <memory>
#include <stdexcept>

#include <QtWidgets/QVBoxLayout>

namespace vesk::testing {

using namespace ui::component;

// Each task leaves the queue before it runs, so a task may submit another and the loop still
// reaches it.
void UploadScene::ScenePool::runAll() {
    while (!tasks_.empty()) {
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        task();
    }
}

UploadScene::UploadScene() : upload_(new Upload(systemFileChooser(), pool_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(upload_);
    upload_->setUploader([this](const std::filesystem::path&, std::function<void(double)> progress) {
        transfers_.push_back({std::move(progress), std::make_shared<base::Future<base::Nothing>>()});
        return transfers_.back().future;
    });
    for (const char* file : {"/home/ann/report.pdf", "/home/ann/photos.zip", "/home/ann/notes.txt",
                             "/home/ann/backup.tar"}) {
        upload_->addFile(file);
    }
    // Without an uploader the fifth file starts no transfer, so indexes 0 to 3 stand for the first
    // four files.
    upload_->setUploader({});
    upload_->addFile("/home/ann/draft.docx");
    pool_.runAll();
    transfers_[0].future->succeed({});
    transfers_[1].progress(0.456);
    transfers_[2].future->fail(std::make_exception_ptr(std::runtime_error("connection refused")));
    upload_->cancel(upload_->getItems().at(3));
    setMinimumSize(480, 280);
}

UploadScene::~UploadScene() { upload_->close(); }

}  // namespace vesk::testing
