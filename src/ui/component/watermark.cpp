#include "ui/component/watermark.hpp"

#include <cmath>

#include <QtCore/QEvent>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTransform>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// The starts of the tiles along one side: from `margin` to the last start
// that leaves the tile whole `margin` before the far edge, evenly apart and
// as near `pitch` apart as that allows; one at `margin` when no two fit.
std::vector<double> spread(double length, double margin, double tile, double pitch) {
    const double room = length - 2 * margin - tile;
    const long gaps = room > 0 ? std::lround(room / pitch) : 0;
    std::vector<double> starts{margin};
    for (long gap = 1; gap <= gaps; ++gap) {
        starts.push_back(margin + room * static_cast<double>(gap) / static_cast<double>(gaps));
    }
    return starts;
}

}  // namespace

std::vector<QPointF> watermarkTiles(const QSizeF& area, const QSizeF& tile, const QSizeF& pitch) {
    if (tile.width() <= 0 || tile.height() <= 0) {
        return {};
    }
    std::vector<QPointF> tiles;
    const std::vector<double> columns = spread(area.width(), WATERMARK_MARGIN.x(), tile.width(), pitch.width());
    for (const double y : spread(area.height(), WATERMARK_MARGIN.y(), tile.height(), pitch.height())) {
        for (const double x : columns) {
            tiles.emplace_back(x, y);
        }
    }
    return tiles;
}

// The painted layer: the whole watermark's area, click-through. A tile is
// the bounds of the turned text (or image), so each is drawn whole inside
// the layer. The tiles are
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
        const QTransform turn = QTransform().rotate(ANGLE);
        const QImage& image = owner_.image_.get();
        if (!image.isNull()) {
            painter.setOpacity(FAINT);
            const QRectF turned = turn.mapRect(QRectF(QPointF(0, 0), QSizeF(image.size())));
            const QSizeF pitch = QSizeF(image.size()) + QSizeF(IMAGE_GAP, IMAGE_GAP);
            for (const QPointF& tile : watermarkTiles(QSizeF(size()), turned.size(), pitch)) {
                painter.save();
                painter.translate(tile - turned.topLeft());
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
        const QRectF turned = turn.mapRect(
            QRectF(0, -metrics.ascent(), metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()));
        for (const QPointF& tile : watermarkTiles(QSizeF(size()), turned.size(), TEXT_PITCH)) {
            painter.save();
            painter.translate(tile - turned.topLeft());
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
