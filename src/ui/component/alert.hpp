#pragma once

#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "ui/component/button.hpp"
#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::component {

// An inline message box with the card's look ("vesk-card"): a title above
// the content, and a close button "×" at the right that dismisses it for good.
class Alert final : public Guarded<QWidget> {
public:
    // The content is required (a null one is a null error).
    Alert(const QString& title, QWidget* content);

    // Hides the alert and gives its place in the parent's layout back.
    void dismiss();
    void setClosable(bool closable);
    // Replaces the content; the old one leaves the alert.
    void setContent(QWidget* content);
    void setTitle(const QString& title) { titleLabel_->setText(title); }

    [[nodiscard]] Button& closeButton() const noexcept { return *closeButton_; }
    [[nodiscard]] QLabel& titleLabel() const noexcept { return *titleLabel_; }
    [[nodiscard]] QWidget& content() const noexcept { return *content_; }

private:
    Button* closeButton_;
    QLabel* titleLabel_;
    QWidget* body_;
    QVBoxLayout* bodyLayout_;
    QWidget* content_ = nullptr;
};

}  // namespace vesk::ui::component
