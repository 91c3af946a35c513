#pragma once

#include <functional>
#include <utility>

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

// What the pop-over, the modal and the drawer do alike as they stop showing
// and as they close: the hidden action, run after every hide of a shown
// pop-up whatever hid it; the focus given back to the widget that had it;
// and close(), which hides, ends the motion and closes the content once.
class PopupEnd final {
public:
    void setOnHidden(std::function<void()> action) { onHidden_ = std::move(action); }

    // Runs the hidden action, if any.
    void hidden() const;

    // Gives the focus back to the widget `focus` holds (it is left null),
    // when that widget is still in a window.
    static void returnFocus(QPointer<QWidget>& focus);

    [[nodiscard]] bool isClosed() const noexcept { return closed_; }
    // Closed without the sequence: what it would release has ended.
    void markClosed() noexcept { closed_ = true; }

    // On the UI thread. The first call marks the pop-up closed, then hides
    // it, ends its motion and closes its content; later calls do nothing.
    template <typename Hide>
    void close(Hide hide, Motion& motion, Closeable& content) {
        requireFxThread();
        if (closed_) {
            return;
        }
        closed_ = true;
        hide();
        motion.close();
        content.close();
    }

private:
    std::function<void()> onHidden_;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
