#pragma once

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/toggle_button.hpp"

namespace vesk::ui::component {

// The on/off switch ("toggle-button", "vesk-switch"): a rounded track
// ("vesk-switch-track", 36 × 22) left of the text, with a round thumb
// ("vesk-switch-thumb", 16 × 16) that slides 7 pixels right of the track's
// centre when on and 7 left when off. close() releases the animation; the
// switch keeps working and then moves the thumb at once.
class Switch final : public ToggleButton, public Closeable {
public:
    explicit Switch(const QString& text = {});

    [[nodiscard]] QWidget& track() const noexcept { return *track_; }
    [[nodiscard]] QWidget& thumb() const noexcept { return *thumb_; }

    [[nodiscard]] QSize sizeHint() const override;
    void close() override { motion_.close(); }

    static constexpr double THUMB_OFFSET = 7.0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Motion motion_{this};
    QWidget* track_;
    QWidget* thumb_;
};

}  // namespace vesk::ui::component
