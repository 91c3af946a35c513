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

// The origins of the watermark's tiles over a width x height area, row by
// row: text tiles every 220 x 120 pixels from (10, 40); image tiles every
// image size plus 80 from the same corner. Rows and columns run past the
// right and bottom edges (by 100 pixels, or one image size) so that the
// tilted tiles cover the corners too. An image without size has no tiles.
[[nodiscard]] std::vector<QPointF> watermarkTiles(double width, double height,
                                                  std::optional<QSizeF> imageSize = std::nullopt);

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
