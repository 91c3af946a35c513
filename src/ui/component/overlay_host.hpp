#pragma once

#include <memory>

#include <QtWidgets/QWidget>

#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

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

    class Layer;
    // A host of its own around `node`: for overlays of a part of a window.
    [[nodiscard]] static std::unique_ptr<Layer> wrap(QWidget* node);
};

// A stack pane that is an overlay host: its content (null for none) at the
// bottom, the overlay layer above it, taking clicks only on its children.
class OverlayHost::Layer final : public StackPane, public OverlayHost {
public:
    explicit Layer(QWidget* content);

    [[nodiscard]] StackPane& getOverlay() const noexcept override { return *overlay_; }

private:
    StackPane* overlay_;
};

}  // namespace vesk::ui::component
