/*
 * Paints a chevron at the right end of drop-down fields in place of Qt's arrow. Both paint events
 * let Qt draw the control first and then put the chevron on top. DROP_DOWN_WIDTH ties the parts
 * together: the style sheets reserve that width and the chevron is centred in it, so both change
 * with the one constant.
 */
#include "ui/component/drop_down_arrow.hpp"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTransform>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

QString dropDownSheet(const char* qtClass) {
    return QStringLiteral("%1::drop-down { border: none; width: %2px; } %1::down-arrow { image: none; }")
        .arg(QLatin1String(qtClass))
        .arg(DROP_DOWN_WIDTH);
}

void paintChevron(QPainter& painter, QPointF centre, const QColor& colour, Qt::ArrowType pointing) {
    // The downward chevron's corners, turned a quarter for the sideways ones.
    QTransform turn;
    switch (pointing) {
        case Qt::NoArrow:
            return;
        case Qt::DownArrow:
            break;
        case Qt::UpArrow:
            turn.scale(1, -1);
            break;
        case Qt::LeftArrow:
            // The tip (0, 2) turns to (-2, 0) and the ends to (2, -4) and (2, 4), so the chevron
            // points left.
            turn.rotate(90);
            break;
        case Qt::RightArrow:
            turn.rotate(-90);
            break;
    }
    // The render hint and the pen stay set on the caller's painter afterwards; only Qt::NoArrow
    // leaves it untouched.
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(colour, 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    QPainterPath chevron(centre + turn.map(QPointF(-4, -2)));
    chevron.lineTo(centre + turn.map(QPointF(0, 2)));
    chevron.lineTo(centre + turn.map(QPointF(4, -2)));
    painter.drawPath(chevron);
}

void paintDropDownChevron(QWidget& widget) {
    QPainter painter(&widget);
    // Only Active and Disabled are told apart, so the chevron keeps its colour when the window
    // becomes inactive.
    const QPalette::ColorGroup group = widget.isEnabled() ? QPalette::Active : QPalette::Disabled;
    // In a widget 200 wide the centre lies at x 188, the middle of the last 24 pixels.
    paintChevron(painter, QPointF(widget.width() - DROP_DOWN_WIDTH / 2.0, widget.height() / 2.0),
                 widget.palette().color(group, QPalette::Text), Qt::DownArrow);
}

void indentEditor(QLineEdit& editor) {
    NodeExtension::of(editor).styleClass().addAll({"text-input", "text-field"});
    editor.setTextMargins(6, 0, 0, 0);
}

DropDownBox::DropDownBox(bool editable) {
    NodeExtension::of(*this).styleClass().addAll({"combo-box-base", "combo-box"});
    if (editable) {
        setStyleSheet(dropDownSheet("QComboBox"));
        // Has to come before the calls below: it creates the line edit, without which lineEdit()
        // is null and setCompleter() has no effect.
        setEditable(true);
        // Typed text is the field's own: never added as an item, never
        // completed inline.
        setInsertPolicy(QComboBox::NoInsert);
        setCompleter(nullptr);
        NodeExtension::of(*this).pseudoClassStateChanged("editable", true);
        indentEditor(*lineEdit());
    } else {
        setStyleSheet(dropDownSheet("QComboBox") + QStringLiteral(" QComboBox { padding-left: 10px; }"));
    }
}

void DropDownBox::paintEvent(QPaintEvent* event) {
    QComboBox::paintEvent(event);
    paintDropDownChevron(*this);
}

DropDownButton::DropDownButton(const QString& text) : Guarded<QPushButton>(text) {
    NodeExtension::of(*this).styleClass().add("button");
    setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 10px; padding-right: %1px; }")
                      .arg(DROP_DOWN_WIDTH));
}

void DropDownButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    paintDropDownChevron(*this);
}

}  // namespace vesk::ui::component
