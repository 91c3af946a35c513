/*
 * Draws indicators and sliders in the theme's colours and reads those colours for a widget. Each
 * painting function looks up every colour it needs before it draws, and returns false with nothing
 * drawn when one is missing, so the caller can keep or choose Qt's drawing. Colour texts pass from
 * the style lookup through cssColour, which turns the design's alpha order into Qt's. Painters
 * handed in by a caller are saved and restored around the drawing.
 */
#include "ui/component/themed_painting.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/component/node_extension.hpp"
#include "ui/component/style_resolver.hpp"

namespace vesk::ui::component {
QColor cssColour(const QString& text) {
    const QString trimmed = text.trimmed();
    // Only nine characters starting with "#" are split by hand; other texts go to Qt as they
    // stand.
    if (trimmed.size() != 9 || !trimmed.startsWith(u'#')) {
        return QColor::fromString(trimmed);
    }
    bool alphaRead = false;
    // For "#ff000080" the last two digits give alpha 128 and the first seven characters give red.
    const int alpha = trimmed.right(2).toInt(&alphaRead, 16);
    QColor colour = QColor::fromString(trimmed.left(7));
    // Unreadable alpha digits make the whole colour invalid instead of falling back to an opaque
    // one.
    if (!alphaRead) {
        return {};
    }
    colour.setAlpha(alpha);
    return colour;
}

std::optional<QColor> themedColour(const QWidget& widget, std::string_view name) {
    if (!NodeExtension::isThemed(widget)) {
        return std::nullopt;
    }
    const auto value = lookedUpColour(name, NodeExtension::stylesInForce(widget));
    if (!value) {
        return std::nullopt;
    }
    const QColor parsed = cssColour(QString::fromStdString(*value));
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

bool paintThemedIndicator(QWidget& control, const QRect& box, bool round, bool selected, IndicatorMark mark) {
    if (!control.isEnabled()) {
        return false;
    }
    // Qt allows a painter on a widget only while that widget handles its paint event, so this
    // overload must be called from there.
    QPainter painter(&control);
    return paintThemedIndicator(control, painter, box, round, selected, mark);
}

// Unlike the overload above, this one does not test whether the control is enabled; a caller such
// as the item delegate checks the row's own state first.
bool paintThemedIndicator(const QWidget& control, QPainter& painter, const QRect& box, bool round, bool selected,
                          IndicatorMark mark) {
    const auto background =
        themedColour(control, selected ? "-vesk-primary-filled-normal-background" : "-vesk-surface-raised");
    // An empty box is outlined in the controls' outline colour: the divider
    // colour is too faint to show a box on a dark surface.
    auto border = themedColour(control, selected ? "-vesk-primary-filled-normal-border" : "-vesk-outline");
    // Only an empty box has this second choice; a selected one without its border colour is
    // refused below.
    if (!border && !selected) {
        border = themedColour(control, "-vesk-divider");
    }
    const auto ink = themedColour(control, "-vesk-primary-filled-normal-foreground");
    if (!background || !border || !ink) {
        return false;
    }
    // The painter is the caller's, which may go on drawing with it, so pen, brush and render hints
    // are put back at the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF outline = QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(*border, 1));
    painter.setBrush(*background);
    if (round) {
        painter.drawEllipse(outline);
    } else {
        painter.drawRoundedRect(outline, 4, 4);
    }
    const double w = outline.width();
    const double h = outline.height();
    const QPointF at = outline.topLeft();
    painter.setPen(QPen(*ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath fills a path as if it were closed, so a brush left set would also fill the triangle
    // spanned by the tick.
    painter.setBrush(Qt::NoBrush);
    switch (mark) {
        case IndicatorMark::NONE:
            break;
        case IndicatorMark::CHECK: {
            QPainterPath tick(at + QPointF(0.25 * w, 0.52 * h));
            tick.lineTo(at + QPointF(0.43 * w, 0.70 * h));
            tick.lineTo(at + QPointF(0.76 * w, 0.32 * h));
            painter.drawPath(tick);
            break;
        }
        case IndicatorMark::DASH:
            painter.drawLine(at + QPointF(0.28 * w, 0.5 * h), at + QPointF(0.72 * w, 0.5 * h));
            break;
        case IndicatorMark::DOT:
            painter.setPen(Qt::NoPen);
            painter.setBrush(*ink);
            painter.drawEllipse(outline.center(), 0.22 * w, 0.22 * h);
            break;
    }
    painter.restore();
    return true;
}

bool paintThemedSlider(QWidget& slider, QPainter& painter, const QRect& groove, const QRect& handle) {
    if (!slider.isEnabled()) {
        return false;
    }
    const auto track = themedColour(slider, "-vesk-divider");
    const auto thumb = themedColour(slider, "-vesk-primary-filled-normal-background");
    // The thumb's colour is checked here too, although the thumb looks it up again, so that a
    // track is not painted and then left without its thumb.
    if (!track || !thumb) {
        return false;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*track);
    // QRect::right() is the last pixel inside, one short of the edge: a groove at x 10 and 100
    // wide has right() 109, so the band runs from 10 to 110.
    painter.drawRoundedRect(sliderTrack(handle, groove.left(), groove.right() + 1), 2.0, 2.0);
    painter.restore();
    return paintThemedSliderThumb(slider, painter, handle);
}

bool paintThemedSliderThumb(QWidget& slider, QPainter& painter, const QRect& handle) {
    const auto thumb = themedColour(slider, "-vesk-primary-filled-normal-background");
    if (!slider.isEnabled() || !thumb) {
        return false;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The smaller side keeps the thumb a circle inside the handle: 20 by 16 gives a diameter of
    // 16.
    const double diameter = std::min(handle.width(), handle.height());
    painter.setBrush(*thumb);
    painter.drawEllipse(QRectF(handle).center(), diameter / 2.0, diameter / 2.0);
    painter.restore();
    return true;
}

QRectF sliderTrack(const QRect& handle, double from, double to) {
    // A handle at y 0 and 16 high has its middle at 8, so the band covers 6 to 10.
    return {from, QRectF(handle).center().y() - 2.0, to - from, 4.0};
}

}  // namespace vesk::ui::component
