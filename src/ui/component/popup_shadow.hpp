#pragma once

#include <memory>

#include <QtCore/QObject>
#include <QtCore/QRectF>
#include <QtGui/QPainter>
#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// The corners of the pop-ups Qt shows itself (lists, menus, the calendar).
inline constexpr double POPUP_RADIUS = 6;

// Paints the pop-up shadow (Popover::SHADOW_BLUR pixels of black fading from
// Popover::SHADOW_OPACITY, Popover::SHADOW_OFFSET low) around `panel`, whose
// corners are rounded by `radius`: the panel's outline grown ring by ring,
// each ring a little more transparent, so together they fade to nothing.
void paintPopupShadow(QPainter& painter, const QRectF& panel, double radius);

// The pop-over's shadow under a pop-up window that Qt places and sizes itself
// (a combo box's list, a menu, a date field's calendar). The pop-up keeps its
// own geometry; the shadow is a clear, click-through window of its own,
// larger by Popover::SHADOW, masked to the margin around the pop-up, that
// shows, moves, resizes and hides with it. A child object of the pop-up, so
// it ends with it. UI thread only.
class PopupShadow final : public QObject {
public:
    // Lays the shadow under `popup` for good; a pop-up that has one keeps it
    // (and its radius). `radius` is the pop-up's corner radius.
    static PopupShadow& under(QWidget& popup, double radius);
    // The shadow under `popup`, null when it has none.
    [[nodiscard]] static PopupShadow* find(const QWidget& popup);

    ~PopupShadow() override;

    // The shadow's window: visible exactly while the pop-up is.
    [[nodiscard]] QWidget& window() const noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Window;

    PopupShadow(QWidget& popup, double radius);
    void follow();

    QWidget& popup_;
    std::unique_ptr<Window> window_;
};

}  // namespace vesk::ui::component
