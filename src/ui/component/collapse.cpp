/*
 * Implements a section whose body slides open and shut, and a grid of label and value rows. In
 * Collapse, the title bar and setExpanded() both set expanded_; its listener turns the arrow and
 * has motion_ drive openness_ to 1 or 0, and each change of openness_ runs applyOpenness(), which
 * turns it into a height limit for the body. The connection that feeds animated_ is opened when
 * the section enters a window and closed when it leaves. Descriptions keeps its rows in the grid
 * layout, with row_ as the next free row.
 */
#include "ui/component/collapse.hpp"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/themed_painting.hpp"

namespace vesk::ui::component {

Collapse::Collapse(const QString& title, QWidget* content, AnimationClock* clock)
    : titleBar_(new QToolButton(this)), body_(new QWidget(this)),
      motion_(this, clock, [this](const QWidget&) { return animated_.get(); }) {
    setAttribute(Qt::WA_StyledBackground);
    NodeExtension::of(*this).styleClass().addAll({"titled-pane", "vesk-collapse"});
    NodeExtension::of(*titleBar_).styleClass().add("title");
    titleBar_->setText(title);
    titleBar_->setCheckable(true);
    titleBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    titleBar_->setArrowType(Qt::RightArrow);
    titleBar_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* column = new QVBoxLayout(this);
    // Qt draws a plain widget's border over its area: the layout keeps the
    // border lines free, so neither title nor content runs under them.
    column->setContentsMargins(0, BORDER_WIDTH, 0, BORDER_WIDTH);
    column->setSpacing(0);
    column->addWidget(titleBar_);
    column->addWidget(body_);
    auto* bodyColumn = new QVBoxLayout(body_);
    bodyColumn->setContentsMargins(CONTENT_PADDING);
    setContent(content);
    // The button and expanded_ update each other. The circle ends because setChecked() emits
    // toggled only when the state really changes.
    connectGuarded(titleBar_, &QToolButton::toggled, this, [this](bool open) { expanded_.set(open); });
    expanded_.addListener([this](bool, bool open) {
        titleBar_->setChecked(open);
        titleBar_->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        motion_.animate(Motion::DURATION_SLOW, {{&openness_, open ? 1.0 : 0.0}});
    });
    animated_.addListener([this](bool, bool) { motion_.configurationChanged(); });
    openness_.addListener([this](double, double) { applyOpenness(); });
    windowListener_ = ScopedSubscription(
        NodeExtension::of(*this).scene().window().addListener([this](QWidget*, QWidget* window) {
            if (window != nullptr) {
                connection_.connect();
            } else {
                connection_.close();
            }
        }));
    // The listener hears only later changes, so a window that is already there has to be handled
    // here.
    if (NodeExtension::of(*this).scene().window().get() != nullptr) {
        connection_.connect();
    }
    applyOpenness();
}

void Collapse::paintEvent(QPaintEvent* event) {
    Guarded<QWidget>::paintEvent(event);
    if (const auto divider = themedColour(*this, "-vesk-divider")) {
        QPainter(this).fillRect(QRect(0, 0, width(), BORDER_WIDTH), *divider);
    }
}

void Collapse::setContent(QWidget* content) {
    if (content_ == content) {
        return;
    }
    if (QWidget* old = content_) {
        body_->layout()->removeWidget(old);
        old->setParent(nullptr);
    }
    content_ = content;
    if (content != nullptr) {
        body_->layout()->addWidget(content);
        content->show();
    }
    // The new content may have another height, and the limit set for the old one would otherwise
    // stay in force.
    applyOpenness();
}

void Collapse::applyOpenness() {
    const double open = openness_.get();
    body_->setVisible(open > 0);
    // The hint includes CONTENT_PADDING: content 88 high gives 88 + 0 + 12 = 100, so at openness
    // 0.25 the body is limited to 25. Fully open, the limit is lifted and the content can grow
    // freely.
    const int full = content_ ? body_->layout()->sizeHint().height() : 0;
    body_->setMaximumHeight(open >= 1 ? QWIDGETSIZE_MAX : static_cast<int>(open * full));
}

Descriptions::Descriptions() {
    NodeExtension::of(*this).styleClass().add("vesk-descriptions");
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(1, 1);
}

void Descriptions::add(const QString& label, QWidget* value) {
    // Checked before the caption is made, so a failed call leaves no half-filled row behind.
    if (value == nullptr) {
        throw base::MissingValueError();
    }
    auto& grid = static_cast<QGridLayout&>(*layout());
    auto* caption = new QLabel(label, this);
    NodeExtension::of(*caption).styleClass().addAll({"label", "vesk-descriptions-label"});
    grid.addWidget(caption, row_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    grid.addWidget(value, row_, 1, Qt::AlignLeft | Qt::AlignVCenter);
    value->show();
    ++row_;
}

void Descriptions::clear() {
    auto& grid = static_cast<QGridLayout&>(*layout());
    for (int row = 0; row < row_; ++row) {
        // The labels were created by add() and are deleted here, while the values are only
        // detached. A value deleted elsewhere has already left the grid, so its cell can be empty.
        if (QLayoutItem* item = grid.itemAtPosition(row, 0)) {
            delete item->widget();
        }
        if (QLayoutItem* item = grid.itemAtPosition(row, 1)) {
            QWidget* value = item->widget();
            grid.removeWidget(value);
            value->setParent(nullptr);
        }
    }
    row_ = 0;
}

QWidget* Descriptions::cell(int row, int column) const {
    QLayoutItem* item = static_cast<QGridLayout&>(*layout()).itemAtPosition(row, column);
    return item == nullptr ? nullptr : item->widget();
}

}  // namespace vesk::ui::component
