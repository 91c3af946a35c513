#pragma once

#include <memory>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/button.hpp"
#include "ui/component/popover.hpp"

namespace vesk::ui::component {

// A button ("vesk-dropdown") that opens and closes a pop-up below it holding
// its content. The content is the dropdown's: it survives the pop-up being
// made anew (after the button left its window while open, which closes a
// pop-up for good) and is closed with the dropdown.
class Dropdown final : public Button {
public:
    // A null content is a null error.
    Dropdown(const QString& text, QWidget* content);
    ~Dropdown() override;

    void show();
    void hide();
    [[nodiscard]] bool isShowing() const noexcept;

    // Closes the pop-up and the content, then the button; every step runs,
    // the first failure is raised with later ones suppressed. Afterwards
    // show() fails with "Popover is closed".
    void close() override;

    // The pop-up as it stands; none before it was first opened.
    [[nodiscard]] Popover* popover() const noexcept { return popover_.get(); }
    [[nodiscard]] QWidget* content() const noexcept { return content_; }

private:
    Popover& livePopover();

    QPointer<QWidget> content_;
    std::unique_ptr<Popover> popover_;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
