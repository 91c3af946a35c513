/*
 * Shows a picture or, without one, a text in a fixed circle, and lays a count over other content.
 * Each change of an avatar's picture ends in display(), which sets flag, image and viewport
 * together and swaps label and image view, so painting needs only the viewport to decide whether
 * to draw. setSource() first clears the old state through setImage({}), then lets listeners on the
 * load call display() again. The badge rewrites its indicator from one listener on its count.
 */
#include "ui/component/avatar.hpp"

#include <algorithm>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

// A 101 x 60 image has side 60 and gives the square at x 20, y 0: the odd pixel of the difference
// stays on the right.
std::optional<QRect> avatarViewport(int width, int height) {
    if (width <= 0 || height <= 0) {
        return std::nullopt;
    }
    const int side = std::min(width, height);
    return QRect((width - side) / 2, (height - side) / 2, side, side);
}

// The image's square, scaled into the 36-pixel circle.
class Avatar::ImageView final : public Guarded<QWidget> {
public:
    explicit ImageView(Avatar& owner) : Guarded<QWidget>(&owner), owner_(owner) { setFixedSize(SIZE, SIZE); }

protected:
    void paintEvent(QPaintEvent*) override {
        // An image view can be visible without a viewport: display(true, ...) with an empty image
        // hides the text and leaves the circle blank.
        if (!owner_.viewport_) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, SIZE, SIZE));
        painter.setClipPath(circle);
        painter.drawImage(QRectF(0, 0, SIZE, SIZE), owner_.image_, QRectF(*owner_.viewport_));
    }

private:
    Avatar& owner_;
};

Avatar::Avatar(const QString& text) : label_(new QLabel(text, this)), imageView_(new ImageView(*this)) {
    setAttribute(Qt::WA_StyledBackground);
    NodeExtension::of(*this).styleClass().add("vesk-avatar");
    NodeExtension::of(*label_).styleClass().add("label");
    label_->setAlignment(Qt::AlignCenter);
    insertChild(*label_);
    insertChild(*imageView_);
    // Round: as wide as high, the background's radius making the circle.
    setFixedSize(SIZE, SIZE);
    display(false, {});
}

void Avatar::setImage(const QImage& image) {
    // The listeners hold a reference to the load, so they go before the load is destroyed.
    loadListeners_.clear();
    load_.reset();
    display(!image.isNull(), image);
}

void Avatar::setSource(const ImageLoader& loader, const QString& source) {
    // Drops the load of an earlier source too, so its late result cannot replace the new one.
    setImage({});
    if (source.trimmed().isEmpty()) {
        return;
    }
    load_ = loader.load(source);
    ImageLoad& load = *load_;
    const auto arrived = [this, &load] {
        // Progress short of the end takes neither branch and leaves the display as it is.
        if (load.isLoaded()) {
            display(true, load.image());
        } else if (load.failed().get()) {
            display(false, {});
        }
    };
    loadListeners_.emplace_back(load.progress().addInvalidationListener(arrived));
    loadListeners_.emplace_back(load.failed().addInvalidationListener(arrived));
    // Loading: the empty image shows, as for an image without size.
    display(!load.failed().get(), load.image());
}

void Avatar::display(bool hasImage, const QImage& image) {
    hasImage_ = hasImage;
    image_ = image;
    viewport_ = hasImage ? avatarViewport(image.width(), image.height()) : std::nullopt;
    imageView_->setVisible(hasImage);
    label_->setVisible(!hasImage);
    imageView_->update();
}

Badge::Badge(QWidget* content) : indicator_(new QLabel(this)) {
    NodeExtension::of(*this).styleClass().add("vesk-badge");
    NodeExtension::of(*indicator_).styleClass().addAll({"label", "vesk-badge-indicator"});
    indicator_->setAttribute(Qt::WA_StyledBackground);
    insertChild(*indicator_);
    StackPane::setAlignment(*indicator_, Qt::AlignTop | Qt::AlignRight);
    // The layout's margins push the content in from the top and right; the indicator's negative
    // margins on the next line cancel them, so it reaches the badge's own corner.
    layout()->setContentsMargins(0, OVERLAP, OVERLAP, 0);
    NodeExtension::of(*indicator_).margin().set(Insets{-OVERLAP, -OVERLAP, 0.0, 0.0});
    setContent(content);
    count_.addListener([this](int, int) { update(); });
    update();
}

void Badge::setContent(QWidget* content) {
    // Checked before anything is replaced, so a null leaves the old content in place.
    if (content == nullptr) {
        throw base::MissingValueError();
    }
    replaceBottom(*this, content_, content, *indicator_);
}

void Badge::update() {
    indicator_->setText(QString::number(count_.get()));
    // Hidden but still managed: a Qt layout skips hidden widgets, so the
    // indicator keeps its place through its retained size.
    QSizePolicy policy = indicator_->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    indicator_->setSizePolicy(policy);
    // Zero and negative counts hide the indicator, though its text is still set.
    indicator_->setVisible(count_.get() >= 1);
}

// A pill: Qt draws no radius above half the side, so the indicator carries
// its exact one.
void Badge::resizeEvent(QResizeEvent* event) {
    StackPane::resizeEvent(event);
    const QString radius = QStringLiteral("border-radius: %1px;").arg(indicator_->height() / 2);
    // Setting a style sheet makes Qt polish and lay out the widget again, so an unchanged radius
    // is left alone.
    if (indicator_->styleSheet() != radius) {
        indicator_->setStyleSheet(radius);
    }
}

QWidget& Avatar::imageView() const noexcept { return *imageView_; }

}  // namespace vesk::ui::component
