/*
 * Routes the component library's edit-commit callback to a guest function through a host interface
 * proxy.
 */
#include "ui/binding/event_handler.hpp"

#include <span>
#include <utility>

#include "ui/binding/ui_classes.hpp"

namespace vesk::ui::binding {

const jvm::Method eventHandlerHandle("javafx.event.EventHandler", "handle", "(Ljava/lang/Object;)V",
                                     jvm::MethodKind::ABSTRACT);

void EventHandlerProxy::handle(const jvm::Ref& event) { call(eventHandlerHandle, std::span(&event, 1)); }

const jvm::Class& HostActionEvent::hostClass() const noexcept { return *uiClasses().actionEvent; }

component::Typography::EditCommitHandler editCommitOf(std::shared_ptr<EventHandler> handler) {
    if (handler == nullptr) {
        return {};
    }
    // The callback shares ownership of the handler, keeping it alive as long as the control holds
    // the callback. The typography itself is not passed on.
    return [handler = std::move(handler)](component::Typography&) {
        handler->handle(std::make_shared<HostActionEvent>());
    };
}

}  // namespace vesk::ui::binding
