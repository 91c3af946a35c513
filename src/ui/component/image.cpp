/*
 * Draws a picture whose load lasts only while the widget is in a window. Entering a window, or a
 * new source while in one, starts a load; leaving drops it. Changes in the load update the
 * placeholder, the layout and the painting, which all read the current load and treat a missing
 * load or a null image as no picture.
 */
#include "ui/component/image.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

// Small pictures are enlarged too. A 400 x 200 picture in a 100 x 100 area becomes 100 x 50 and
// starts 25 below the top; an empty picture or area gives a zero-sized rectangle at the centre.
QRectF fittedImageRect(QSizeF picture, const QRectF& area) {
    if (picture.isEmpty() || area.isEmpty()) {
        return {area.center(), QSizeF(0, 0)};
    }
    const QSizeF fitted = picture.scaled(area.size(), Qt::KeepAspectRatio);
    return {area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
            fitted.width(), fitted.height()};
}

// For a 2000 x 1000 picture in a 1000 x 800 window the box is 800 x 640 and the result 800 x 400.
// A 200 x 100 picture is its own box and keeps its size.
QSizeF previewSize(QSizeF picture, QSizeF window) {
    const QSizeF box(std::min(picture.width(), Image::PREVIEW_SHARE * window.width()),
                     std::min(picture.height(), Image::PREVIEW_SHARE * window.height()));
    return picture.isEmpty() ? QSizeF(0, 0) : picture.scaled(box, Qt::KeepAspectRatio);
}

Image::Image(std::shared_ptr<const ImageLoader> loader, std::optional<QString> source)
    : loader_(std::move(loader)), placeholder_(new QLabel(QStringLiteral("Image unavailable"), this)) {
    if (!loader_) {
        throw base::MissingValueError();
    }
    NodeExtension::of(*this).styleClass().add("vesk-image");
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    NodeExtension::of(*placeholder_).styleClass().add("label");
    placeholder_->hide();
    NodeExtension::of(*placeholder_).managed().set(false);
    // Outside a window the new source is only stored; the window listener below loads it on entry.
    source_.addListener([this](const auto&, const auto&) {
        if (inWindow()) {
            load();
        }
    });
    windowListener_ = ScopedSubscription(
        NodeExtension::of(*this).scene().window().addListener([this](QWidget* before, QWidget* now) {
            if (now != nullptr) {
                load();
            } else if (before != nullptr) {
                release();
                // An open preview ends with its owner's stay in the window.
                for (QDialog* preview : findChildren<QDialog*>(Qt::FindDirectChildrenOnly)) {
                    preview->close();
                }
            }
        }));
    source_.set(std::move(source));
    if (inWindow()) {
        load();
    }
}

bool Image::inWindow() { return NodeExtension::of(*this).scene().window().get() != nullptr; }

void Image::load() {
    release();
    const std::optional<QString>& source = source_.get();
    if (source && !source->trimmed().isEmpty()) {
        load_ = loader_->load(*source);
        const ImageLoad& current = *load_;
        // The captured reference stays valid because release() drops these listeners before it
        // ends the load.
        const auto changed = [this, &current] {
            placeholder_->setVisible(current.failed().get());
            placePlaceholder();
            updateGeometry();
            update();
        };
        loadListeners_.emplace_back(current.failed().addInvalidationListener(changed));
        loadListeners_.emplace_back(current.progress().addInvalidationListener(changed));
        // Called once by hand because a load can come back already failed, as for an unsupported
        // scheme, before the listeners were there to hear it.
        changed();
    }
}

void Image::release() {
    // The listeners go first, as they refer to the load. Destroying the load also cancels it.
    loadListeners_.clear();
    load_.reset();
    placeholder_->hide();
    updateGeometry();
    update();
}

QSize Image::sizeHint() const {
    const QMargins insets = contentsMargins();
    if (!load_ || load_->image().isNull()) {
        return {0, 0};
    }
    const QSize picture = load_->image().size();
    return {picture.width() + insets.left() + insets.right(), picture.height() + insets.top() + insets.bottom()};
}

// Never asks for more than the natural height. For a 400 x 200 picture without margins, width 100
// gives scale 0.25 and height 50, while width 800 stays at scale 1 and height 200. A negative
// width means no limit, and rounding up keeps a partial last row.
int Image::heightForWidth(int width) const {
    if (!load_ || load_->image().isNull() || load_->image().width() == 0) {
        return 0;
    }
    const QMargins insets = contentsMargins();
    const QSize picture = load_->image().size();
    double scale = 1;
    if (width >= 0) {
        const double available = std::max(0, width - insets.left() - insets.right());
        scale = std::min(1.0, available / picture.width());
    }
    return static_cast<int>(std::ceil(picture.height() * scale)) + insets.top() + insets.bottom();
}

QRectF Image::imageRect() const {
    if (!load_ || load_->image().isNull()) {
        return {};
    }
    return fittedImageRect(load_->image().size(), contentsRect());
}

void Image::paintEvent(QPaintEvent*) {
    if (!load_ || load_->image().isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(imageRect(), load_->image());
}

void Image::resizeEvent(QResizeEvent* event) {
    Guarded<QWidget>::resizeEvent(event);
    placePlaceholder();
}

// Centres the label by hand, so this has to run again whenever the widget is resized or the load
// changes.
void Image::placePlaceholder() {
    const QSize size = placeholder_->sizeHint();
    const QRect area = contentsRect();
    placeholder_->setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void Image::mouseReleaseEvent(QMouseEvent* event) {
    // Testing for a loaded picture first makes a click on an unfinished or failed one do nothing,
    // where showPreview() would throw.
    if (event->button() == Qt::LeftButton && previewable_.get() && load_ && load_->isLoaded()) {
        showPreview();
    }
}

QDialog* Image::showPreview() {
    if (!inWindow()) {
        throw base::StateError(std::string("Image must be attached to a scene"));
    }
    if (!load_ || !load_->isLoaded()) {
        throw base::StateError(std::string("Image is not loaded"));
    }
    const QImage& picture = load_->image();
    const QSizeF fitted = previewSize(picture.size(), window()->size());
    // Being a direct child lets the window listener find and close the dialog. It deletes itself
    // on closing, so a caller must not keep the returned pointer beyond that.
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Image"));
    dialog->setWindowModality(Qt::WindowModal);
    NodeExtension::of(*dialog).styleClass().add("vesk-card");
    auto* view = new QLabel(dialog);
    view->setPixmap(QPixmap::fromImage(
        picture.scaled(fitted.toSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    auto* column = new QVBoxLayout(dialog);
    column->addWidget(view);
    dialog->show();
    return dialog;
}

}  // namespace vesk::ui::component
