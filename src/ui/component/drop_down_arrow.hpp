#pragma once

#include <QtCore/QPointF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// Under a style sheet with a border, Qt leaves the drop-down arrow of an
// editable combo box and of a date field without a look of its own. These
// widgets hide it (`dropDownSheet`) and draw a chevron in their text colour
// at their right end instead (`paintDropDownChevron`).
inline constexpr int DROP_DOWN_WIDTH = 24;

// The widget style sheet that empties the drop-down part of `qtClass`
// ("QComboBox", "QDateEdit").
[[nodiscard]] QString dropDownSheet(const char* qtClass);
void paintDropDownChevron(QWidget& widget);
// The chevron alone: 8 pixels wide, pointing `pointing` (nothing for
// Qt::NoArrow), centred on `centre`, in `colour`.
void paintChevron(QPainter& painter, QPointF centre, const QColor& colour, Qt::ArrowType pointing);
// Gives the editor of a field that places it itself ("text-field") the
// indent the sheet's padding would.
void indentEditor(QLineEdit& editor);

// A combo box ("combo-box-base", "combo-box") with the drawn chevron. An
// editable one shows the pseudo-class "editable", its editor is a
// "text-field", and typed text is neither inserted nor completed.
class DropDownBox : public Guarded<QComboBox> {
public:
    explicit DropDownBox(bool editable);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The trigger of a control whose options open in a pop-over (the multiple
// select, the tree select): a "button" that reads like a drop-down box, its
// text at the left and the drawn chevron at its right end.
class DropDownButton final : public Guarded<QPushButton> {
public:
    explicit DropDownButton(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace vesk::ui::component
