#pragma once

#include <QtWidgets/QStyledItemDelegate>

namespace vesk::ui::component {

// The delegate of the library's lists and trees: Qt's own rows, with the
// check boxes of checkable rows painted in the theme's colours (as the check
// box control paints its box), since a style sheet cannot draw a tick.
// Outside a themed scope Qt's indicator stays.
class ThemedItemDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace vesk::ui::component
