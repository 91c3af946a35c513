#pragma once

#include <functional>

#include <QtCore/QEvent>
#include <QtCore/QString>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A small labelled chip ("vesk-tag") with a close button "×" shown while it is
// closable. Pressing the button does not remove the tag: it sends a close
// event up from the tag, then runs the close action.
class Tag final : public Guarded<QWidget> {
public:
    // The close event, "VESK_TAG_CLOSE". It goes to the tag, then to each
    // ancestor in turn, until one accepts it (an event filter or handler
    // calling accept()).
    class CloseEvent final : public QEvent {
    public:
        CloseEvent() : QEvent(TYPE) {}
        static inline const QEvent::Type TYPE = static_cast<QEvent::Type>(QEvent::registerEventType());
        static constexpr const char* NAME = "VESK_TAG_CLOSE";
    };

    explicit Tag(const QString& text = {});

    [[nodiscard]] QString getText() const { return label_->text(); }
    void setText(const QString& text) { label_->setText(text); }

    [[nodiscard]] Property<bool>& closableProperty() noexcept { return closable_; }
    void setClosable(bool closable) { closable_.set(closable); }
    // Run after the close event; an empty action removes it.
    void setCloseAction(std::function<void()> action) { closeAction_ = std::move(action); }

    [[nodiscard]] QPushButton& closeButton() const noexcept { return *closeButton_; }

private:
    void requestClose();

    QPushButton* closeButton_;
    Property<bool> closable_{this, "closable", false};
    QLabel* label_;
    std::function<void()> closeAction_;
};

}  // namespace vesk::ui::component
