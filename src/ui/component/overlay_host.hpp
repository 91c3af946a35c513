#pragma once

#include <QtWidgets/QWidget>

namespace vesk::ui::component {

class StackPane;

// Marks the widgets in which overlays (a drawer's scrim and panel) may be
// shown; the window root is one.
class OverlayHost {
public:
    OverlayHost() = default;
    OverlayHost(const OverlayHost&) = delete;
    OverlayHost& operator=(const OverlayHost&) = delete;
    virtual ~OverlayHost() = default;

    // The layer that receives the overlays, above the host's content.
    [[nodiscard]] virtual StackPane& getOverlay() const noexcept = 0;

    // The first overlay host among the ancestors of `node`, starting at its
    // parent. A null node is a null error; none fails with the state error
    // "Drawer requires an OverlayHost ancestor". Changes nothing.
    [[nodiscard]] static OverlayHost& nearest(const QWidget* node);
};

}  // namespace vesk::ui::component
