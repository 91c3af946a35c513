#pragma once

#include <QtWidgets/QWidget>

#include "ui/component/dropdown.hpp"

namespace vesk::testing {

// The proxy page: a breadcrumb followed by the page's actions in a dropdown,
// above the proxy card.
struct ProxyPage {
    QWidget* page;
    ui::component::Dropdown* actions;
};
[[nodiscard]] ProxyPage proxyPage();

// The content of the proxy's settings drawer.
[[nodiscard]] QWidget* proxySettings();

}  // namespace vesk::testing
