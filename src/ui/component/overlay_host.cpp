#include "ui/component/overlay_host.hpp"

#include <string>

#include "base/failure.hpp"

namespace vesk::ui::component {

OverlayHost& OverlayHost::nearest(const QWidget* node) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    for (QWidget* ancestor = node->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (auto* host = dynamic_cast<OverlayHost*>(ancestor)) {
            return *host;
        }
    }
    throw base::StateError(std::string("Drawer requires an OverlayHost ancestor"));
}

}  // namespace vesk::ui::component
