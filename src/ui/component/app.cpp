/*
 * Puts the overlay layer over the provider's content and keeps a list of registered resources in
 * order of registration. The list holds plain pointers and never deletes, so a resource must be
 * released before it is destroyed. close() empties the list, closes the resources in reverse, and
 * closes the provider last.
 */
#include "ui/component/app.hpp"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "ui/component/child_picking.hpp"
#include "ui/component/message.hpp"
#include "ui/component/notification.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

App::App(QWidget* content, ContentOwnership ownership, QWidget* parent)
    : ConfigProvider(content, ownership, parent),
      overlay_(new StackPane),
      messages_(std::make_unique<Message>(*this)),
      notifications_(std::make_unique<Notification>(*this)) {
    pickOnChildrenOnly(*overlay_);
    insertChild(*overlay_);
}

App::~App() = default;

void App::own(Closeable& resource) {
    requireFxThread();
    if (isClosed()) {
        throw base::StateError(std::string("Component root is closed"));
    }
    // Compared by address, so registering twice does not lead to a second close.
    if (std::find(owned_.begin(), owned_.end(), &resource) == owned_.end()) {
        owned_.push_back(&resource);
    }
}

void App::release(const Closeable& resource) {
    requireFxThread();
    std::erase(owned_, &resource);
}

void App::close() {
    requireFxThread();
    if (isClosed()) {
        return;
    }
    // Over a copy: a resource may release itself, or others, while it closes.
    const std::vector<Closeable*> resources = std::exchange(owned_, {});
    std::vector<std::exception_ptr> failed;
    for (auto resource = resources.rbegin(); resource != resources.rend(); ++resource) {
        try {
            (*resource)->close();
        } catch (...) {
            // Kept rather than thrown, so the remaining resources still get their close().
            failed.push_back(std::current_exception());
        }
    }
    execution::FailureCollector failures;
    if (!failed.empty()) {
        // If three resources fail, the first failure met becomes the cause and the other two are
        // added as suppressed.
        base::StateError cleanup(std::string("Component cleanup failed"), failed.front());
        for (auto later = failed.begin() + 1; later != failed.end(); ++later) {
            cleanup.addSuppressed(*later);
        }
        failures.add(std::make_exception_ptr(std::move(cleanup)));
    }
    // Runs whether or not a resource failed; errors surface at rethrow().
    failures.run([&] { ConfigProvider::close(); });
    failures.rethrow();
}

}  // namespace vesk::ui::component
