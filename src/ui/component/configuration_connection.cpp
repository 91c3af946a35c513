/*
 * Follows the settings that reach a widget through its chain of parents. connect() and close()
 * only switch active_ and leave the work to rewire(), which drops the old subscriptions and, while
 * active, subscribes along the present chain and calls the consumer. The consumer gets no value;
 * it can call resolve(), which walks the same chain and reads what rewire() watches.
 */
#include "ui/component/configuration_connection.hpp"

#include <optional>
#include <utility>

#include "base/failure.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

ConfigurationConnection::ConfigurationConnection(QWidget* node, std::function<void()> consumer)
    : node_(node), consumer_(std::move(consumer)) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
}

void ConfigurationConnection::connect() {
    if (!active_) {
        active_ = true;
        rewire();
    }
}

void ConfigurationConnection::close() {
    if (active_) {
        active_ = false;
        rewire();
    }
}

void ConfigurationConnection::rewire() {
    // Dropped first, because after a move the watched widgets may no longer be ancestors.
    moves_.cancel();
    watches_.clear();
    if (!active_ || node_ == nullptr) {
        return;
    }
    // One tracker tells of a move anywhere up the chain.
    moves_ = ScopedSubscription(NodeExtension::of(*node_).scene().addAncestorListener([this] { rewire(); }));
    // The walk starts at the widget itself, so its own preferences and configuration count too. A
    // provider without a configuration is also watched, as it may get one later.
    for (QWidget* member = node_; member != nullptr; member = member->parentWidget()) {
        watches_.emplace_back(
            NodeExtension::of(*member).properties().addChangeListener([this](const PropertyMap::Change& change) {
                if (change.isFor(KitEnvironment::key())) {
                    consumer_();
                }
            }));
        if (const auto* provider = dynamic_cast<const ConfigProvider*>(member)) {
            watches_.emplace_back(provider->configProperty().addInvalidationListener([this] { consumer_(); }));
        }
    }
    // Called even if the move changed no setting, so the consumer must cope with repeats.
    consumer_();
}

ComponentConfig ConfigurationConnection::resolve(const QWidget* node) {
    const KitEnvironment::Preferences* preferences = nullptr;
    const ComponentConfig* config = nullptr;
    for (const QWidget* member = node; member != nullptr; member = member->parentWidget()) {
        // The two searches are independent: preferences may come from the widget itself and the
        // configuration from a provider far above.
        if (preferences == nullptr) {
            preferences = KitEnvironment::of(*member);
        }
        if (config == nullptr) {
            if (const auto* provider = dynamic_cast<const ConfigProvider*>(member)) {
                const std::optional<ComponentConfig>& own = provider->getConfig();
                // A provider with none leaves config null, so the search goes on upwards.
                config = own ? &*own : nullptr;
            }
        }
    }
    ComponentConfig base = config != nullptr ? *config : ComponentConfig::defaults();
    if (preferences == nullptr) {
        return base;
    }
    // With a configuration of size 16, compact, radius 4 and preferences of size 18, the result is
    // size 18, compact, radius 4. The constructor checks the mix again, so a preferred size of 0
    // raises its argument error here.
    return {preferences->fontFamily(), preferences->fontSize(), base.density(),
            base.radius(),             preferences->motionEnabled(), base.locale()};
}

}  // namespace vesk::ui::component
