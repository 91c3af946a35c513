#pragma once

#include <functional>
#include <memory>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// A path as a row of links separated by "/" ("vesk-breadcrumb"), each link
// running its item's action; the row is rebuilt on every change of the items.
class Breadcrumb final : public Guarded<QWidget> {
public:
    // One step of the path. Without an action its link does nothing.
    struct Item {
        QString text;
        std::function<void()> action;
    };

    static constexpr int SPACING = 4;
    static constexpr const char* SEPARATOR = "/";

    Breadcrumb();

    [[nodiscard]] ObservableList<Item>& getItems() const noexcept { return *items_; }

private:
    void rebuild();

    std::shared_ptr<ObservableList<Item>> items_ = ObservableList<Item>::make();
    ScopedSubscription itemsWatch_;
};

}  // namespace vesk::ui::component
