#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

#include "base/failure.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"
#include "jvm/object.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/component/closeable.hpp"

namespace vesk::ui::binding {

// A link of the component library (a `ValueLink` or `SelectionLink` over a
// value of some C++ type) as one host class sees it: values travel as host
// objects, converted to the link's type and back, and the guest's change
// callback is a host consumer that the link calls on the UI thread. The link
// keeps its control's node, so the control lives while Vesk holds the link; a
// control a parent deleted fails the link's members with a state error. The
// link is a resource: its close, or its end when Vesk lets go without one,
// closes the component library's link on the UI thread, once.
class HostLink final : public jvm::Object, public jvm::AutoCloseable {
public:
    using Update = std::function<void(const jvm::Ref& value, std::shared_ptr<jvm::Consumer> onChange)>;

    // A link over `link` of `control`: `toValue` reads a host value as the
    // link's value, `toHost` makes the host value of one. On the UI thread.
    template <class Link, class ToValue, class ToHost>
    [[nodiscard]] static std::shared_ptr<HostLink> over(std::shared_ptr<const jvm::Class> type,
                                                        std::shared_ptr<HostNode> control, std::unique_ptr<Link> link,
                                                        ToValue toValue, ToHost toHost) {
        std::shared_ptr<Link> held(std::move(link));
        Update update = [link = held.get(), toValue, toHost](const jvm::Ref& value,
                                                             std::shared_ptr<jvm::Consumer> onChange) {
            if (onChange == nullptr) {
                link->update(toValue(value), nullptr);
                return;
            }
            link->update(toValue(value), [onChange = std::move(onChange), toHost](const auto& changed) {
                onChange->accept(toHost(changed));
            });
        };
        std::function<void()> unbind = [link = held.get()] { link->unbind(); };
        return std::make_shared<HostLink>(std::move(type), std::move(control), std::move(held), std::move(update),
                                          std::move(unbind));
    }

    HostLink(std::shared_ptr<const jvm::Class> type, std::shared_ptr<HostNode> control,
             std::shared_ptr<component::Closeable> link, Update update, std::function<void()> unbind);
    ~HostLink() override;

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }

    // On the UI thread, as the link's own members.
    void update(const jvm::Ref& value, std::shared_ptr<jvm::Consumer> onChange) const {
        requireControl();
        update_(value, std::move(onChange));
    }
    void unbind() const {
        requireControl();
        unbind_();
    }
    void close() override;

    // The component library's link as its own class, for members beyond the
    // link protocol (a sort link's columns): a state error for another link.
    template <class Link>
    [[nodiscard]] Link& linkAs() const {
        requireControl();
        auto* link = dynamic_cast<Link*>(link_.get());
        if (link == nullptr) {
            throw base::StateError("The link of " + type_->binaryName() + " is of another kind");
        }
        return *link;
    }

private:
    void requireControl() const;
    // Queues the link's close unless it was queued already.
    void closeLater(std::shared_ptr<component::Closeable> link);

    std::shared_ptr<const jvm::Class> type_;
    std::shared_ptr<HostNode> control_;
    std::shared_ptr<component::Closeable> link_;
    Update update_;
    std::function<void()> unbind_;
    std::atomic<bool> closed_ = false;
};

}  // namespace vesk::ui::binding
