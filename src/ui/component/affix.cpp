/*
 * Keeps a widget in view at the top of a scroll pane by shifting it down as its own place scrolls
 * past the edge. The affix holds the place in the layout, while the content floats as a sibling in
 * the affix's parent. Window, ancestor and scroll changes lead to two separate steps: place() lays
 * the content over the affix, and position() sets the vertical shift.
 */
#include "ui/component/affix.hpp"

#include <algorithm>

#include <QtCore/QEvent>
#include <QtWidgets/QScrollBar>

#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"

namespace vesk::ui::component {

Affix::Affix(QScrollArea* scrollPane, QWidget* content)
    : scrollPane_(required(scrollPane)), content_(required(content)) {
    content->setParent(this);
    content->installEventFilter(this);
    takeConstraints();
    const SceneTracker& scene = NodeExtension::of(*this).scene();
    windowWatch_ = ScopedSubscription(
        scene.window().addListener([this](QWidget*, QWidget* window) { windowChanged(window); }));
    movesWatch_ = ScopedSubscription(scene.addAncestorListener([this] { rehome(); }));
    rehome();
}

Affix::~Affix() {
    // Floating in the parent, the content is still the affix's own.
    if (content_ != nullptr && content_->parentWidget() != this) {
        delete content_.data();
    }
}

QSize Affix::sizeHint() const { return content_ != nullptr ? content_->sizeHint() : QSize(); }

QSize Affix::minimumSizeHint() const { return content_ != nullptr ? content_->minimumSizeHint() : QSize(); }

// The old scroll connection is dropped first, so repeated window changes never leave two of them.
void Affix::windowChanged(QWidget* window) {
    QObject::disconnect(scrollWatch_);
    if (!closed_ && window != nullptr && scrollPane_ != nullptr) {
        scrollWatch_ = connectGuarded(scrollPane_->verticalScrollBar(), &QScrollBar::valueChanged, this,
                                      [this] { position(); });
    }
    position();
}

void Affix::position() {
    if (closed_ || content_ == nullptr) {
        return;
    }
    Property<double>& translation = NodeExtension::of(*content_).translateY();
    const QWidget* window = NodeExtension::of(*this).scene().window().get();
    if (window == nullptr || scrollPane_ == nullptr || scrollPane_->window() != window) {
        translation.set(0.0);
        return;
    }
    const int viewportTop = scrollPane_->viewport()->mapToGlobal(QPoint(0, 0)).y();
    const int affixTop = mapToGlobal(QPoint(0, 0)).y();
    // A viewport top at 300 and an affix top at 250 give a shift of 50, which puts the content at
    // the edge; an affix at 400 gives 0, as content is never moved up.
    translation.set(std::max(0, viewportTop - affixTop));
}

void Affix::close() {
    if (closed_) {
        return;
    }
    // Set before the shift is cleared, so a later position() returns early and cannot bring it
    // back.
    closed_ = true;
    QObject::disconnect(scrollWatch_);
    if (content_ != nullptr) {
        NodeExtension::of(*content_).translateY().set(0.0);
    }
}

void Affix::rehome() {
    if (content_ == nullptr) {
        return;
    }
    // Without a parent, the affix holds the content itself.
    QWidget* home = parentWidget() != nullptr ? parentWidget() : this;
    if (content_->parentWidget() != home) {
        // Floating among the parent's children, it is none of its layout's.
        NodeExtension::of(*content_).managed().set(home == this);
        // Qt hides a widget when its parent changes, so visibility is set again afterwards.
        content_->setParent(home);
        content_->setVisible(home == this || isVisible());
    }
    place();
}

void Affix::place() {
    if (content_ == nullptr) {
        return;
    }
    // The affix's rectangle is taken in the coordinates of whichever widget holds the content.
    NodeExtension::place(*content_, content_->parentWidget() == this ? rect() : geometry());
    content_->raise();
}

void Affix::moveEvent(QMoveEvent* event) {
    Guarded::moveEvent(event);
    place();
}

void Affix::resizeEvent(QResizeEvent* event) {
    Guarded::resizeEvent(event);
    place();
    position();
}

void Affix::showEvent(QShowEvent* event) {
    Guarded::showEvent(event);
    // Floating content is not the affix's child, so it must be shown and hidden by hand.
    if (content_ != nullptr && content_->parentWidget() != this) {
        content_->show();
        place();
    }
}

void Affix::hideEvent(QHideEvent* event) {
    Guarded::hideEvent(event);
    if (content_ != nullptr && content_->parentWidget() != this) {
        content_->hide();
    }
}

// The affix takes on the content's size limits, so the layout reserves the room the content would
// need.
void Affix::takeConstraints() {
    setSizePolicy(content_->sizePolicy());
    setMinimumSize(content_->minimumSize());
    setMaximumSize(content_->maximumSize());
    updateGeometry();
}

bool Affix::event(QEvent* event) {
    // Content without a layout of its own tells the affix it changed, while
    // it lies in it.
    if (event->type() == QEvent::LayoutRequest && content_ != nullptr) {
        guarded(FailureSite::EVENT_HANDLER, [this] { takeConstraints(); });
    }
    return Guarded::event(event);
}

bool Affix::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::LayoutRequest) {
        guarded(FailureSite::EVENT_HANDLER, [this] { takeConstraints(); });
    }
    // The event is only observed, and still reaches the content.
    return false;
}

}  // namespace vesk::ui::component
