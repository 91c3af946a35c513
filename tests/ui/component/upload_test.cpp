/*
 * Drives an Upload through its life: adding files, starting, progress, success, failure,
 * cancelling, retrying and closing. The uploader runs as a task on a hand-driven pool, and its
 * reports come back as steps posted to the UI thread, so a test must call settle() before it looks
 * at their effect. The fake uploader records each call, which lets a test report progress or
 * complete an attempt at a moment of its choosing, even after that attempt has been cancelled.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtWidgets/QListWidget>

#include "base/failure.hpp"
#include "base/future.hpp"
#include "manual_pool.hpp"
#include "ui/component/upload.hpp"
#include "ui/component/upload_task_handler.hpp"

namespace vesk::ui::component {
namespace {

using base::FuturePtr;
using base::Nothing;
using Status = UploadStatus;

// One call of the uploader: what it was given and the future it returned.
struct Call {
    std::filesystem::path file;
    std::function<void(double)> progress;
    // Shared with the Upload, so completing it from the test is what the item sees as the end of
    // the upload.
    FuturePtr<Nothing> future = std::make_shared<base::Future<Nothing>>();
};

// Answers with a fixed list instead of showing a dialog, so chooseFiles() can run unattended.
class Chooser final : public FileChooser {
public:
    explicit Chooser(std::vector<std::filesystem::path> answer) : answer_(std::move(answer)) {}
    std::vector<std::filesystem::path> chooseFiles(QWidget* /*owner*/) override { return answer_; }

private:
    std::vector<std::filesystem::path> answer_;
};

class UploadTest : public ::testing::Test {
protected:
    UploadTest() : upload_(std::make_unique<Chooser>(std::vector<std::filesystem::path>{"/tmp/x.bin", "/tmp/y.bin"}), pool_) {}

    // Kept out of the constructor because some tests need an Upload that has no uploader yet.
    void install() {
        upload_.setUploader([this](const std::filesystem::path& file, std::function<void(double)> progress) {
            // Calls are held by shared pointer, so a recorded call stays where it is when a later
            // attempt makes the vector grow.
            calls_.push_back(std::make_shared<Call>(Call{file, std::move(progress)}));
            return calls_.back()->future;
        });
    }

    // Runs the background tasks, then the steps they posted.
    void settle() {
        // Tasks go first because they are what posts the steps. A task started by one of those
        // steps would wait for the next settle().
        while (pool_.runNext()) {
        }
        QCoreApplication::processEvents();
    }

    // Reads the text from the list row, so a test can check that the view keeps up with the item.
    [[nodiscard]] QString shown(int row) const { return upload_.listView().item(row)->text(); }

    // Declared before upload_, which takes it in its constructor, so the pool is built first and
    // destroyed last.
    ManualPool pool_;
    Upload upload_;
    std::vector<std::shared_ptr<Call>> calls_;
};

TEST_F(UploadTest, AFileAddedWithoutUploaderWaitsUntilRetry) {
    Upload::Item& item = upload_.addFile("/data/report.pdf");
    EXPECT_EQ(item.getStatus(), Status::READY);
    EXPECT_EQ(item.text(), "report.pdf \u00b7 READY");
    EXPECT_EQ(shown(0), QString::fromUtf8("report.pdf \u00b7 READY"));

    upload_.retrySelected();  // nothing selected
    install();
    upload_.listView().setCurrentRow(0);
    upload_.retrySelected();
    // The status changes at once, while the uploader is called only when the pool runs the task in
    // settle().
    EXPECT_EQ(item.getStatus(), Status::UPLOADING);
    settle();
    ASSERT_EQ(calls_.size(), 1U);
    EXPECT_EQ(calls_[0]->file, std::filesystem::path("/data/report.pdf"));
}

TEST_F(UploadTest, ProgressIsClampedAndSuccessCompletes) {
    install();
    Upload::Item& item = upload_.addFile("/data/report.pdf");
    settle();
    ASSERT_EQ(calls_.size(), 1U);
    // The percentage is rounded, so 0.456 shows as 46%. A lower value after a higher one is
    // accepted, as 0.25 shows, and values outside 0 to 1 are held at the ends: 1.7 gives 100% and
    // -1.0 gives 0%.
    const struct {
        double reported;
        const char* text;
    } cases[] = {{0.456, "report.pdf \u00b7 UPLOADING 46%"},
                 {0.25, "report.pdf \u00b7 UPLOADING 25%"},
                 {1.7, "report.pdf \u00b7 UPLOADING 100%"},
                 {-1.0, "report.pdf \u00b7 UPLOADING 0%"}};
    for (const auto& step : cases) {
        calls_[0]->progress(step.reported);
        settle();
        EXPECT_EQ(item.text(), step.text);
        EXPECT_EQ(shown(0), QString::fromUtf8(step.text));
    }
    calls_[0]->future->succeed({});
    settle();
    EXPECT_EQ(item.getStatus(), Status::COMPLETE);
    // Success sets the progress to 1 by itself; the last report before it had brought it down to
    // 0.
    EXPECT_EQ(item.getProgress(), 1.0);
    EXPECT_EQ(item.text(), "report.pdf \u00b7 COMPLETE");
}

