#pragma once

#include <memory>

#include "jvm/host_class.hpp"
#include "jvm/method.hpp"
#include "jvm/object.hpp"
#include "jvm/proxy.hpp"
#include "ui/component/typography.hpp"

// The window toolkit's event handlers as Vesk fills them: a guest function is
// a proxy of the host interface `javafx.event.EventHandler`, whose C++ face
// the component library's callbacks call with an event.
namespace vesk::ui::binding {

class EventHandler {
public:
    virtual ~EventHandler() = default;
    virtual void handle(const jvm::Ref& event) = 0;
};

// `handle` of the host interface, as its proxies answer it.
extern const jvm::Method eventHandlerHandle;

// The proxy of an event handler: its face routes `handle` to the guest.
class EventHandlerProxy final : public jvm::Proxy, public EventHandler {
public:
    using Proxy::Proxy;
    void handle(const jvm::Ref& event) override;
};

// An event that carries nothing but its kind (`javafx.event.ActionEvent`).
class HostActionEvent final : public jvm::Object {
public:
    [[nodiscard]] const jvm::Class& hostClass() const noexcept override;
};

// A typography's edit-commit handler that hands the guest a new action event;
// none stays none.
[[nodiscard]] component::Typography::EditCommitHandler editCommitOf(std::shared_ptr<EventHandler> handler);

}  // namespace vesk::ui::binding
