#pragma once

#include <vector>

#include <QtWidgets/QSplitter>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// Panes side by side ("vesk-splitter"), horizontal until told otherwise,
// between dividers the user drags. A divider's position is the fraction of the
// panes' length before it, kept through resizes and taken from the user's
// drags; a new divider starts where it splits the panes evenly.
class Splitter final : public Guarded<QSplitter> {
public:
    // Fails as setPanes() does.
    explicit Splitter(const std::vector<QWidget*>& panes = {});

    // The panes become exactly `panes`, in order; panes no longer listed leave
    // (parent cleared; they stay their owner's). Dividers that remain keep
    // their positions. A null pane is a null error and a pane listed twice the
    // argument error "duplicate splitter pane", both before anything changes.
    void setPanes(const std::vector<QWidget*>& panes);
    [[nodiscard]] std::vector<QWidget*> panes() const;

    // One position per divider (one fewer than the panes), in order.
    [[nodiscard]] const std::vector<double>& getDividerPositions() const noexcept { return positions_; }
    // `position` is clamped to 0 .. 1; a divider that does not exist fails
    // with the index error "Index out of range: " and the index.
    void setDividerPosition(int divider, double position);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Sizes the panes after the positions, once there is room to share.
    void apply();
    void dragged();

    std::vector<double> positions_;
};

}  // namespace vesk::ui::component
