#include "ui/component/watermark.hpp"

#include <cmath>
#include <numbers>

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

constexpr double DEGREE = std::numbers::pi / 180.0;
// How far a tile's far end rises per pixel of its length.
const double RISE = std::sin(-Watermark::ANGLE * DEGREE);

}  // namespace

std::vector<QPointF> watermarkTiles(double width, double height, std::optional<QSizeF> imageSize) {
    double stepX = 220;
    double stepY = 120;
    double beyondX = 100;
    double beyondY = 100;
    if (imageSize) {
        if (imageSize->width() <= 0 || imageSize->height() <= 0) {
            return {};
        }
        stepX = imageSize->width() + 80;
        stepY = imageSize->height() + 80;
        beyondX = imageSize->width();
        beyondY = imageSize->height();
    }
    std::vector<QPointF> tiles;
    for (double y = 40; y < height + beyondY; y += stepY) {
        for (double x = 10; x < width + beyondX; x += stepX) {
            tiles.emplace_back(x, y);
        }
    }
    return tiles;
}

// The painted layer: the whole watermark's area, click-through. Each tile is
// drawn so that its turned text (or image) starts at the tile's top, not
// above it, so the first row is not cut off at the top edge. The tiles are
// drawn once into a picture of the layer's size, again only when the size,
// the text, the colour, the image or the style changes, so the many repaints
// of the content beneath (a spinner, a caret) only copy it.
class Watermark::Layer final : public Guarded<QWidget> {
public:
    explicit Layer(Watermark& owner) : Guarded<QWidget>(&owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        NodeExtension::of(*this).styleClass().add("vesk-watermark");
    }

    void redraw() {
        picture_ = QImage();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const qreal ratio = devicePixelRatioF();
        const QSize pixels = (QSizeF(size()) * ratio).toSize();
        if (picture_.size() != pixels) {
            picture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            picture_.setDevicePixelRatio(ratio);
            picture_.fill(Qt::transparent);
            QPainter tiles(&picture_);
            paintTiles(tiles);
        }
        QPainter(this).drawImage(QPointF(0, 0), picture_);
    }

    void changeEvent(QEvent* event) override {
        Guarded<QWidget>::changeEvent(event);
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
            event->type() == QEvent::FontChange) {
            redraw();
        }
    }

private:
    void paintTiles(QPainter& painter) const {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QImage& image = owner_.image_.get();
        if (!image.isNull()) {
            painter.setOpacity(FAINT);
            const QPointF drop(0, image.width() * RISE);
            for (const QPointF& tile : watermarkTiles(width(), height(), QSizeF(image.size()))) {
                painter.save();
                painter.translate(tile + drop);
                painter.rotate(ANGLE);
                painter.drawImage(QPointF(0, 0), image);
                painter.restore();
            }
            return;
        }
        const std::optional<QColor>& color = owner_.color_.get();
        painter.setOpacity(color ? 1.0 : FAINT);
        painter.setPen(color ? *color : palette().color(QPalette::WindowText));
        QFont font = this->font();
        font.setPixelSize(FONT_SIZE);
        font.setBold(false);
        font.setItalic(false);
        painter.setFont(font);
        const QString& text = owner_.text_.get();
        const QFontMetricsF metrics(font);
        const QPointF drop(0, metrics.horizontalAdvance(text) * RISE + metrics.ascent() * std::cos(ANGLE * DEGREE));
        for (const QPointF& tile : watermarkTiles(width(), height())) {
            painter.save();
            painter.translate(tile + drop);
            painter.rotate(ANGLE);
            painter.drawText(QPointF(0, 0), text);
            painter.restore();
        }
    }

    Watermark& owner_;
    QImage picture_;
};

Watermark::Watermark(QWidget* content, const QString& text) : Watermark(content, text, QImage()) {}

Watermark::Watermark(QWidget* content, const QImage& image) : Watermark(content, QString(), image) {}

Watermark::Watermark(QWidget* content, const QString& text, const QImage& image) : layer_(new Layer(*this)) {
    text_.set(text);
    image_.set(image);
    insertChild(*layer_);
    setContent(content);
    for (const Observable* changed : std::initializer_list<const Observable*>{&text_, &color_, &image_}) {
        changed->addInvalidationListener([this] { layer_->redraw(); });
    }
}

void Watermark::setContent(QWidget* content) { replaceBottom(*this, content_, content, *layer_); }

QWidget& Watermark::layer() const noexcept { return *layer_; }

}  // namespace vesk::ui::component
