/*
 * Keeps at most one handle to a shown toast or card in step with a stored wish. Setters take down
 * a notice that no longer fits, store the new state and call reconcile(), which shows one if the
 * conditions hold. Takedowns started here run through hideNotice(), whose flag keeps the close
 * action from reporting them.
 */
#include "ui/component/notice_host.hpp"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include <QtCore/QScopeGuard>

#include "base/failure.hpp"
#include "ui/component/app.hpp"
#include "ui/component/message.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/notification.hpp"
#include "ui/component/ui_thread.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {

std::unique_ptr<NoticeHost> NoticeHost::message() { return std::make_unique<NoticeHost>(false); }

std::unique_ptr<NoticeHost> NoticeHost::notification() { return std::make_unique<NoticeHost>(true); }

NoticeHost::NoticeHost(bool notification) : notification_(notification) {
    NodeExtension::of(*this).managed().set(false);
    setVisible(false);
    sceneWatch_ = ScopedSubscription(NodeExtension::of(*this).scene().window().addListener([this](QWidget*, QWidget*) {
        // A notice follows its host into another window.
        hideNotice();
        reconcile();
    }));
}

NoticeHost::~NoticeHost() {
    closed_ = true;
    hideNotice();
}

void NoticeHost::update(const std::optional<QString>& text, double durationMs, bool open,
                        std::function<void()> onClosed) {
    requireFxThread();
    if (closed_) {
        throw base::StateError(std::string("Notice is closed"));
    }
    if (!std::isfinite(durationMs) || durationMs <= 0) {
        throw base::ArgumentError(std::string("Duration must be positive"));
    }
    if (!text || !onClosed) {
        throw base::MissingValueError();
    }
    if (*text != text_ || durationMs != duration_) {
        hideNotice();
    }
    text_ = *text;
    duration_ = durationMs;
    open_ = open;
    // The close action reads this field when the notice ends, so a notice already on screen
    // reports to the newest action.
    onClosed_ = std::move(onClosed);
    reconcile();
}

void NoticeHost::content(QWidget* node) {
    requireFxThread();
    if (node == content_) {
        return;
    }
    hideNotice();
    content_ = node;
    reconcile();
}

void NoticeHost::reconcile() {
    if (closed_ || !open_ || NodeExtension::of(*this).scene().window().get() == nullptr) {
        hideNotice();
        return;
    }
    // A card without content waits here; content() calls back once there is some.
    if (handle_ != nullptr || (notification_ && content_ == nullptr)) {
        return;
    }
    App& app = Util::app(this);
    auto closed = [this] {
        handle_ = nullptr;
        if (!closed_ && !hiding_) {
            open_ = false;
            // The copy keeps the running function alive if it calls update() or close(), which
            // replace the member.
            const auto onClosed = onClosed_;
            onClosed();
        }
    };
    if (notification_) {
        handle_ = app.getNotifications().show(text_, content_, std::move(closed));
    } else {
        // Whole milliseconds, at least one, at most what a timer holds.
        const double clamped = std::clamp(duration_, 1.0, static_cast<double>(INT_MAX));
        // Clamping comes first because llround needs a value that fits its result: 0.2 becomes 1,
        // 2500.6 becomes 2501, and 1e300 becomes INT_MAX.
        const auto duration = std::chrono::milliseconds(std::llround(clamped));
        handle_ = app.getMessages().show(text_, duration, std::move(closed));
    }
}

void NoticeHost::hideNotice() {
    if (handle_ == nullptr) {
        return;
    }
    hiding_ = true;
    // Resets both fields even if the close action never ran, so a later reconcile() can show a
    // notice again.
    const auto cleared = qScopeGuard([this] {
        handle_ = nullptr;
        hiding_ = false;
    });
    // A copy: its close action lets go of the handle.
    const std::shared_ptr<Handle> handle = handle_;
    handle->close();
}

void NoticeHost::dismiss() {
    requireFxThread();
    // Cleared so that a later window or content change does not bring the notice back.
    open_ = false;
    hideNotice();
}

void NoticeHost::close() {
    requireFxThread();
    if (closed_) {
        return;
    }
    closed_ = true;
    sceneWatch_.cancel();
    hideNotice();
    content_ = nullptr;
    // An empty action releases what the old one captured and stays callable.
    onClosed_ = [] {};
}

}  // namespace vesk::ui::component
