/*
 * Lets Qt paint the complete row, then covers its check indicator with the themed one. When the
 * themed painting declines, Qt's indicator simply remains visible.
 */
#include "ui/component/themed_item_delegate.hpp"

#include <algorithm>

#include <QtWidgets/QStyle>

#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {
namespace {

IndicatorMark markOf(Qt::CheckState state) {
    switch (state) {
        case Qt::Unchecked:
            return IndicatorMark::NONE;
        case Qt::PartiallyChecked:
            return IndicatorMark::DASH;
        case Qt::Checked:
            return IndicatorMark::CHECK;
    }
    return IndicatorMark::NONE;
}

}  // namespace

void ThemedItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    // The index's check state and features are filled into a copy, because the option passed in is
    // const and the tests below depend on them.
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QWidget* view = item.widget;
    if (view == nullptr || !item.features.testFlag(QStyleOptionViewItem::HasCheckIndicator) ||
        !item.state.testFlag(QStyle::State_Enabled)) {
        return;
    }
    const QStyle* style = view->style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &item, view);
    // A square over the whole of Qt's box, so none of it shows beside ours.
    const int side = std::min(box.width(), box.height());
    QRect square(0, 0, side, side);
    square.moveCenter(box.center());
    // Anything but unchecked counts as selected, so a partially checked row gets the filled box
    // with a dash in it.
    paintThemedIndicator(*view, *painter, square, false, item.checkState != Qt::Unchecked, markOf(item.checkState));
}

}  // namespace vesk::ui::component
