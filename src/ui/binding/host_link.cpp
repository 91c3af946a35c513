#include "ui/binding/host_link.hpp"

#include "ui/binding/ui_thread_call.hpp"

namespace vesk::ui::binding {

HostLink::HostLink(std::shared_ptr<const jvm::Class> type, std::shared_ptr<component::Closeable> link, Update update,
                   std::function<void()> unbind)
    : type_(std::move(type)), link_(std::move(link)), update_(std::move(update)), unbind_(std::move(unbind)) {}

HostLink::~HostLink() {
    // The last holder may let go on any thread; the link ends on the UI thread.
    laterOnUiThread([link = std::move(link_)] { link->close(); });
}

void HostLink::close() {
    laterOnUiThread([link = link_] { link->close(); });
}

}  // namespace vesk::ui::binding
