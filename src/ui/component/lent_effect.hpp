#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QWidget>

namespace vesk::ui::component {

// A graphics effect that a component lays on a widget it does not own. A Qt
// widget carries one effect at most, so the effect is laid only on a widget
// that has none, and is taken off again only while it is still the widget's
// (whoever replaced it keeps theirs). UI thread only.
class LentEffect final {
public:
    LentEffect() = default;
    LentEffect(const LentEffect&) = delete;
    LentEffect& operator=(const LentEffect&) = delete;
    ~LentEffect() { remove(); }

    // Takes a lent effect off wherever it lies, then lays `effect` on `widget`
    // unless that carries an effect already (`effect` is then deleted).
    void lay(QWidget& widget, QGraphicsEffect* effect);
    // Takes the lent effect off its widget; nothing when there is none.
    void remove();
    [[nodiscard]] bool isLaid() const noexcept { return effect_ != nullptr; }

private:
    QPointer<QWidget> widget_;
    QPointer<QGraphicsEffect> effect_;
};

}  // namespace vesk::ui::component