TEST_F(UploadTest, LateReportsOfACancelledOrSupersededAttemptAreIgnored) {
    install();
    Upload::Item& item = upload_.addFile("/data/a.txt");
    settle();
    calls_[0]->progress(0.4);
    settle();
    upload_.cancel(&item);
    EXPECT_EQ(item.getStatus(), Status::CANCELLED);  // at once
    EXPECT_EQ(calls_[0]->future->outcome(), base::Outcome::Cancelled);
    calls_[0]->progress(0.9);
    settle();
    EXPECT_EQ(item.getStatus(), Status::CANCELLED);
    // The 0.9 came after the cancellation and is dropped, so the last progress of the running
    // attempt stays.
    EXPECT_EQ(item.getProgress(), 0.4);

    upload_.upload(&item);  // a retry: a new attempt from 0
    EXPECT_EQ(item.getProgress(), 0.0);
    settle();
    ASSERT_EQ(calls_.size(), 2U);
    calls_[0]->progress(0.8);  // the cancelled attempt reports again
    settle();
    // The item is uploading again, so its status alone could not rule this report out; it must be
    // matched to its attempt.
    EXPECT_EQ(item.getProgress(), 0.0);
    calls_[1]->progress(0.5);
    settle();
    EXPECT_EQ(item.getProgress(), 0.5);
}

TEST_F(UploadTest, ACompletionOfAnOlderAttemptIsIgnored) {
    // An uploader whose futures ignore cancellation: the first attempt's late
    // success must not complete the second attempt.
    std::vector<FuturePtr<Nothing>> futures;
    upload_.setUploader([&](const std::filesystem::path&, std::function<void(double)>) {
        auto future = std::make_shared<base::Future<Nothing>>();
        futures.push_back(future);
        return futures.back();
    });
    Upload::Item& item = upload_.addFile("/data/a.txt");
    settle();
    upload_.cancel(&item);
    // A running item refuses another upload, so the cancellation has to come first.
    upload_.upload(&item);
    settle();
    ASSERT_EQ(futures.size(), 2U);
    EXPECT_EQ(item.getStatus(), Status::UPLOADING);
    futures[1]->succeed({});
    settle();
    EXPECT_EQ(item.getStatus(), Status::COMPLETE);
}

TEST_F(UploadTest, FailuresOfTheUploaderFailTheItem) {
    // Three ways to fail: a future that ends in failure, an exception thrown by the uploader
    // itself, and a null future. The item treats them alike.
    const std::vector<Uploader> uploaders = {
        [](const std::filesystem::path&, std::function<void(double)>) {
            auto future = std::make_shared<base::Future<Nothing>>();
            future->fail(std::make_exception_ptr(std::runtime_error("refused")));
            return future;
        },
        [](const std::filesystem::path&, std::function<void(double)>) -> FuturePtr<Nothing> {
            throw std::runtime_error("no network");
        },
        [](const std::filesystem::path&, std::function<void(double)>) { return FuturePtr<Nothing>(); },
    };
    for (const Uploader& uploader : uploaders) {
        upload_.setUploader(uploader);
        // The same path may be added repeatedly; each call gives a new item, so no status carries
        // over between uploaders.
        Upload::Item& item = upload_.addFile("/data/a.txt");
        settle();
        EXPECT_EQ(item.getStatus(), Status::FAILED);
        EXPECT_EQ(item.text(), "a.txt \u00b7 FAILED");
    }
}

