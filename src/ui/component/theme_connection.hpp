#pragma once

#include <vector>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Keeps the provider of a pop-up or overlay (the target) in step with the
// node it belongs to in the window's tree (the owner), which is not its
// ancestor: the target takes the owner's effective configuration as its own,
// and the theme CSS of every provider at and above the owner, merged root
// first with ";" after each, so the nearest provider's declarations win as
// they would in the window.
//
// The theme sources are collected at connect(); a move of the owner under
// other providers is followed for the configuration at once, for the theme
// at the next close() and connect(). Failures of the target (a closed one)
// propagate. UI thread only.
class ThemeConnection final : public Closeable {
public:
    // A null owner is a null error. Follows nothing yet.
    ThemeConnection(QWidget* owner, ConfigProvider& target);
    ~ThemeConnection() override = default;

    // Collects the providers at and above the owner, writes the merged theme
    // and the configuration into the target, and follows both. Nothing while
    // connected.
    void connect();
    // Writes the merged theme of the collected providers into the target; ""
    // when there are none.
    void refresh();
    // Stops following; the target keeps what it last received. May be
    // connected again.
    void close() override;

private:
    QPointer<QWidget> owner_;
    ConfigProvider& target_;
    ConfigurationConnection configuration_;
    // Nearest first; empty while not connected.
    std::vector<QPointer<ConfigProvider>> providers_;
    std::vector<ScopedSubscription> themeWatches_;
};

}  // namespace vesk::ui::component
