#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <utility>

#include "base/failure.hpp"
#include "base/future.hpp"
#include "ui/component/upload.hpp"

// The bridge from the language's upload task to the upload's uploader. The
// component library links no run-time layer, so the handler is given as the
// function below: the binding layer makes it over the language function and
// starts each task through the run's callback entry, so no two pieces of
// program code run at once.
namespace vesk::ui::component {

// How far the language's upload task has got; callable from any thread. The
// upload clamps each fraction and ignores reports of stale attempts.
class UploadProgress final {
public:
    explicit UploadProgress(std::function<void(double)> sink) : sink_(std::move(sink)) {}
    void report(double fraction) const { sink_(fraction); }

private:
    std::function<void(double)> sink_;
};

// Starts the upload of one file and answers the future of its completion.
using UploadTaskHandler =
    std::function<base::FuturePtr<base::Nothing>(const std::filesystem::path& file, std::shared_ptr<UploadProgress>)>;

// Makes `handler` the upload's uploader for attempts started from now on;
// running ones keep theirs. A missing handler, then a null upload, is a null
// error, and the previous uploader stays.
inline void uploadTaskHandler(Upload* upload, UploadTaskHandler handler) {
    if (!handler || upload == nullptr) {
        throw base::MissingValueError();
    }
    upload->setUploader([handler = std::move(handler)](const std::filesystem::path& file,
                                                       std::function<void(double)> progress) {
        if (!progress) {
            throw base::MissingValueError();
        }
        return handler(file, std::make_shared<UploadProgress>(std::move(progress)));
    });
}

}  // namespace vesk::ui::component
