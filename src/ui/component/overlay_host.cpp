/*
 * Finds the host whose layer should receive an overlay by walking up the parents, and builds a
 * host around a single widget.
 */
#include "ui/component/overlay_host.hpp"

#include <string>

#include "base/failure.hpp"
#include "ui/component/child_picking.hpp"

namespace vesk::ui::component {

OverlayHost& OverlayHost::nearest(const QWidget* node) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    for (QWidget* ancestor = node->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        // OverlayHost is not a QWidget, so the cast crosses to it from the widget's other base.
        if (auto* host = dynamic_cast<OverlayHost*>(ancestor)) {
            return *host;
        }
    }
    throw base::StateError(std::string("Drawer requires an OverlayHost ancestor"));
}

std::unique_ptr<OverlayHost::Layer> OverlayHost::wrap(QWidget* node) { return std::make_unique<Layer>(node); }

OverlayHost::Layer::Layer(QWidget* content) : overlay_(new StackPane) {
    if (content != nullptr) {
        insertChild(*content);
    }
    pickOnChildrenOnly(*overlay_);
    insertChild(*overlay_);
}

}  // namespace vesk::ui::component
