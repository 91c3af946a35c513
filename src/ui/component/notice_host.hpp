#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/handle.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// Where the kit's toast or notification widget stands: an invisible widget
// that takes no space and only finds its window. It shows one toast or card
// through the App of its window while the kit wants it open and it is in a
// window, and reports a notice that closed by itself (its time ran out, its
// close button, the App closing) once, after setting open to false. Closings
// it causes itself (open false, a new text, duration or content, another
// window, close()) are not reported.
class NoticeHost final : public QWidget, public Closeable {
public:
    static constexpr double DEFAULT_DURATION_MS = 3000;

    [[nodiscard]] static std::unique_ptr<NoticeHost> message();
    [[nodiscard]] static std::unique_ptr<NoticeHost> notification();

    explicit NoticeHost(bool notification);
    ~NoticeHost() override;

    // The kit's wish: the toast's text (the card's title), how long a toast
    // shows, whether it is open, and its close action. Every argument is
    // checked before anything changes: closed: "Notice is closed"; a duration
    // that is not a finite number above 0: "Duration must be positive"; an
    // absent text or action: a null error. A new text or duration replaces a
    // shown notice; open and the action alone leave it as it is. UI thread
    // only.
    void update(const std::optional<QString>& text, double durationMs, bool open, std::function<void()> onClosed);
    // The card's content; a new one replaces a shown card. UI thread only.
    void content(QWidget* node);
    // Takes the notice down and sets open to false, without a report. UI
    // thread only.
    void dismiss();
    // Takes the notice down without a report and forgets the action.
    // Idempotent. UI thread only.
    void close() override;

    [[nodiscard]] bool isOpen() const noexcept { return open_; }
    [[nodiscard]] bool isNoticeShown() const noexcept { return handle_ != nullptr; }

private:
    void reconcile();
    void hideNotice();

    const bool notification_;
    QString text_;
    QPointer<QWidget> content_;
    std::shared_ptr<Handle> handle_;
    std::function<void()> onClosed_ = [] {};
    ScopedSubscription sceneWatch_;
    double duration_ = DEFAULT_DURATION_MS;
    bool open_ = false;
    bool closed_ = false;
    bool hiding_ = false;
};

}  // namespace vesk::ui::component
