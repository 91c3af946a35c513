/*
 * Draws three signs of waiting: a progress bar, a spinner over dimmed content, and a column of
 * placeholder bars. Progress funnels its setters into setProgress, which updates Qt's range and
 * value, then the geometry of two child parts, then the sweep; painting reads that geometry back.
 * Spin reacts to its spinning property by showing an overlay and lending the content an opacity
 * effect. Skeleton keeps no line count of its own: its layout's items are the count. The
 * animations run only while their widgets are shown.
 */
#include "ui/component/loading.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/insets.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Progress::Progress() : track_(new QWidget(this)), bar_(new QWidget(this)) {
    NodeExtension::of(*this).styleClass().add("progress-bar");
    for (const auto& [part, name] : {std::pair{track_, "track"}, std::pair{bar_, "bar"}}) {
        part->setAttribute(Qt::WA_StyledBackground);
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        NodeExtension::of(*part).styleClass().add(name);
    }
    setTextVisible(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Starts with a value that setFraction and setWork cannot produce, since theirs lie between 0
    // and 1.
    setProgress(-1.0);
}

// For the sweep, the bar travels the width plus its own length, so it enters and leaves fully
// hidden. With width 200 and length 60, x is -60 at the start, 70 halfway and close to 200 at the
// end, where the next round begins.
QRect Progress::barRect() const {
    if (isIndeterminate()) {
        const auto phase = sweep_.now() % SWEEP;
        const double share = static_cast<double>(phase.count()) / static_cast<double>(SWEEP.count());
        const int length = static_cast<int>(SWEEP_SHARE * width());
        return {static_cast<int>(share * (width() + length)) - length, 0, length, height()};
    }
    return {0, 0, static_cast<int>(std::lround(std::min(progress_, 1.0) * width())), height()};
}

void Progress::placeParts() {
    track_->setGeometry(rect());
    // Clipped to the widget because paintEvent rounds this geometry: a bar partly outside still
    // gets round ends at the edge.
    bar_->setGeometry(barRect().intersected(rect()));
    update();
}

// The parts carry the themed colours; without a theme the palette's show
// beneath them.
void Progress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double radius = height() / 2.0;
    painter.setBrush(palette().color(QPalette::Midlight));
    painter.drawRoundedRect(QRectF(rect()), radius, radius);
    painter.setBrush(palette().color(QPalette::Highlight));
    painter.drawRoundedRect(QRectF(bar_->geometry()), radius, radius);
}

void Progress::resizeEvent(QResizeEvent* event) {
    Guarded<QProgressBar>::resizeEvent(event);
    placeParts();
}

void Progress::showEvent(QShowEvent* event) {
    Guarded<QProgressBar>::showEvent(event);
    followSweep();
}

void Progress::hideEvent(QHideEvent* event) {
    Guarded<QProgressBar>::hideEvent(event);
    followSweep();
}

// The sweep runs only while it can be seen.
void Progress::followSweep() {
    const bool sweep = isIndeterminate() && isVisible();
    // Show, hide and every progress change come through here, so only a real change may start or
    // stop the clock.
    if (sweep == sweeping_) {
        return;
    }
    sweeping_ = sweep;
    if (sweep) {
        sweep_.start([this] { placeParts(); });
    } else {
        sweep_.stop();
    }
}

void Progress::setFraction(double fraction) {
    // The finite check is what catches NaN, for which both comparisons are false.
    if (!std::isfinite(fraction) || fraction < 0 || fraction > 1) {
        throw base::ArgumentError(std::string("fraction must be between zero and one"));
    }
    setProgress(fraction);
}

void Progress::setWork(int completed, int total) {
    // A total of at least 1 also rules out dividing by zero below; 3 of 4 gives 0.75.
    if (total < 1 || completed < 0 || completed > total) {
        throw base::ArgumentError(std::string("work must satisfy zero <= completed <= positive total"));
    }
    setProgress(static_cast<double>(completed) / static_cast<double>(total));
}

void Progress::setProgress(double progress) {
    // Stored before anything else, as barRect computes the bar from it.
    progress_ = progress;
    if (isIndeterminate()) {
        // An empty range from 0 to 0 is Qt's own form of a busy progress bar.
        setRange(0, 0);
    } else {
        setRange(0, STEPS);
        setValue(static_cast<int>(std::lround(std::min(progress, 1.0) * STEPS)));
    }
    placeParts();
    followSweep();
}

