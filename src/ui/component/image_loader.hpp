#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include "ui/component/closeable.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// Reads the bytes of an http(s) URL for the image loader, on a background
// thread. The platform's HTTP client implements it (never following a
// redirect), so the component library does not link the platform.
class RemoteImageSource {
public:
    // Told the bytes received so far and the total, -1 while unknown.
    using Progress = std::function<void(std::int64_t received, std::int64_t total)>;

    RemoteImageSource() = default;
    RemoteImageSource(const RemoteImageSource&) = delete;
    RemoteImageSource& operator=(const RemoteImageSource&) = delete;
    virtual ~RemoteImageSource() = default;

    // The whole body of a successful answer (2xx), at most `maximumBytes`;
    // fails otherwise (a redirect included). Gives up soon after `cancelled`
    // turns true.
    [[nodiscard]] virtual std::vector<std::uint8_t> fetch(const QUrl& url, std::int64_t maximumBytes,
                                                          const Progress& progress,
                                                          const std::function<bool()>& cancelled) = 0;
};

// One image being loaded in the background; made by ImageLoader::load. Its
// progress (0 to 1), failure and image change on the UI thread. close()
// cancels a load still running; the object may end at any time, a late result
// then goes nowhere.
class ImageLoad final : public QObject, public Closeable {
public:
    [[nodiscard]] const QUrl& url() const noexcept { return url_; }
    [[nodiscard]] const ObservableValue<double>& progress() const noexcept { return progress_; }
    [[nodiscard]] const ObservableValue<bool>& failed() const noexcept { return failed_; }
    // Null until loaded.
    [[nodiscard]] const QImage& image() const noexcept { return image_; }
    [[nodiscard]] bool isLoaded() const noexcept { return progress_.get() >= 1.0 && !failed_.get(); }
    [[nodiscard]] bool isRunning() const noexcept { return running_; }

    void close() override;
    ~ImageLoad() override;

private:
    friend class ImageLoader;
    struct Shared {
        std::atomic<bool> cancelled{false};
    };

    explicit ImageLoad(QUrl url);
    void progressed(double fraction);
    void finished(QImage image, std::exception_ptr failure);

    QUrl url_;
    Property<double> progress_{this, "progress", 0.0};
    Property<bool> failed_{this, "error", false};
    QImage image_;
    bool running_ = true;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The one image loader of the avatar and the image: files under the allowed
// roots ("file:" URLs or absolute paths; the real path, links resolved, must
// lie below a root), Qt resources (":/..." or "qrc:"), and http(s) through the
// remote source. Every other scheme, a file elsewhere and anything larger than
// MAXIMUM_BYTES fail the load; a failed load is logged (the URL without user,
// query and fragment).
class ImageLoader {
public:
    static constexpr std::int64_t MAXIMUM_BYTES = 32 * 1024 * 1024;

    ImageLoader(std::vector<std::filesystem::path> allowedRoots, std::shared_ptr<RemoteImageSource> remote);

    // UI thread only. Starts loading at once, in the background.
    [[nodiscard]] std::unique_ptr<ImageLoad> load(const QString& source) const;

private:
    std::vector<std::filesystem::path> allowedRoots_;
    std::shared_ptr<RemoteImageSource> remote_;
};

}  // namespace vesk::ui::component
