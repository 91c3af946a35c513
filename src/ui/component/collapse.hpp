#pragma once

#include <QtCore/QMargins>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A collapsible section ("titled-pane", "vesk-collapse"): a title bar that
// opens and closes the content below it. It starts collapsed; it slides open
// and shut while "animated" is on, which follows the motion setting of the
// effective configuration while the section is in a window.
class Collapse final : public Guarded<QWidget>, public Closeable {
public:
    // The section's top and bottom borders, which the layout keeps clear.
    static constexpr int BORDER_WIDTH = 1;
    // Space around the content: in line with the title's arrow at the left,
    // clear of the bottom border below.
    static constexpr QMargins CONTENT_PADDING{14, 0, 14, 12};

    // The sliding runs on `clock` (real time when none).
    Collapse(const QString& title, QWidget* content, AnimationClock* clock = nullptr);

    void setText(const QString& title) { titleBar_->setText(title); }
    [[nodiscard]] QString text() const { return titleBar_->text(); }
    // The content under the title; the one replaced leaves (parent cleared).
    void setContent(QWidget* content);
    [[nodiscard]] QWidget* content() const noexcept { return content_; }

    [[nodiscard]] Property<bool>& expandedProperty() noexcept { return expanded_; }
    [[nodiscard]] bool isExpanded() const noexcept { return expanded_.get(); }
    void setExpanded(bool expanded) { expanded_.set(expanded); }
    [[nodiscard]] Property<bool>& animatedProperty() noexcept { return animated_; }
    [[nodiscard]] bool isAnimated() const noexcept { return animated_.get(); }

    // How far the content is open, 0 to 1.
    [[nodiscard]] double openness() const noexcept { return openness_.get(); }
    [[nodiscard]] QToolButton& titleBar() const noexcept { return *titleBar_; }
    [[nodiscard]] bool isConnected() const noexcept { return connection_.isConnected(); }

    // Stops following the configuration until the section enters a window
    // again.
    void close() override { connection_.close(); }

protected:
    // The sheet draws the bottom border only; the line above the title, which
    // the title's own box draws in the design, is painted here in the theme's
    // divider colour (nothing outside a theme).
    void paintEvent(QPaintEvent* event) override;

private:
    void applyOpenness();

    QToolButton* titleBar_;
    QWidget* body_;
    QPointer<QWidget> content_;
    Property<bool> expanded_{this, "expanded", false};
    Property<bool> animated_{this, "animated", true};
    Property<double> openness_{this, "openness", 0.0};
    Motion motion_;
    ConfigurationConnection connection_{
        this, [this] { animated_.set(ConfigurationConnection::resolve(this).motionEnabled()); }};
    ScopedSubscription windowListener_;
};

// A two-column grid of label and value rows ("vesk-descriptions"); a label
// stands level with its value, whatever the value's height (a tag, a button).
class Descriptions final : public Guarded<QWidget> {
public:
    Descriptions();

    // A label in column 0 and `value` in column 1 of the next row. A null
    // value is a null error.
    void add(const QString& label, QWidget* value);
    // Removes every row; the value nodes leave (parent cleared).
    void clear();
    [[nodiscard]] int rows() const noexcept { return row_; }
    // The label or the value node at a row, or null.
    [[nodiscard]] QWidget* cell(int row, int column) const;

private:
    int row_ = 0;
};

}  // namespace vesk::ui::component
