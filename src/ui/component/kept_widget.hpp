#pragma once

#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtWidgets/QWidget>

// A widget a component keeps for later without being its parent: an
// overlay's content between two pop-ups, or while the overlay is out of every
// window. Whoever ends widgets that lose their last parent (the binding's
// nodes, once Vesk holds none) spares a kept one, and looks again when its
// keeper lets go of it. One keeper a widget; UI thread only.
namespace vesk::ui::component {

// `keeper` keeps `widget` until it releases it or ends.
void keepWidget(QWidget& widget, QObject& keeper);

// Hands `widget` (none: nothing) back, when `keeper` keeps it: the widget is
// then sent `widgetReleasedEvent()`, later, so whoever ends unowned widgets
// looks at it again once the keeper is done with it.
void releaseWidget(QWidget* widget, const QObject& keeper);

// Whether a keeper that still exists keeps `widget`.
[[nodiscard]] bool isWidgetKept(const QWidget& widget);

// The event type `releaseWidget` posts to the widget it hands back.
[[nodiscard]] QEvent::Type widgetReleasedEvent();

}  // namespace vesk::ui::component