// The spinner: a quarter arc going round once a second while it is shown.
class Spin::Indicator final : public Guarded<QWidget> {
public:
    explicit Indicator(QWidget* parent) : Guarded<QWidget>(parent) {
        setFixedSize(INDICATOR_SIZE, INDICATOR_SIZE);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        NodeExtension::of(*this).styleClass().add("vesk-spin-indicator");
    }

protected:
    void showEvent(QShowEvent* event) override {
        Guarded<QWidget>::showEvent(event);
        clock_.start([this] { update(); });
    }
    void hideEvent(QHideEvent* event) override {
        clock_.stop();
        Guarded<QWidget>::hideEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Themed, the stylesheet's primary colour (as the progress bar's);
        // else Qt's highlight.
        const QColor colour = palette().color(NodeExtension::isThemed(*this) ? QPalette::WindowText : QPalette::Highlight);
        QPen pen(colour, 4, Qt::SolidLine, Qt::RoundCap);
        painter.setPen(pen);
        // The pen is 4 wide, so 2 pixels fall outside the ring; the inset of 3 keeps them within
        // the widget.
        const QRectF ring = QRectF(rect()).adjusted(3, 3, -3, -3);
        const auto turn = clock_.now().count() % 1000;
        // QPainter counts angles in sixteenths of a degree, counter-clockwise, so the minus turns
        // the arc clockwise: a turn of 250 gives -90 degrees. The arc itself spans 270 degrees.
        const int start = static_cast<int>(-turn * 360 / 1000) * 16;
        painter.drawArc(ring, start, 270 * 16);
    }

private:
    TimerClock clock_;
};

Spin::Spin(QWidget* content) : overlay_(new StackPane(this)), indicator_(new Indicator(overlay_)) {
    // Room around the spinner: a short content (a line or two of skeleton)
    // grows to hold it instead of vanishing under it.
    NodeExtension::of(*indicator_).margin().set(Insets::uniform(INDICATOR_MARGIN));
    overlay_->insertChild(*indicator_);
    insertChild(*overlay_);
    spinning_.addListener([this](bool, bool spinning) {
        // Managed first: showing it then lays it out at once.
        NodeExtension::of(*overlay_).managed().set(spinning);
        overlay_->setVisible(spinning);
        dim();
    });
    // The resting state is set by hand here; after that the listener above keeps visibility and
    // layout in step with the property.
    overlay_->setVisible(false);
    NodeExtension::of(*overlay_).managed().set(false);
    setContent(content);
}

void Spin::setContent(QWidget* content) {
    replaceBottom(*this, content_, content, *overlay_);
    // The effect has to follow the content: laying it on the new widget first takes it off the old
    // one, and without content it is only removed.
    dim();
}

void Spin::dim() {
    if (content_ == nullptr || !isSpinning()) {
        dimming_.remove();
        return;
    }
    auto* effect = new QGraphicsOpacityEffect;
    effect->setOpacity(DIMMED);
    // The effect passes to dimming_, which deletes it if the content already carries one; such
    // content keeps its own look and stays undimmed.
    dimming_.lay(*content_, effect);
}

Skeleton::Skeleton(int lines) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SPACING);
    column->setAlignment(Qt::AlignTop);
    // The layout must exist by now, because setLines counts and fills it. It starts empty, so any
    // valid count builds bars.
    setLines(lines);
}

void Skeleton::setLines(int lines) {
    // Keeping at least one bar is what lets fitLastBar index the last one without a check.
    if (lines < 1) {
        throw base::ArgumentError(std::string("At least one line is required"));
    }
    if (lines == this->lines()) {
        return;
    }
    QLayout& column = *layout();
    while (QLayoutItem* item = column.takeAt(0)) {
        // Deleting a layout item leaves its widget alive under the parent, so both are deleted.
        // Rebuilding every bar also keeps a former last bar from holding on to its shorter width
        // limit.
        delete item->widget();
        delete item;
    }
    for (int i = 0; i < lines; ++i) {
        auto* bar = new QWidget(this);
        bar->setAttribute(Qt::WA_StyledBackground);
        bar->setFixedHeight(BAR_HEIGHT);
        bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        NodeExtension::of(*bar).styleClass().add("vesk-skeleton-bar");
        static_cast<QVBoxLayout&>(column).addWidget(bar);
    }
    fitLastBar();
}

int Skeleton::lines() const { return layout()->count(); }

QWidget& Skeleton::bar(int index) const { return *layout()->itemAt(index)->widget(); }

void Skeleton::resizeEvent(QResizeEvent* event) {
    Guarded<QWidget>::resizeEvent(event);
    fitLastBar();
}

// The limit is a share of the current width in pixels, so it is computed again after each resize
// and each rebuild.
void Skeleton::fitLastBar() {
    QWidget& last = bar(lines() - 1);
    // A bar narrower than the column stays at its left edge.
    last.setMaximumWidth(static_cast<int>(std::floor(LAST_BAR_SHARE * width())));
}

QWidget& Spin::indicator() const noexcept { return *indicator_; }

}  // namespace vesk::ui::component
