#pragma once

#include <memory>
#include <string>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "base/failure.hpp"
#include "jvm/host_class.hpp"
#include "jvm/host_string.hpp"
#include "jvm/object.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/ui_thread_call.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/navigation_hosts.hpp"

namespace vesk::ui::binding {

// A host object of the component library that makes a widget, keeps it and
// lends it out (the dropdown and float-button hosts), as a Vesk resource. Its
// node is borrowed: Vesk may place it in a pane but never ends it; the host
// ends it when Vesk lets go of the host, unless a pane adopted it. The host's
// close (once) and its end run on the UI thread. Once the lent widget has
// ended (with a pane that adopted it), the members fail with a state error.
template <class Host>
class LentHost final : public jvm::Object, public jvm::AutoCloseable {
public:
    LentHost(std::shared_ptr<const jvm::Class> type, std::unique_ptr<Host> host, QWidget& lent)
        : type_(std::move(type)), host_(std::move(host)), lent_(&lent) {}
    LentHost(const LentHost&) = delete;
    LentHost& operator=(const LentHost&) = delete;
    ~LentHost() override {
        component::guarded(component::FailureSite::QUEUED_CALL,
                           [this] { laterOnUiThread([host = std::move(host_)] { static_cast<void>(host); }); });
    }

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }

    // The host, while its widget stands. On the UI thread.
    [[nodiscard]] Host& host() const {
        if (lent_ == nullptr) {
            throw base::StateError("The node of " + type_->binaryName() + " was deleted");
        }
        return *host_;
    }
    // The lent widget's node, of the binding class `type`. On the UI thread.
    [[nodiscard]] std::shared_ptr<HostNode> node(std::shared_ptr<const jvm::Class> type) const {
        static_cast<void>(host());
        return HostNode::borrowed(*lent_, std::move(type));
    }

    void close() override {
        laterOnUiThread([host = host_] { host->close(); });
    }

private:
    std::shared_ptr<const jvm::Class> type_;
    std::shared_ptr<Host> host_;
    QPointer<QWidget> lent_;
};

using HostDropdown = LentHost<component::DropdownHost>;
using HostFloatButton = LentHost<component::FloatButtonHost>;

// The hosts made from Vesk, on the UI thread (elsewhere a state error).
[[nodiscard]] std::shared_ptr<HostDropdown> dropdownHost(const std::shared_ptr<jvm::String>& title);
[[nodiscard]] std::shared_ptr<HostFloatButton> floatButtonHost(const std::shared_ptr<jvm::String>& title);

// A host argument a member requires: none is a null error.
template <class Host>
[[nodiscard]] Host& requiredHost(const std::shared_ptr<LentHost<Host>>& host) {
    if (host == nullptr) {
        throw base::MissingValueError();
    }
    return host->host();
}

}  // namespace vesk::ui::binding
