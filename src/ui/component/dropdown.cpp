/*
 * Toggles a pop-up from a button and keeps one content widget across successive pop-ups.
 * livePopover() makes the pop-up on first showing and again once the old one has closed; hide()
 * and isShowing() never make one.
 */
#include "ui/component/dropdown.hpp"

#include <string>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {

Dropdown::Dropdown(const QString& text, QWidget* content) : Button(text), content_(required(content)) {
    NodeExtension::of(*this).styleClass().add("vesk-dropdown");
    setOnAction([this] {
        if (isShowing()) {
            hide();
        } else {
            show();
        }
    });
}

Dropdown::~Dropdown() {
    // The pop-up hands the content back; it is the dropdown's to end.
    popover_.reset();
    // Without a parent no other widget would delete the content; with one, that is left to the
    // parent.
    if (content_ != nullptr && content_->parent() == nullptr) {
        delete content_.data();
    }
}

Popover& Dropdown::livePopover() {
    if (closed_) {
        throw base::StateError(std::string("Popover is closed"));
    }
    if (popover_ == nullptr || popover_->isClosed()) {
        // EXTERNAL leaves the content open when the pop-up closes, so the next pop-up can take it.
        popover_ = std::make_unique<Popover>(this, content_, ContentOwnership::EXTERNAL);
    }
    return *popover_;
}

void Dropdown::show() { livePopover().show(); }

void Dropdown::hide() {
    if (popover_ != nullptr) {
        popover_->hide();
    }
}

bool Dropdown::isShowing() const noexcept { return popover_ != nullptr && popover_->isShowing(); }

void Dropdown::close() {
    if (closed_) {
        return;
    }
    // Set first, so a repeated close() returns and show() fails even if a step below throws.
    closed_ = true;
    execution::FailureCollector failures;
    failures.run([&] {
        if (popover_ != nullptr) {
            popover_->close();
        }
    });
    if (QWidget* content = content_) {
        failures.run([&] { Util::closeTree(content); });
        // Outside the collected step, so the content is deleted even when closing it failed.
        content->deleteLater();
    }
    failures.run([&] { Button::close(); });
    failures.rethrow();
}

}  // namespace vesk::ui::component
