/*
 * Records which object keeps a widget as a guarded pointer among the widget's extension
 * properties, so a keeper that is destroyed stops counting without any cleanup.
 */
#include "ui/component/kept_widget.hpp"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>

#include "ui/component/node_extension.hpp"
#include "ui/component/property_map.hpp"

namespace vesk::ui::component {
namespace {

const PropertyKey<QPointer<QObject>>& keeperKey() {
    static const PropertyKey<QPointer<QObject>> key("kept-by");
    return key;
}

// The keeper stored on `widget`, or null; a keeper that ended stays as a null guard.
const QPointer<QObject>* keeperOf(const QWidget* widget) {
    const NodeExtension* const extension = widget == nullptr ? nullptr : NodeExtension::find(*widget);
    return extension == nullptr ? nullptr : extension->properties().get(keeperKey());
}

}  // namespace

void keepWidget(QWidget& widget, QObject& keeper) {
    NodeExtension::of(widget).properties().put(keeperKey(), QPointer<QObject>(&keeper));
}

void releaseWidget(QWidget* widget, const QObject& keeper) {
    const QPointer<QObject>* const kept = keeperOf(widget);
    // A guard that went null or names another keeper ends it here, so a late release cannot undo
    // someone else's hold.
    if (kept == nullptr || kept->data() != &keeper) {
        return;
    }
    NodeExtension::of(*widget).properties().remove(keeperKey());
    // Posted after the property is gone, so whoever handles the event finds the widget no longer
    // kept by this keeper. Qt owns the event from here.
    QCoreApplication::postEvent(widget, new QEvent(widgetReleasedEvent()));
}

bool isWidgetKept(const QWidget& widget) {
    const QPointer<QObject>* const kept = keeperOf(&widget);
    return kept != nullptr && !kept->isNull();
}

QEvent::Type widgetReleasedEvent() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace vesk::ui::component
