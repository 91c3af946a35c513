#include "ui/binding/host_link.hpp"

#include "base/failure.hpp"
#include "ui/binding/ui_thread_call.hpp"
#include "ui/component/failure_boundary.hpp"

namespace vesk::ui::binding {

HostLink::HostLink(std::shared_ptr<const jvm::Class> type, std::shared_ptr<HostNode> control,
                   std::shared_ptr<component::Closeable> link, Update update, std::function<void()> unbind)
    : type_(std::move(type)),
      control_(std::move(control)),
      link_(std::move(link)),
      update_(std::move(update)),
      unbind_(std::move(unbind)) {}

HostLink::~HostLink() {
    // The last holder may let go on any thread; the link ends on the UI thread,
    // before its control (whose deletion, if any, is queued after).
    component::guarded(component::FailureSite::QUEUED_CALL, [this] { closeLater(std::move(link_)); });
}

void HostLink::requireControl() const {
    if (control_->widget() == nullptr) {
        throw base::StateError("The control of " + type_->binaryName() + " was deleted");
    }
}

void HostLink::close() { closeLater(link_); }

void HostLink::closeLater(std::shared_ptr<component::Closeable> link) {
    if (!closed_.exchange(true)) {
        laterOnUiThread([link = std::move(link)] { link->close(); });
    }
}

}  // namespace vesk::ui::binding
