/*
 * Paints a check box's or radio's indicator directly onto a control, in colours looked up from the
 * styles in force there. All the colours are settled before a painter is opened, so a false return
 * leaves what Qt drew untouched. The box comes first and the mark is laid over it, placed by
 * fractions of the outline so that it scales with the box.
 */
#include "ui/component/themed_indicator.hpp"

#include <optional>
#include <string>
#include <string_view>

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/component/node_extension.hpp"
#include "ui/component/style_resolver.hpp"

namespace vesk::ui::component {
namespace {

// A missing name and a text that Qt cannot read as a colour both give none, so callers need only
// one test.
std::optional<QColor> colour(const std::string& styles, std::string_view name) {
    const auto value = lookedUpColour(name, styles);
    if (!value) {
        return std::nullopt;
    }
    const QColor parsed(QString::fromStdString(*value));
    return parsed.isValid() ? std::optional(parsed) : std::nullopt;
}

}  // namespace

bool paintThemedIndicator(QWidget& control, const QRect& box, bool round, bool selected, IndicatorMark mark) {
    if (!control.isEnabled() || !NodeExtension::isThemed(control)) {
        return false;
    }
    const std::string styles = NodeExtension::stylesInForce(control);
    const auto background =
        colour(styles, selected ? "-vesk-primary-filled-normal-background" : "-vesk-surface-raised");
    const auto border = colour(styles, selected ? "-vesk-primary-filled-normal-border" : "-vesk-divider");
    const auto ink = colour(styles, "-vesk-primary-filled-normal-foreground");
    // The mark's colour is required even for NONE, so a theme without it leaves empty boxes to Qt
    // as well.
    if (!background || !border || !ink) {
        return false;
    }
    QPainter painter(&control);
    painter.setRenderHint(QPainter::Antialiasing);
    // Centres the 1 wide pen inside the box: a 16 by 16 box at 0,0 gives an outline from 0.5 to
    // 15.5, whose stroke ends at the box's edge.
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

}  // namespace vesk::ui::component
