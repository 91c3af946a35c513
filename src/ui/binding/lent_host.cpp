/*
 * Makes the dropdown and float-button hosts for the guest; each factory checks the thread before a
 * widget exists, then hands the component host to a LentHost.
 */
#include "ui/binding/lent_host.hpp"

#include "ui/binding/kit_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/navigation_layout_adapter.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::binding {

std::shared_ptr<HostDropdown> dropdownHost(const std::shared_ptr<jvm::String>& title) {
    component::requireFxThread();
    auto host = component::NavigationLayoutAdapter::dropdown(qtText(title));
    // Taken while `host` still owns the component; the next line moves it away, and the reference
    // stays valid.
    QWidget& lent = host->node();
    return std::make_shared<HostDropdown>(uiClasses().dropdownHost, std::move(host), lent);
}

std::shared_ptr<HostFloatButton> floatButtonHost(const std::shared_ptr<jvm::String>& title) {
    component::requireFxThread();
    auto host = component::NavigationLayoutAdapter::floatButton(qtText(title));
    QWidget& lent = host->node();
    return std::make_shared<HostFloatButton>(uiClasses().floatButtonHost, std::move(host), lent);
}

}  // namespace vesk::ui::binding
