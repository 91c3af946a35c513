/*
 * Copies theme CSS and configuration from the providers above an owner widget into a target
 * provider outside that chain. Connecting walks the parents once, stores the providers nearest
 * first and listens to each one's CSS; a change in one rebuilds the whole merged text.
 */
#include "ui/component/theme_connection.hpp"

#include <string>

namespace vesk::ui::component {
namespace {

// The theme CSS of `providers`, given nearest first: root first, each
// followed by ";".
std::string mergedTheme(const std::vector<QPointer<ConfigProvider>>& providers) {
    std::string text;
    // Stored nearest first as [b, a], the providers yield "a;b;", so later declarations from the
    // nearer one override.
    for (auto provider = providers.rbegin(); provider != providers.rend(); ++provider) {
        // A provider ended while followed adds nothing.
        if (*provider != nullptr) {
            text += (*provider)->getThemeCss();
            text += ';';
        }
    }
    return text;
}

}  // namespace

ThemeConnection::ThemeConnection(QWidget* owner, ConfigProvider& target)
    : owner_(owner), target_(target), configuration_(owner, [this] {
          target_.setConfig(ConfigurationConnection::resolve(owner_));
      }) {}

void ThemeConnection::connect() {
    // The list doubles as the connected flag: if no provider was found, another call walks the
    // parents again.
    if (providers_.empty()) {
        for (QWidget* member = owner_; member != nullptr; member = member->parentWidget()) {
            if (auto* provider = dynamic_cast<ConfigProvider*>(member)) {
                providers_.emplace_back(provider);
                themeWatches_.emplace_back(provider->themeCssProperty().addInvalidationListener([this] { refresh(); }));
            }
        }
        refresh();
    }
    configuration_.connect();
}

void ThemeConnection::refresh() { target_.setThemeCss(mergedTheme(providers_)); }

void ThemeConnection::close() {
    themeWatches_.clear();
    providers_.clear();
    configuration_.close();
}

}  // namespace vesk::ui::component
