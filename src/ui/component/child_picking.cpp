/*
 * Watches a widget and its direct children through an event filter and works out the widget's
 * mouse area anew after each event that can change it. handle() picks out those events and
 * update() rebuilds the region from scratch. The filter object is a child of the widget and is
 * deleted with it, so callers get no handle.
 */
#include "ui/component/child_picking.hpp"

#include <QtCore/QEvent>
#include <QtGui/QRegion>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {
namespace {

// Keeps the widget's input mask the union of its visible children's bounds.
// Without a visible child there is nothing to pick on; an empty mask would
// mean no mask, so the widget is made transparent for the mouse instead.
class ChildPicking final : public QObject {
public:
    explicit ChildPicking(QWidget& widget) : QObject(&widget), widget_(widget) {
        widget_.installEventFilter(this);
        for (QWidget* child : widget_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->installEventFilter(this);
        }
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        guarded(FailureSite::EVENT_HANDLER, [&] { handle(watched, *event); });
        return false;
    }

private:
    void handle(QObject* watched, const QEvent& event) {
        switch (event.type()) {
            case QEvent::ChildAdded:
            case QEvent::ChildRemoved:
                // The filter also sits on the children, whose own children have no part in the
                // mask.
                if (watched == &widget_) {
                    QObject* child = static_cast<const QChildEvent&>(event).child();
                    if (event.type() == QEvent::ChildAdded && child->isWidgetType()) {
                        child->installEventFilter(this);
                    }
                    update();
                }
                break;
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Hide:
                // Child geometry is relative to the widget, so the widget's own move or resize
                // leaves the region as it is.
                if (watched != &widget_) {
                    update();
                }
                break;
            default:
                break;
        }
    }

    void update() {
        QRegion region;
        for (const QWidget* child : widget_.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            // isVisible() would be false for every child until the window is shown and leave the
            // region empty; isHidden() does not depend on the ancestors.
            if (!child->isHidden()) {
                region += child->geometry();
            }
        }
        widget_.setAttribute(Qt::WA_TransparentForMouseEvents, region.isEmpty());
        if (region.isEmpty()) {
            widget_.clearMask();
        } else {
            widget_.setMask(region);
        }
    }

    QWidget& widget_;
};

}  // namespace

void pickOnChildrenOnly(QWidget& widget) { new ChildPicking(widget); }

}  // namespace vesk::ui::component
