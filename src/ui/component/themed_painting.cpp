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
    if (trimmed.size() != 9 || !trimmed.startsWith(u'#')) {
        return QColor::fromString(trimmed);
    }
    bool alphaRead = false;
    const int alpha = trimmed.right(2).toInt(&alphaRead, 16);
    QColor colour = QColor::fromString(trimmed.left(7));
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
    const auto background =
        themedColour(control, selected ? "-vesk-primary-filled-normal-background" : "-vesk-surface-raised");
    const auto border = themedColour(control, selected ? "-vesk-primary-filled-normal-border" : "-vesk-divider");
    const auto ink = themedColour(control, "-vesk-primary-filled-normal-foreground");
    if (!background || !border || !ink) {
        return false;
    }
    QPainter painter(&control);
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
    return true;
}

bool paintThemedSlider(QWidget& slider, QPainter& painter, const QRect& groove, const QRect& handle) {
    if (!slider.isEnabled()) {
        return false;
    }
    const auto track = themedColour(slider, "-vesk-divider");
    const auto thumb = themedColour(slider, "-vesk-primary-filled-normal-background");
    if (!track || !thumb) {
        return false;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double middle = QRectF(handle).center().y();
    painter.setBrush(*track);
    painter.drawRoundedRect(QRectF(groove.left(), middle - 2.0, groove.width(), 4.0), 2.0, 2.0);
    const double diameter = std::min(handle.width(), handle.height());
    painter.setBrush(*thumb);
    painter.drawEllipse(QRectF(handle).center(), diameter / 2.0, diameter / 2.0);
    painter.restore();
    return true;
}

}  // namespace vesk::ui::component
