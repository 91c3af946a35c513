/*
 * Paints a soft shadow as stacked translucent outlines and keeps a separate window showing it
 * around a pop-up. An event filter on the pop-up drives that window: show, move and resize realign
 * it through follow(), and hide takes it away. Painting and geometry share the margins in
 * Popover::SHADOW, so the outermost outline ends at the window's edge.
 */
#include "ui/component/popup_shadow.hpp"

#include <cmath>

#include <QtCore/QEvent>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/popover.hpp"

namespace vesk::ui::component {

void paintPopupShadow(QPainter& painter, const QRectF& panel, double radius) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF cast = panel.translated(0, Popover::SHADOW_OFFSET);
    // Overlapping layers multiply what they let through, so each takes the twelfth root: 1 -
    // 0.88^(1/12) is about 0.0106. Next to the panel all 12 layers overlap and add up to 0.12; at
    // the outer rim only one is left.
    const double layer = 1.0 - std::pow(1.0 - Popover::SHADOW_OPACITY, 1.0 / Popover::SHADOW_BLUR);
    const QColor ring = QColor::fromRgbF(0, 0, 0, static_cast<float>(layer));
    for (int grown = Popover::SHADOW_BLUR; grown >= 1; --grown) {
        QPainterPath outline;
        // The radius grows with the outline, so the corners stay concentric: a radius of 6 becomes
        // 18 on the ring grown by 12.
        outline.addRoundedRect(cast.adjusted(-grown, -grown, grown, grown), radius + grown, radius + grown);
        painter.fillPath(outline, ring);
    }
    painter.restore();
}

// Clear but for the shadow in its margin; never active, never hit.
class PopupShadow::Window final : public QWidget {
public:
    explicit Window(double radius) : radius_(radius) {
        setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                       Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintPopupShadow(painter, QRectF(rect().marginsRemoved(Popover::SHADOW)), radius_);
    }

private:
    const double radius_;
};

// The pop-up is the QObject parent and so owns this object. A pop-up that is already visible sends
// no further Show event, so its shadow is placed and shown here.
PopupShadow::PopupShadow(QWidget& popup, double radius)
    : QObject(&popup), popup_(popup), window_(std::make_unique<Window>(radius)) {
    popup.installEventFilter(this);
    if (popup.isVisible()) {
        follow();
        window_->show();
    }
}

PopupShadow::~PopupShadow() = default;

PopupShadow& PopupShadow::under(QWidget& popup, double radius) {
    if (PopupShadow* existing = find(popup)) {
        return *existing;
    }
    return *new PopupShadow(popup, radius);
}

PopupShadow* PopupShadow::find(const QWidget& popup) {
    for (QObject* child : popup.children()) {
        if (auto* shadow = dynamic_cast<PopupShadow*>(child)) {
            return shadow;
        }
    }
    return nullptr;
}

QWidget& PopupShadow::window() const noexcept { return *window_; }

// A pop-up at (100, 100) sized 200 x 50 gives a shadow window at (88, 92) sized 224 x 74, with the
// hole for the panel cut at (12, 8) in the window's own coordinates.
void PopupShadow::follow() {
    const QRect panel = popup_.geometry();
    const QRect bounds = panel.marginsAdded(Popover::SHADOW);
    window_->setGeometry(bounds);
    // Only the margin belongs to the shadow's window, so whatever the window
    // system stacks on top, the pop-up itself is never covered.
    window_->setMask(QRegion(QRect(QPoint(0, 0), bounds.size())) - QRegion(panel.translated(-bounds.topLeft())));
}

bool PopupShadow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &popup_) {
        guarded(FailureSite::EVENT_HANDLER, [&] {
            switch (event->type()) {
                case QEvent::Show:
                    // Before the pop-up's own window appears, so a window
                    // system that stacks the newest on top puts it above.
                    follow();
                    window_->show();
                    break;
                case QEvent::Move:
                case QEvent::Resize:
                    follow();
                    break;
                case QEvent::Hide:
                    window_->hide();
                    break;
                default:
                    break;
            }
        });
    }
    // The base filter returns false, so the pop-up still handles each event itself.
    return QObject::eventFilter(watched, event);
}

}  // namespace vesk::ui::component
