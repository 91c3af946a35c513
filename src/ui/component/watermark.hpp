#pragma once

#include <optional>
#include <vector>

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

// How far the tiles keep from the left and right, and the top and bottom
// edges.
inline constexpr QPointF WATERMARK_MARGIN{10, 40};

// The top left corners of the watermark's tiles over `area`, row by row. A
// tile is `tile` large (the bounds of the turned text or image); they lie
// WATERMARK_MARGIN in from the edges on all sides,
// evenly apart and as near `pitch` apart as whole tiles allow, so none is
// cut at an edge; an area too small for two holds one at the margins. An
// empty tile (an image still loading) has none.
[[nodiscard]] std::vector<QPointF> watermarkTiles(const QSizeF& area, const QSizeF& tile, const QSizeF& pitch);

// A repeating watermark over a piece of content: the text (or the image) in
// every tile, turned 25 degrees counter-clockwise, faint (0.18) in the theme's
// muted colour unless a colour is set. The painted layer lies above the
// content and lets every mouse event through; it is painted anew at every
// size.
class Watermark final : public StackPane {
public:
    static constexpr double ANGLE = -25.0;
    static constexpr double FAINT = 0.18;
    static constexpr int FONT_SIZE = 18;
    // From tile to tile: text tiles 220 x 120, image tiles the image's size
    // and IMAGE_GAP.
    static constexpr QSizeF TEXT_PITCH{220, 120};
    static constexpr double IMAGE_GAP = 80;

    Watermark(QWidget* content, const QString& text);
    Watermark(QWidget* content, const QImage& image);

    // The content at the bottom; the one replaced leaves (parent cleared).
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const noexcept { return content_; }

    [[nodiscard]] Property<QString>& textProperty() noexcept { return text_; }
    // An explicit colour, drawn with its own opacity; none: the muted colour.
    [[nodiscard]] Property<std::optional<QColor>>& colorProperty() noexcept { return color_; }
    // Tiled instead of the text while set and not null (a null image: one
    // that has not loaded or failed, draws nothing).
    [[nodiscard]] Property<QImage>& imageProperty() noexcept { return image_; }
    [[nodiscard]] const QImage& getImage() const noexcept { return image_.get(); }
    void setImage(const QImage& image) { image_.set(image); }

    [[nodiscard]] QWidget& layer() const noexcept;

private:
    class Layer;

    Watermark(QWidget* content, const QString& text, const QImage& image);

    Property<QString> text_{this, "text"};
    Property<std::optional<QColor>> color_{this, "color"};
    Property<QImage> image_{this, "image"};
    QPointer<QWidget> content_;
    Layer* layer_;
};

}  // namespace vesk::ui::component
