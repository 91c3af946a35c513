#pragma once

#include <QtCore/QPointer>
#include <QtCore/Qt>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// A widget whose children lie on top of each other, the first at the bottom,
// each as large as the pane less its padding (the layout's contents margins,
// none by default) and the child's margin (NodeExtension), within its
// maximum size, and placed there by its alignment, centred by default. Its
// size hints are the largest of its children's with their margins. Children
// that are not managed (NodeExtension) are left where they are.
class StackPane : public Guarded<QWidget> {
public:
    explicit StackPane(QWidget* parent = nullptr);

    // Adds `child` on top (index -1) or at `index` from the bottom.
    void insertChild(QWidget& child, int index = -1);
    // Takes `child` out of the pane and its children, without ending it.
    void removeChild(QWidget& child);

    // Where `child` lies in any stack pane; centred when never set.
    static void setAlignment(QWidget& child, Qt::Alignment alignment);
    [[nodiscard]] static Qt::Alignment alignmentOf(const QWidget& child) noexcept;

private:
    class Layout;
    Layout* layout_;
};

// Puts `content` at the bottom of `pane` in the place of the node `slot`
// holds, which leaves the pane (parent cleared); `slot` then holds `content`
// (null empties it) and `top` is raised above it.
void replaceBottom(StackPane& pane, QPointer<QWidget>& slot, QWidget* content, QWidget& top);

}  // namespace vesk::ui::component
