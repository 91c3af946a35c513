#pragma once

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// The framed surface ("vesk-card"): a top slot, the content and a footer,
// top to bottom. The top slot holds the header node when one is set, else the
// bold title line ("vesk-card-title") when the title is not blank, else
// nothing. A node replaced in a slot leaves the card (its parent is cleared);
// whoever set it owns it.
class Card final : public Guarded<QWidget> {
public:
    explicit Card(const QString& title = {}, QWidget* content = nullptr);

    void setTitle(const QString& title);
    void setHeader(QWidget* header);
    void setCenter(QWidget* content);
    void setBottom(QWidget* footer);

    [[nodiscard]] QLabel& titleLabel() const noexcept { return *titleLabel_; }
    [[nodiscard]] QWidget* top() const noexcept { return top_; }
    [[nodiscard]] QWidget* center() const noexcept { return center_; }
    [[nodiscard]] QWidget* bottom() const noexcept { return bottom_; }

private:
    void applyTopSlot();
    void fill(QPointer<QWidget>& slot, QWidget* node);
    void relayout();

    QLabel* titleLabel_;
    QPointer<QWidget> header_;
    QPointer<QWidget> top_;
    QPointer<QWidget> center_;
    QPointer<QWidget> bottom_;
};

}  // namespace vesk::ui::component
