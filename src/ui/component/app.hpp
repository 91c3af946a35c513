#pragma once

#include <memory>
#include <vector>

#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/content_ownership.hpp"
#include "ui/component/overlay_host.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {

class Message;
class Notification;

// The root of a window's content: the window's configuration provider, which
// also holds the overlay layer above the content and the toast and
// notification hosts, and closes the resources components register with it
// while they are shown. Children bottom to top: the content, the overlay
// layer, then each host once it has shown something.
class App final : public ConfigProvider, public OverlayHost {
public:
    explicit App(QWidget* content = nullptr, ContentOwnership ownership = ContentOwnership::EXTERNAL,
                 QWidget* parent = nullptr);
    ~App() override;

    // Registers `resource` to be closed with the App; one already registered
    // keeps its place. UI thread only; after close(): "Component root is
    // closed".
    void own(Closeable& resource);
    // Forgets `resource` without closing it; nothing when it is not
    // registered. UI thread only.
    void release(const Closeable& resource);

    // Closes the registered resources, newest first, then the provider. Every
    // resource is attempted; when any fails, the state error "Component
    // cleanup failed" is raised at the end with the first failure as cause
    // and the later ones (a failure of the provider's close included)
    // suppressed in it.
    void close() override;

    [[nodiscard]] Message& getMessages() const noexcept { return *messages_; }
    [[nodiscard]] Notification& getNotifications() const noexcept { return *notifications_; }
    // The layer over the content for floating widgets (a drawer's scrim and
    // panel). Clicks where it has no child reach the content below.
    [[nodiscard]] StackPane& getOverlay() const noexcept override { return *overlay_; }

private:
    std::vector<Closeable*> owned_;
    StackPane* overlay_;
    // The hosts are not children until they first show something.
    std::unique_ptr<Message> messages_;
    std::unique_ptr<Notification> notifications_;
};

}  // namespace vesk::ui::component
