#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QPoint>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/handle.hpp"

namespace vesk::ui::component {

class App;

// The notification-card host of an App: a column of cards 8 pixels apart, at
// most 320 pixels wide, at the top right of the window, letting clicks beside
// them through to the content. It joins the App with its first card and
// leaves it with its last.
class Notification final : public Guarded<QWidget> {
public:
    static constexpr int SPACING = 8;
    static constexpr int WIDTH = 320;
    // Where a card's entrance starts, relative to its place.
    static constexpr QPoint ENTER_OFFSET{28, 0};

    explicit Notification(App& app);
    ~Notification() override;

    // Shows a card ("vesk-card") of the title, `content` and a close button
    // "×", until its handle is closed (by the button, the caller, or the App
    // closing); close() removes the card, hands the content back unparented,
    // and then runs `closed` (when given), once. UI thread only; a closed App:
    // "Component root is closed".
    std::shared_ptr<Handle> show(const QString& title, QWidget* content, std::function<void()> closed = {});
    [[nodiscard]] int getVisibleCount() const noexcept { return static_cast<int>(entries_.size()); }

    [[nodiscard]] App& app() const noexcept { return app_; }

private:
    class Entry;

    App& app_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace vesk::ui::component
