#include "ui/component/switch.hpp"

#include <QtGui/QPainter>
#include <QtWidgets/QStyle>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

constexpr int TRACK_WIDTH = 36;
constexpr int TRACK_HEIGHT = 22;
constexpr int THUMB_SIZE = 16;
constexpr int GAP = 8;

QWidget* part(QWidget* parent, const char* styleClass) {
    auto* widget = new QWidget(parent);
    widget->setAttribute(Qt::WA_StyledBackground);
    NodeExtension::of(*widget).styleClass().add(styleClass);
    return widget;
}

}  // namespace

Switch::Switch(const QString& text) : ToggleButton(text), track_(part(this, "vesk-switch-track")),
                                      thumb_(part(track_, "vesk-switch-thumb")) {
    track_->setGeometry(0, 0, TRACK_WIDTH, TRACK_HEIGHT);
    // Fully rounded: Qt draws no radius above half the side, so the parts
    // carry their exact ones.
    track_->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(TRACK_HEIGHT / 2));
    thumb_->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(THUMB_SIZE / 2));
    track_->setAttribute(Qt::WA_TransparentForMouseEvents);
    NodeExtension& thumb = NodeExtension::of(*thumb_);
    thumb.translateX().set(-THUMB_OFFSET);
    NodeExtension::place(*thumb_, QRect((TRACK_WIDTH - THUMB_SIZE) / 2, (TRACK_HEIGHT - THUMB_SIZE) / 2,
                                        THUMB_SIZE, THUMB_SIZE));
    selectedProperty().addListener([this, &thumb](bool, bool selected) {
        motion_.animate(Motion::DURATION_MEDIUM, {{&thumb.translateX(), selected ? THUMB_OFFSET : -THUMB_OFFSET}});
    });
    setAccessibleName(text.trimmed().isEmpty() ? QStringLiteral("Switch") : text);
    setFixedHeight(TRACK_HEIGHT);
    NodeExtension::of(*this).styleClass().add("vesk-switch");
}

QSize Switch::sizeHint() const {
    const int textWidth = text().isEmpty() ? 0 : GAP + fontMetrics().horizontalAdvance(text());
    return {TRACK_WIDTH + textWidth, TRACK_HEIGHT};
}

// The track and thumb draw themselves; the switch draws only its text.
void Switch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect textArea = rect().adjusted(TRACK_WIDTH + GAP, 0, 0, 0);
    style()->drawItemText(&painter, textArea, Qt::AlignLeft | Qt::AlignVCenter, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
}

// A style sheet's minimum height can make the switch taller than its track:
// the track stays on the middle line, where the text is drawn.
void Switch::resizeEvent(QResizeEvent* event) {
    ToggleButton::resizeEvent(event);
    track_->move(0, (height() - TRACK_HEIGHT) / 2);
}

}  // namespace vesk::ui::component
