#include "ui/component/drop_down_arrow.hpp"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

QString dropDownSheet(const char* qtClass) {
    return QStringLiteral("%1::drop-down { border: none; width: %2px; } %1::down-arrow { image: none; }")
        .arg(QLatin1String(qtClass))
        .arg(DROP_DOWN_WIDTH);
}

void paintDropDownChevron(QWidget& widget) {
    QPainter painter(&widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette::ColorGroup group = widget.isEnabled() ? QPalette::Active : QPalette::Disabled;
    QPen pen(widget.palette().color(group, QPalette::Text), 1.5);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    const QPointF centre(widget.width() - DROP_DOWN_WIDTH / 2.0, widget.height() / 2.0);
    QPainterPath chevron(centre + QPointF(-4, -2));
    chevron.lineTo(centre + QPointF(0, 2));
    chevron.lineTo(centre + QPointF(4, -2));
    painter.drawPath(chevron);
}

void indentEditor(QLineEdit& editor) {
    NodeExtension::of(editor).styleClass().addAll({"text-input", "text-field"});
    editor.setTextMargins(6, 0, 0, 0);
}

DropDownBox::DropDownBox(bool editable) {
    NodeExtension::of(*this).styleClass().addAll({"combo-box-base", "combo-box"});
    if (editable) {
        setStyleSheet(dropDownSheet("QComboBox"));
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
