/*
 * Keeps a list of files and uploads each through a configured function on a task pool, with one
 * text row per file for its state and progress. Files come from the chooser, a drop or addFile;
 * upload marks the item and starts a request, whose progress and end come back through runLater,
 * so these updates happen on the UI thread. Reports from an ended or replaced run are told apart
 * by attempt number, request and status, and dropped. Closing, destruction and leaving the window
 * cancel running uploads, but only closing makes addFile and upload refuse further work.
 */
#include "ui/component/upload.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "logging/dependency_logger.hpp"
#include "ui/component/button.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

constexpr std::string_view loggerName = "vesk.ui.component";

class SystemFileChooser final : public FileChooser {
public:
    std::vector<std::filesystem::path> chooseFiles(QWidget* owner) override {
        std::vector<std::filesystem::path> files;
        // A cancelled dialog gives an empty list, so nothing is added then.
        for (const QString& name : QFileDialog::getOpenFileNames(owner)) {
            files.emplace_back(name.toStdString());
        }
        return files;
    }
};

// The local files among the dragged or dropped content.
std::vector<std::filesystem::path> localFiles(const QMimeData* data) {
    std::vector<std::filesystem::path> files;
    if (data == nullptr) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile()) {
            files.emplace_back(url.toLocalFile().toStdString());
        }
    }
    return files;
}

// Accepts a drag as a copy when it carries files.
void acceptFiles(QDragMoveEvent& event) {
    if (localFiles(event.mimeData()).empty()) {
        event.ignore();
        return;
    }
    // Forces a copy even when the source proposes a move, because the source of a move may delete
    // its originals.
    event.setDropAction(Qt::CopyAction);
    event.accept();
}

}  // namespace

std::string_view nameOf(UploadStatus status) noexcept {
    switch (status) {
        case UploadStatus::READY: return "READY";
        case UploadStatus::UPLOADING: return "UPLOADING";
        case UploadStatus::COMPLETE: return "COMPLETE";
        case UploadStatus::FAILED: return "FAILED";
        case UploadStatus::CANCELLED: return "CANCELLED";
    }
    // Reached only by a value that no case names.
    return "READY";
}

std::unique_ptr<FileChooser> systemFileChooser() { return std::make_unique<SystemFileChooser>(); }

std::string Upload::Item::text() const {
    std::string text = file_.filename().string() + " \u00b7 " + std::string(nameOf(getStatus()));
    if (getStatus() == UploadStatus::UPLOADING) {
        // Rounds half up to a whole percent: 0.456 gives 45.6 + 0.5 = 46.1, shown as 46%. From
        // 0.997 the row already reads 100% while the upload is still running.
        text += " " + std::to_string(static_cast<long long>(std::floor(getProgress() * 100.0 + 0.5))) + "%";
    }
    return text;
}

Upload::Upload(std::unique_ptr<FileChooser> chooser, TaskPool& pool, QWidget* parent)
    : Guarded<QWidget>(parent),
      chooser_(base::requirePresent(std::move(chooser), "chooser")),
      pool_(pool),
      list_(new QListWidget) {
    NodeExtension::of(*this).styleClass().add("vesk-upload");
    auto* const column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SPACING);
    auto* const toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(0, 0, 0, 0);
    toolbar->setSpacing(SPACING);
    auto* const choose = new Button(QStringLiteral("Choose files"));
    auto* const retry = new Button(QStringLiteral("Retry"));
    auto* const cancelButton = new Button(QStringLiteral("Cancel"));
    toolbar->addWidget(choose);
    toolbar->addWidget(retry);
    toolbar->addWidget(cancelButton);
    toolbar->addStretch();
    column->addLayout(toolbar);
    column->addWidget(list_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    NodeExtension::of(*list_).styleClass().add("list-view");
    connectGuarded(choose, &QPushButton::clicked, this, [this] { chooseFiles(); });
    connectGuarded(retry, &QPushButton::clicked, this, [this] { retrySelected(); });
    connectGuarded(cancelButton, &QPushButton::clicked, this, [this] { cancelSelected(); });
    setAcceptDrops(true);
    windowWatch_ = ScopedSubscription(NodeExtension::of(*this).scene().window().addListener(
        [this](QWidget* before, QWidget* after) {
            // Only leaving a window for none cancels. First placement has no window before, and a
            // move between windows has one after, so uploads go on in both cases.
            if (before != nullptr && after == nullptr) {
                cancelUploading();
            }
        }));
}

// Running attempts must not outlive the component, nor keep its items alive
// through their completion handlers.
Upload::~Upload() { cancelUploading(); }

Upload::Item& Upload::addFile(const std::filesystem::path& file) {
    if (closed_) {
        throw base::StateError(std::string("Upload is closed"));
    }
    if (file.empty()) {
        throw base::MissingValueError();
    }
    // The item sits on the heap under owned_, so the returned reference and the one captured by
    // refresh stay valid as more files are added.
    Item& item = *owned_.emplace_back(std::make_unique<Item>(file));
    items_->add(&item);
    list_->addItem(QString::fromStdString(item.text()));
    const auto refresh = [this, &item] { showText(item); };
    itemWatches_.emplace_back(item.status_.addInvalidationListener(refresh));
    itemWatches_.emplace_back(item.progress_.addInvalidationListener(refresh));
    // The start comes last, when the row and both watches exist, so the change to UPLOADING shows
    // in the list. Without an uploader the file waits for a later call of upload.
    if (uploader_) {
        upload(&item);
    }
    return item;
}

Upload::Item& Upload::known(Item* item) const {
    if (item == nullptr || !items_->contains(item)) {
        throw base::ArgumentError(std::string("Unknown item"));
    }
    return *item;
}

