#pragma once

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QSize>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Keeps a piece of content pinned to the top of a scroll area's viewport:
// while the affix is scrolled above the viewport's top, its content is
// translated down by as much, so it stays in view; otherwise it sits in its
// place. Scrolling is followed while the affix and the scroll area share a
// window.
//
// Qt clips a child to its parent, so content translated out of the affix
// would vanish: the content floats in the affix's parent instead, over the
// affix's bounds plus the translation, raised above its siblings, while the
// affix keeps its place in the layout with the content's size hints and
// limits. The
// affix never moves or resizes itself, so the translation does not feed back.
class Affix final : public Guarded<QWidget>, public Closeable {
public:
    // A null scroll area or content is a null error.
    Affix(QScrollArea* scrollPane, QWidget* content);
    ~Affix() override;

    [[nodiscard]] QWidget* content() const noexcept { return content_; }
    [[nodiscard]] QScrollArea* scrollPane() const noexcept { return scrollPane_; }

    // Translates the content by the distance the affix has left the
    // viewport's top; 0 when the affix is in no window or in another than the
    // scroll area. Nothing once closed.
    void position();
    // Stops following and puts the content back in its place for good.
    void close() override;

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The content's size policy, limits and hints are the affix's.
    void takeConstraints();
    void rehome();
    void place();
    void windowChanged(QWidget* window);

    QPointer<QScrollArea> scrollPane_;
    QPointer<QWidget> content_;
    QMetaObject::Connection scrollWatch_;
    ScopedSubscription windowWatch_;
    ScopedSubscription movesWatch_;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
