#pragma once

#include <functional>
#include <vector>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/component_config.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Gives a widget its effective configuration: resolve() computes it now, and
// a connected instance calls its consumer whenever it may have changed: when
// the widget or an ancestor moves, when a provider on the way changes its
// configuration, or when kit preferences on the way are stored or removed.
// Used on the UI thread, where the widget tree and its listeners live.
class ConfigurationConnection final : public Closeable {
public:
    // A null node is a null error. Watches nothing and calls nothing yet.
    ConfigurationConnection(QWidget* node, std::function<void()> consumer);
    ~ConfigurationConnection() override = default;

    // Starts watching the widget's ancestor chain and calls the consumer
    // once; nothing while connected.
    void connect();
    // Stops watching, without calling the consumer; nothing while not
    // connected. May be connected again later.
    void close() override;
    [[nodiscard]] bool isConnected() const noexcept { return active_; }

    // Detaches from the chain it watched and, while connected, attaches along
    // the current one and then calls the consumer.
    void rewire();

    // The configuration of the nearest provider at or above `node` that has
    // one (the defaults when none), with font family, font size and motion
    // taken from the nearest kit preferences at or above it, when there are
    // any. Null gives the defaults.
    [[nodiscard]] static ComponentConfig resolve(const QWidget* node);

private:
    QPointer<QWidget> node_;
    std::function<void()> consumer_;
    ScopedSubscription moves_;
    std::vector<ScopedSubscription> watches_;
    bool active_ = false;
};

}  // namespace vesk::ui::component