void Upload::upload(Item* item) {
    if (closed_) {
        throw base::StateError(std::string("Upload is closed"));
    }
    Item& target = known(item);
    if (!uploader_) {
        throw base::StateError(std::string("Uploader is not configured"));
    }
    if (target.getStatus() == UploadStatus::UPLOADING) {
        throw base::StateError(std::string("Already uploading"));
    }
    // Progress is reset before the status changes; the other way round, a retried item could
    // briefly show the percentage of its last run.
    target.progress_.set(0.0);
    target.status_.set(UploadStatus::UPLOADING);
    // Each run gets its own number, and cancel takes one too. If run 1 is cancelled the count is 2
    // and a retry is run 3, so a late report carrying 1 no longer matches.
    const std::int64_t attempt = ++target.attempt_;
    // Made here on the UI thread and then copied into the callbacks. The raw item pointer beside
    // it is used only while the guard holds, as the component owns its items.
    const QPointer<QObject> guard(this);
    Item* const bound = &target;
    auto progress = [guard, bound, attempt](double fraction) {
        runLater(guard, [guard, bound, attempt, fraction] {
            static_cast<Upload*>(guard.data())->progressed(*bound, attempt, fraction);
        });
    };
    // The work takes copies of the uploader and the path, so the pool thread does not read the
    // component or its item.
    AsyncRequest<base::Nothing> request(
        [uploader = uploader_, file = target.file_, progress = std::move(progress)] { return uploader(file, progress); },
        pool_);
    // Kept so that cancel can reach the running request and completed can recognise it.
    target.request_ = request;
    request.future()->whenDone([guard, bound, request] {
        runLater(guard, [guard, bound, request] { static_cast<Upload*>(guard.data())->completed(*bound, request); });
    });
}

void Upload::progressed(Item& item, std::int64_t attempt, double fraction) {
    // The status check matters besides the number: after a normal end the attempt still matches,
    // and a late report would otherwise pull the progress back from 1.0.
    if (closed_ || item.attempt_ != attempt || item.getStatus() != UploadStatus::UPLOADING) {
        return;
    }
    // The uploader's fraction is held to the range, so 1.2 is stored as 1.0 and -0.1 as 0.0.
    item.progress_.set(std::clamp(fraction, 0.0, 1.0));
}

void Upload::completed(Item& item, const AsyncRequest<base::Nothing>& request) {
    // A retry replaces request_, which rules out the end of an earlier run. Cancelling leaves
    // request_ in place, so that case needs the status check.
    if (closed_ || item.request_ != request || item.getStatus() == UploadStatus::CANCELLED) {
        return;
    }
    if (const std::exception_ptr failure = request.future()->failure()) {
        const logging::DependencyLogger logger{std::string(loggerName)};
        logger.warn("Upload of {} failed", item.file_.string(), failure);
        item.status_.set(UploadStatus::FAILED);
        return;
    }
    item.status_.set(UploadStatus::COMPLETE);
    item.progress_.set(1.0);
}

// Accepts a listed item in any state, so one that never started also becomes CANCELLED;
// cancelUploading and cancelSelected pick out running items first. Number and status change before
// the request is cancelled, so whatever that sets off finds the item already cancelled.
void Upload::cancel(Item* item) {
    Item& target = known(item);
    ++target.attempt_;
    target.status_.set(UploadStatus::CANCELLED);
    if (target.request_) {
        target.request_->cancel();
    }
}

void Upload::cancelUploading() {
    for (Item* item : items_->items()) {
        if (item->getStatus() == UploadStatus::UPLOADING) {
            cancel(item);
        }
    }
}

void Upload::close() {
    if (closed_) {
        return;
    }
    cancelUploading();
    closed_ = true;
}

void Upload::showText(const Item& item) {
    const auto row = items_->indexOf(const_cast<Item*>(&item));
    // QListWidget::item gives null for a row out of range, so an item without a row is skipped.
    if (QListWidgetItem* const shown = list_->item(static_cast<int>(row))) {
        shown->setText(QString::fromStdString(item.text()));
    }
}

Upload::Item* Upload::selected() const {
    const int row = list_->currentRow();
    // The current row can remain after its selection is removed, so being current is not enough to
    // count as selected.
    return row >= 0 && list_->item(row)->isSelected() ? items_->at(static_cast<std::size_t>(row)) : nullptr;
}

void Upload::addFiles(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        // An exception from addFile ends the loop; the files before it stay listed.
        addFile(file);
    }
}

// window() returns the component itself when it is top level, and the chooser then gets no owner.
void Upload::chooseFiles() { addFiles(chooser_->chooseFiles(window() == this ? nullptr : window())); }

void Upload::retrySelected() {
    Item* const item = selected();
    // Checks first what upload would throw for, so such a click does nothing. A finished item can
    // be sent again.
    if (item != nullptr && uploader_ && item->getStatus() != UploadStatus::UPLOADING) {
        upload(item);
    }
}

void Upload::cancelSelected() {
    Item* const item = selected();
    if (item != nullptr && item->getStatus() == UploadStatus::UPLOADING) {
        cancel(item);
    }
}

void Upload::dragEnterEvent(QDragEnterEvent* event) { acceptFiles(*event); }

void Upload::dragMoveEvent(QDragMoveEvent* event) { acceptFiles(*event); }

bool Upload::dropFiles(const QMimeData* data) {
    const std::vector<std::filesystem::path> files = localFiles(data);
    addFiles(files);
    return !files.empty();
}

void Upload::dropEvent(QDropEvent* event) {
    event->setDropAction(Qt::CopyAction);
    // A drop without local files adds nothing and is reported to the source as not accepted.
    event->setAccepted(dropFiles(event->mimeData()));
}

}  // namespace vesk::ui::component
