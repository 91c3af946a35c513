/*
 * Runs dashes round a content widget. The animated property, the configuration, the beam's
 * visibility and its window all report to updateMotion(), which starts or stops the clock only
 * when the outcome differs from running_. While it runs, the clock calls frame(), which turns
 * elapsed time into the dash offset that Outline reads when it paints.
 */
#include "ui/component/border_beam.hpp"

#include <algorithm>

#include <QtGui/QPainter>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

// The outline, painted over the whole beam; Qt measures dashes and their
// offset in pen widths.
class BorderBeam::Outline final : public Guarded<QWidget> {
public:
    explicit Outline(BorderBeam& owner) : Guarded<QWidget>(&owner), owner_(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        NodeExtension::of(*this).styleClass().add("vesk-border-beam-path");
        // Left out of the layout, as resizeEvent() gives the outline the beam's whole area.
        NodeExtension::of(*this).managed().set(false);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::WindowText), STROKE_WIDTH);
        // In pen widths of 2 pixels, the dash of 35 becomes 17.5 and the gap of 200 becomes 100.
        pen.setDashPattern({DASH / STROKE_WIDTH, GAP / STROKE_WIDTH});
        pen.setDashOffset(owner_.dashOffset_ / STROKE_WIDTH);
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        const double inset = STROKE_WIDTH;
        painter.drawRect(QRectF(inset, inset, std::max(0.0, width() - 2 * inset), std::max(0.0, height() - 2 * inset)));
    }

private:
    BorderBeam& owner_;
};

BorderBeam::BorderBeam(QWidget* content, AnimationClock* clock)
    : ownClock_(clock == nullptr ? std::make_unique<TimerClock>() : nullptr),
      clock_(clock == nullptr ? *ownClock_ : *clock), path_(new Outline(*this)) {
    setContent(content);
    animatedListener_ = ScopedSubscription(animated_.addListener([this](bool, bool) { updateMotion(); }));
    connection_.connect();
}

BorderBeam::~BorderBeam() {
    // A clock passed in can outlive the beam, and its callback holds this beam.
    if (running_) {
        clock_.stop();
    }
}

void BorderBeam::setContent(QWidget* content) { replaceBottom(*this, content_, content, *path_); }

void BorderBeam::updateMotion() {
    const bool run = !closed_ && animated_.get() && ConfigurationConnection::resolve(this).motionEnabled() &&
                     !isHidden() && window_.isShowing();
    // A repeated call during a run must not reset cycleStart_, or the dashes would jump back.
    if (run == running_) {
        return;
    }
    running_ = run;
    if (run) {
        cycleStart_ = clock_.now();
        dashOffset_ = 0;
        path_->update();
        clock_.start([this] { frame(); });
    } else {
        clock_.stop();
    }
}

void BorderBeam::frame() {
    // After 5000 ms the remainder is 1000, a quarter cycle, so the offset is -58.75. The wrap to 0
    // comes after one whole period, where the pattern looks the same.
    const auto elapsed = (clock_.now() - cycleStart_) % CYCLE;
    dashOffset_ = -PERIOD * static_cast<double>(elapsed.count()) / static_cast<double>(CYCLE.count());
    path_->update();
}

void BorderBeam::setVisible(bool visible) {
    // The base goes first, since updateMotion() reads isHidden().
    StackPane::setVisible(visible);
    updateMotion();
}

void BorderBeam::resizeEvent(QResizeEvent* event) {
    StackPane::resizeEvent(event);
    if (!closed_) {
        path_->setGeometry(rect());
    }
}

void BorderBeam::close() {
    if (closed_) {
        return;
    }
    // Set before updateMotion(), which then finds no reason to run and stops the clock.
    closed_ = true;
    updateMotion();
    animatedListener_.cancel();
    connection_.close();
    window_.close();
}

QWidget& BorderBeam::path() const noexcept { return *path_; }

}  // namespace vesk::ui::component