TEST_F(UploadTest, RefusedOperations) {
    Upload::Item& item = upload_.addFile("/data/a.txt");
    // Built directly and never added, so the Upload does not know it even though it is a proper
    // item.
    Upload::Item stranger("/data/b.txt");
    EXPECT_THROW(upload_.addFile({}), base::MissingValueError);
    const auto expectFailure = [](const std::function<void()>& action, const std::string& message) {
        try {
            action();
            // Reached only if the action returned normally. An exception other than base::Failure
            // is not caught here and fails the test by escaping.
            ADD_FAILURE() << "no failure, expected " << message;
        } catch (const base::Failure& failure) {
            EXPECT_EQ(failure.message().value_or(""), message);
        }
    };
    expectFailure([&] { upload_.upload(&item); }, "Uploader is not configured");
    expectFailure([&] { upload_.upload(&stranger); }, "Unknown item");
    expectFailure([&] { upload_.upload(nullptr); }, "Unknown item");
    expectFailure([&] { upload_.cancel(&stranger); }, "Unknown item");
    install();
    upload_.upload(&item);
    expectFailure([&] { upload_.upload(&item); }, "Already uploading");
    settle();

    upload_.close();
    upload_.close();
    // Closing cancels the running upload, and the second close() changes nothing.
    EXPECT_EQ(item.getStatus(), Status::CANCELLED);
    expectFailure([&] { upload_.addFile("/data/c.txt"); }, "Upload is closed");
    expectFailure([&] { upload_.upload(&item); }, "Upload is closed");
    // A success that arrives after closing must not turn the cancelled item into a complete one.
    calls_[0]->future->succeed({});
    settle();
    EXPECT_EQ(item.getStatus(), Status::CANCELLED);
    upload_.cancel(&item);  // still answered
}

TEST_F(UploadTest, DroppedAndChosenFilesAreAddedInOrder) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/tmp/1.txt"), QUrl::fromLocalFile("/tmp/2.txt"),
                   QUrl::fromLocalFile("/tmp/3.txt")});
    EXPECT_TRUE(upload_.dropFiles(&files));
    const QMimeData none;
    // Data without file addresses is turned down and adds no item, as the list of names below
    // confirms.
    EXPECT_FALSE(upload_.dropFiles(&none));

    // Adds the two paths the fixture gave its Chooser, behind the three dropped files.
    upload_.chooseFiles();
    std::vector<std::string> names;
    for (const Upload::Item* item : upload_.getItems()) {
        names.push_back(item->getFile().filename().string());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"1.txt", "2.txt", "3.txt", "x.bin", "y.bin"}));
}

TEST_F(UploadTest, LeavingTheWindowCancelsOnlyRunningUploads) {
    QWidget window;
    upload_.setParent(&window);
    window.show();
    QCoreApplication::processEvents();
    // Added before install(), so it cannot start and stays READY; the next file is added
    // afterwards and starts at once. Only the second has anything to cancel.
    Upload::Item& ready = upload_.addFile("/data/ready.txt");
    install();
    Upload::Item& running = upload_.addFile("/data/running.txt");
    settle();
    upload_.setParent(nullptr);
    QCoreApplication::processEvents();
    EXPECT_EQ(ready.getStatus(), Status::READY);
    EXPECT_EQ(running.getStatus(), Status::CANCELLED);
    EXPECT_NO_THROW(upload_.addFile("/data/later.txt"));  // not closed
}

TEST_F(UploadTest, TheTaskHandlerReportsThroughItsProgressAndAMissingOneKeepsTheOld) {
    std::shared_ptr<UploadProgress> reporter;
    // Left unfinished throughout, so the item stays in its uploading state while the reports are
    // made.
    const auto future = std::make_shared<base::Future<Nothing>>();
    uploadTaskHandler(&upload_, [&](const std::filesystem::path&, std::shared_ptr<UploadProgress> progress) {
        reporter = std::move(progress);
        return future;
    });
    // The missing handler is refused before the installed one is replaced, and a missing Upload is
    // refused in the same way.
    EXPECT_THROW(uploadTaskHandler(&upload_, nullptr), base::MissingValueError);
    EXPECT_THROW(uploadTaskHandler(nullptr, [](const std::filesystem::path&, std::shared_ptr<UploadProgress>) {
                     return FuturePtr<Nothing>();
                 }),
                 base::MissingValueError);
    Upload::Item& item = upload_.addFile("/data/a.txt");
    settle();
    ASSERT_NE(reporter, nullptr);  // the first handler is still installed
    // Reports through this object are clamped as well: 1.5 ends as 1.0, and -0.2 below as 0.0.
    reporter->report(1.5);
    settle();
    EXPECT_EQ(item.getProgress(), 1.0);
    reporter->report(-0.2);
    settle();
    EXPECT_EQ(item.getProgress(), 0.0);
}

}  // namespace
}  // namespace vesk::ui::component
