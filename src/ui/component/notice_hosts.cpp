#include <QtWidgets/QVBoxLayout>

#include "ui/component/child_picking.hpp"
#include "ui/component/message.hpp"
#include "ui/component/notification.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {
namespace {

constexpr int spacing = 8;
constexpr int notificationWidth = 320;

QVBoxLayout& column(QWidget& host) {
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    pickOnChildrenOnly(host);
    return *layout;
}

}  // namespace

Message::Message(App& app) : app_(app) {
    column(*this).setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // No larger than its toasts.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    StackPane::setAlignment(*this, Qt::AlignTop | Qt::AlignHCenter);
}

Notification::Notification(App& app) : app_(app) {
    column(*this);
    setMaximumWidth(notificationWidth);
    StackPane::setAlignment(*this, Qt::AlignTop | Qt::AlignRight);
}

}  // namespace vesk::ui::component
