#pragma once

#include <chrono>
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

// The toast host of an App: a column of toasts 8 pixels apart, the newest
// lowest, centred at the top of the window, as large as its toasts, letting
// clicks beside them through to the content. It joins the App with its first
// toast and leaves it with its last.
class Message final : public Guarded<QWidget> {
public:
    static constexpr int SPACING = 8;
    // Where a toast's entrance starts, relative to its place.
    static constexpr QPoint ENTER_OFFSET{0, -12};
    static constexpr std::chrono::milliseconds DEFAULT_DURATION{3000};

    explicit Message(App& app);
    ~Message() override;

    // Shows `text` ("vesk-message") for `duration`, then closes it; closing it
    // earlier, or closing the App, ends it too. The handle's close() removes
    // the toast and then runs `closed` (when given), once. UI thread only; a
    // closed App: "Component root is closed".
    std::shared_ptr<Handle> show(const QString& text, std::chrono::milliseconds duration,
                                 std::function<void()> closed = {});
    // A toast of DEFAULT_DURATION.
    std::shared_ptr<Handle> success(const QString& text) { return show(text, DEFAULT_DURATION); }
    [[nodiscard]] int getVisibleCount() const noexcept { return static_cast<int>(entries_.size()); }

    [[nodiscard]] App& app() const noexcept { return app_; }

private:
    class Entry;

    App& app_;
    std::vector<std::shared_ptr<Entry>> entries_;
};

}  // namespace vesk::ui::component
