/*
 * Keeps divider places as fractions in positions_ and converts between them and QSplitter's pixel
 * sizes. apply() turns the fractions into sizes after a change of panes, position or length, and
 * dragged() reads the sizes back after the user moves a divider. setPanes() keeps positions_ one
 * shorter than the list of panes, which both conversions rely on.
 */
#include "ui/component/splitter.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "base/failure.hpp"
#include "ui/component/distinct_widgets.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Splitter::Splitter(const std::vector<QWidget*>& panes) : Guarded<QSplitter>(Qt::Horizontal) {
    NodeExtension::of(*this).styleClass().add("vesk-splitter");
    setChildrenCollapsible(false);
    connectGuarded(this, &QSplitter::splitterMoved, this, [this] { dragged(); });
    setPanes(panes);
}

void Splitter::setPanes(const std::vector<QWidget*>& panes) {
    const auto wanted = distinctWidgets(panes, "duplicate splitter pane");
    // panes() returns a copy, so clearing a parent here does not disturb the loop.
    for (QWidget* pane : this->panes()) {
        if (!wanted.contains(pane)) {
            pane->setParent(nullptr);
        }
    }
    for (std::size_t i = 0; i < panes.size(); ++i) {
        // insertWidget() moves a pane that is already in the splitter, so going up from 0 yields
        // the wanted order.
        insertWidget(static_cast<int>(i), panes[i]);
    }
    const std::size_t dividers = panes.empty() ? 0 : panes.size() - 1;
    const std::size_t kept = std::min(dividers, positions_.size());
    positions_.resize(dividers);
    for (std::size_t i = kept; i < dividers; ++i) {
        // Growing from two panes split at 0.3 to three keeps 0.3 and puts the new divider at 2/3.
        positions_[i] = static_cast<double>(i + 1) / static_cast<double>(panes.size());
    }
    apply();
}

std::vector<QWidget*> Splitter::panes() const {
    std::vector<QWidget*> panes;
    panes.reserve(static_cast<std::size_t>(count()));
    for (int index = 0; index < count(); ++index) {
        panes.push_back(widget(index));
    }
    return panes;
}

void Splitter::setDividerPosition(int divider, double position) {
    if (divider < 0 || static_cast<std::size_t>(divider) >= positions_.size()) {
        throw base::IndexError("Index out of range: " + std::to_string(divider));
    }
    // std::clamp would let a NaN through, so it is turned into 0 first.
    positions_[static_cast<std::size_t>(divider)] = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    apply();
}

void Splitter::resizeEvent(QResizeEvent* event) {
    QSplitter::resizeEvent(event);
    apply();
}

void Splitter::apply() {
    const QList<int> current = sizes();
    const int length = std::accumulate(current.begin(), current.end(), 0);
    // Before the panes have any length the fractions just wait for a later resize.
    if (positions_.empty() || length <= 0) {
        return;
    }
    QList<int> next;
    int start = 0;
    for (const double position : positions_) {
        // An end is never placed before the previous one, so no size is negative. The last pane
        // takes the remainder: 200 pixels at 0.25 and 0.75 give 50, 100 and 50.
        const int end = std::clamp(static_cast<int>(std::lround(position * length)), start, length);
        next.append(end - start);
        start = end;
    }
    next.append(length - start);
    setSizes(next);
}

void Splitter::dragged() {
    const QList<int> current = sizes();
    const int length = std::accumulate(current.begin(), current.end(), 0);
    if (length <= 0) {
        return;
    }
    int end = 0;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        end += current[static_cast<qsizetype>(i)];
        positions_[i] = static_cast<double>(end) / length;
    }
}

}  // namespace vesk::ui::component
