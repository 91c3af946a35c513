#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QtWidgets/QWidget>

#include "base/future.hpp"
#include "ui/component/async_request.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/task_pool.hpp"

class QListWidget;
class QMimeData;

namespace vesk::ui::component {

enum class UploadStatus : std::uint8_t { READY, UPLOADING, COMPLETE, FAILED, CANCELLED };

// The constant's name ("UPLOADING").
[[nodiscard]] std::string_view nameOf(UploadStatus status) noexcept;

// Transfers one file, reporting the fraction done to the sink from any
// thread; the future's value is ignored: success or failure is all it says.
using Uploader = std::function<base::FuturePtr<base::Nothing>(const std::filesystem::path& file,
                                                             std::function<void(double)> progress)>;

// The "Choose files" dialog, behind an interface so tests can answer it.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The files picked (several allowed) in a dialog owned by `owner` (null:
    // no owner); empty when the dialog was dismissed.
    [[nodiscard]] virtual std::vector<std::filesystem::path> chooseFiles(QWidget* owner) = 0;
};

// The platform's open-file dialog.
[[nodiscard]] std::unique_ptr<FileChooser> systemFileChooser();

// The file upload: "Choose files", "Retry" and "Cancel" above the list of
// upload items, one per file added. Each item runs through ready, uploading,
// complete, failed or cancelled while the uploader transfers its file in the
// background; every late report of a cancelled or superseded attempt is
// ignored. Uploads are cancelled when the component leaves its window and
// when it is closed. UI thread only.
class Upload final : public Guarded<QWidget>, public Closeable {
public:
    class Item;

    // Between the buttons, and between the toolbar and the list.
    static constexpr int SPACING = 8;

    // Uploads run on `pool`, which must outlive the component.
    explicit Upload(std::unique_ptr<FileChooser> chooser = systemFileChooser(), TaskPool& pool = sharedPool(),
                    QWidget* parent = nullptr);
    ~Upload() override;

    // Appends a new item for `file` (an empty path is a null error) and starts
    // it when an uploader is installed. The same file may be added again.
    // Closed: state error "Upload is closed".
    Item& addFile(const std::filesystem::path& file);
    // Starts a new attempt from 0. Closed: "Upload is closed"; an item not in
    // the list (or null): argument error "Unknown item"; no uploader: state
    // error "Uploader is not configured"; uploading: "Already uploading".
    void upload(Item* item);
    // Makes the item CANCELLED whatever its status and cancels its request.
    // Works after close(). An item not in the list: "Unknown item".
    void cancel(Item* item);
    // Cancels every uploading item, in order, then refuses new work.
    void close() override;

    // Replaces the uploader for attempts started from now on (null removes it).
    void setUploader(Uploader uploader) { uploader_ = std::move(uploader); }
    [[nodiscard]] bool hasUploader() const noexcept { return static_cast<bool>(uploader_); }

    // Every item ever added, in order; it never shrinks.
    [[nodiscard]] const ReadOnlyList<Item*>& getItems() const noexcept { return *items_; }
    [[nodiscard]] QListWidget& listView() const noexcept { return *list_; }

    // Adds the files among dropped content, in order; answers whether there
    // were any (the drop is reported completed exactly then).
    bool dropFiles(const QMimeData* data);

    // The toolbar's actions, as its buttons run them.
    void chooseFiles();
    void retrySelected();
    void cancelSelected();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    [[nodiscard]] Item& known(Item* item) const;
    [[nodiscard]] Item* selected() const;
    void addFiles(const std::vector<std::filesystem::path>& files);
    void progressed(Item& item, std::int64_t attempt, double fraction);
    void completed(Item& item, const AsyncRequest<base::Nothing>& request);
    void cancelUploading();
    void showText(const Item& item);

    std::unique_ptr<FileChooser> chooser_;
    TaskPool& pool_;
    Uploader uploader_;
    std::vector<std::unique_ptr<Item>> owned_;
    std::vector<ScopedSubscription> itemWatches_;
    std::shared_ptr<ObservableList<Item*>> items_ = ObservableList<Item*>::make();
    QListWidget* list_;
    ScopedSubscription windowWatch_;
    bool closed_ = false;
};

// One file's upload.
class Upload::Item {
public:
    explicit Item(std::filesystem::path file) : file_(std::move(file)) {}

    [[nodiscard]] const std::filesystem::path& getFile() const noexcept { return file_; }
    [[nodiscard]] UploadStatus getStatus() const { return status_.get(); }
    [[nodiscard]] double getProgress() const { return progress_.get(); }
    [[nodiscard]] const ObservableValue<UploadStatus>& statusProperty() const noexcept { return status_; }
    [[nodiscard]] const ObservableValue<double>& progressProperty() const noexcept { return progress_; }

    // "report.pdf · UPLOADING 46%": the file name, the status and, only while
    // uploading, the percentage rounded half up.
    [[nodiscard]] std::string text() const;

private:
    friend class Upload;

    std::filesystem::path file_;
    Property<UploadStatus> status_{"status", UploadStatus::READY};
    Property<double> progress_{"progress", 0.0};
    std::optional<AsyncRequest<base::Nothing>> request_;
    // Raised by every start and every cancel, so reports of an older attempt
    // can tell they are stale.
    std::int64_t attempt_ = 0;
};

}  // namespace vesk::ui::component
