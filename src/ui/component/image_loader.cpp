/*
 * Turns a source string into a decoded image on a pool thread and hands the outcome back through
 * runLater. load() picks a reader by URL scheme, the worker runs it and the decoder, and
 * progressed() and finished() update the ImageLoad. The worker holds the cancelled flag through a
 * shared pointer, so it can still read the flag after the ImageLoad is gone.
 */
#include "ui/component/image_loader.hpp"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QThreadPool>

#include "base/failure.hpp"
#include "logging/dependency_logger.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

constexpr std::string_view loggerName = "vesk.ui.component";

[[noreturn]] void refuse(const std::string& reason) { throw base::ArgumentError(reason); }

// The URL as it may be logged: without user information, query and fragment.
std::string redacted(const QUrl& url) {
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment)
        .toString()
        .toStdString();
}

// Compares whole path components, so /data/img contains /data/img/a.png but not
// /data/images/a.png. Both paths must already be canonical.
bool isWithin(const std::filesystem::path& path, const std::filesystem::path& root) {
    const auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
    return rootEnd == root.end();
}

std::vector<std::uint8_t> readFile(const std::filesystem::path& requested,
                                   const std::vector<std::filesystem::path>& roots) {
    std::error_code error;
    // Resolves links and ".." first, so a link inside an allowed folder is judged by where it
    // leads.
    const std::filesystem::path real = std::filesystem::canonical(requested, error);
    if (error) {
        refuse("Image file not found");
    }
    // A root that cannot be resolved is skipped, and an empty list of roots refuses every file.
    const bool allowed = std::any_of(roots.begin(), roots.end(), [&](const std::filesystem::path& root) {
        std::error_code rootError;
        const std::filesystem::path realRoot = std::filesystem::canonical(root, rootError);
        return !rootError && isWithin(real, realRoot);
    });
    if (!allowed) {
        refuse("Image file outside the allowed folders");
    }
    // Checked before reading, so an oversized file is not pulled into memory. When file_size fails
    // it returns the largest value of its type, which is refused as well.
    if (!std::filesystem::is_regular_file(real, error) ||
        std::filesystem::file_size(real, error) > static_cast<std::uintmax_t>(ImageLoader::MAXIMUM_BYTES)) {
        refuse("Image file is not a readable file of at most 32 MiB");
    }
    std::ifstream in(real, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.eof() && in.fail()) {
        refuse("Image file could not be read");
    }
    return bytes;
}

std::vector<std::uint8_t> readResource(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > ImageLoader::MAXIMUM_BYTES) {
        refuse("Image resource not found");
    }
    const QByteArray data = file.readAll();
    return {data.begin(), data.end()};
}

QImage decode(const std::vector<std::uint8_t>& bytes) {
    QImage image;
    // The cast to int relies on the readers keeping to MAXIMUM_BYTES. Empty data ends here as
    // undecodable.
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()))) {
        refuse("Image data could not be decoded");
    }
    return image;
}

}  // namespace

ImageLoad::ImageLoad(QUrl url) : url_(std::move(url)) {}

// Only raises the flag and does not wait: a running read may go on, but its result is dropped once
// the worker sees the flag.
ImageLoad::~ImageLoad() { shared_->cancelled = true; }

void ImageLoad::close() {
    shared_->cancelled = true;
    // Makes progressed() and finished() ignore calls that were queued before the close. An image
    // already delivered stays.
    running_ = false;
}

void ImageLoad::progressed(double fraction) {
    if (running_) {
        // Holds back 1.0 for finished(): with 200 of 200 bytes received the fraction is 1.0, but
        // nothing is decoded yet, so 0.99 is shown.
        progress_.set(std::min(fraction, 0.99));
    }
}

void ImageLoad::finished(QImage image, std::exception_ptr failure) {
    if (!running_) {
        return;
    }
    running_ = false;
    if (failure) {
        const logging::DependencyLogger logger{std::string(loggerName)};
        logger.warn("Image load failed: {}", redacted(url_), failure);
        failed_.set(true);
        return;
    }
    // The image is stored before progress changes, because a progress listener such as Image's
    // reads it at once.
    image_ = std::move(image);
    progress_.set(1.0);
}

ImageLoader::ImageLoader(std::vector<std::filesystem::path> allowedRoots, std::shared_ptr<RemoteImageSource> remote)
    : allowedRoots_(std::move(allowedRoots)), remote_(std::move(remote)) {}

std::unique_ptr<ImageLoad> ImageLoader::load(const QString& source) const {
    requireFxThread();
    // ":/icons/a.png" becomes "qrc:/icons/a.png", and a leading slash means a local file. A bare
    // "a.png" has no scheme and ends as unsupported.
    const QUrl url = source.startsWith(u':')   ? QUrl(QStringLiteral("qrc") + source)
                     : source.startsWith(u'/') ? QUrl::fromLocalFile(source)
                                               : QUrl(source);
    std::unique_ptr<ImageLoad> load(new ImageLoad(url));
    const QString scheme = url.scheme().toLower();
    using Target = QPointer<QObject>;
    std::function<std::vector<std::uint8_t>(const std::shared_ptr<ImageLoad::Shared>&, const Target&)> read;
    if (scheme == u"qrc") {
        read = [path = QStringLiteral(":") + url.path()](const auto&, const auto&) { return readResource(path); };
    } else if (scheme == u"file") {
        read = [file = std::filesystem::path(url.toLocalFile().toStdString()), roots = allowedRoots_](
                   const auto&, const auto&) { return readFile(file, roots); };
    } else if ((scheme == u"http" || scheme == u"https") && remote_) {
        read = [url, remote = remote_](const std::shared_ptr<ImageLoad::Shared>& shared, const Target& target) {
            return remote->fetch(
                url, MAXIMUM_BYTES,
                [target](std::int64_t received, std::int64_t total) {
                    // The total is -1 when the server declares no usable length; progress then
                    // stays put until the end.
                    if (total > 0) {
                        const double fraction = static_cast<double>(received) / static_cast<double>(total);
                        runLater(target, [target, fraction] { static_cast<ImageLoad*>(target.data())->progressed(fraction); });
                    }
                },
                [shared] { return shared->cancelled.load(); });
        };
    } else {
        // Fails the load before returning it, so the caller must check its state and not only
        // listen for changes. An http source without a remote source ends here too.
        load->finished({}, std::make_exception_ptr(base::ArgumentError(
                               "Unsupported image source scheme: " + scheme.toStdString())));
        return load;
    }
    const Target target(load.get());
    // The task holds its own copies of the reader, the roots and the flag's pointer, so neither
    // the loader nor the load has to outlive it.
    QThreadPool::globalInstance()->start([read = std::move(read), shared = load->shared_, target] {
        QImage image;
        std::exception_ptr failure;
        try {
            image = decode(read(shared, target));
        } catch (...) {
            // The failure travels as a value, since an exception must not leave a pool task.
            failure = std::current_exception();
        }
        if (!shared->cancelled) {
            runLater(target, [target, image = std::move(image), failure] {
                static_cast<ImageLoad*>(target.data())->finished(image, failure);
            });
        }
    });
    return load;
}

}  // namespace vesk::ui::component
