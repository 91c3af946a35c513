/*
 * Builds the question and its two buttons into one widget and hands it to an owned pop-over, which
 * does the showing and hiding. Both buttons act through that pop-over.
 */
#include "ui/component/popconfirm.hpp"

#include <utility>

#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>

#include "ui/component/text_label.hpp"

namespace vesk::ui::component {
namespace {

constexpr int spacing = 8;

// The question above the row of buttons.
QWidget* body(const QString& question, Button& cancel, Button& confirm) {
    auto* column = new QWidget;
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    layout->addWidget(textLabel(question));
    auto* row = new QHBoxLayout;
    row->setSpacing(spacing);
    row->addWidget(&cancel);
    row->addWidget(&confirm);
    layout->addLayout(row);
    return column;
}

}  // namespace

// The buttons are members declared before the pop-over, so they already exist when body() lays
// them out for its initializer.
Popconfirm::Popconfirm(QWidget* anchor, const QString& question, std::function<void()> confirm,
                       AnimationClock* clock)
    : confirm_(new Button(QStringLiteral("Confirm"))), cancel_(new Button(QStringLiteral("Cancel"))),
      popover_(anchor, body(question, *cancel_, *confirm_), ContentOwnership::OWNED, clock) {
    // hide() comes first and runs the hidden action before it returns, so the confirm action
    // starts with the pop-over gone.
    confirm_->setOnAction([this, confirm = std::move(confirm)] {
        popover_.hide();
        if (confirm) {
            confirm();
        }
    });
    cancel_->setOnAction([this] { popover_.hide(); });
}

}  // namespace vesk::ui::component
