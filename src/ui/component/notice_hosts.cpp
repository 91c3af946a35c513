#include <memory>
#include <utility>

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include "ui/component/app.hpp"
#include "ui/component/button.hpp"
#include "ui/component/child_picking.hpp"
#include "ui/component/message.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/motion_setting.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/notification.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/text_label.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

QVBoxLayout& column(QWidget& host, int spacing) {
    auto* layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    pickOnChildrenOnly(host);
    return *layout;
}

}  // namespace

// One shown toast or card: it sits in its host's column, is registered with
// the App (which closes it when it closes) and, when closed, leaves both,
// takes the column out of the App when it was the last, and then runs the
// caller's close action.
class NoticeEntry : public Handle, public std::enable_shared_from_this<NoticeEntry> {
public:
    NoticeEntry(App& app, QWidget& layer, QWidget& notice, std::function<void()> closed)
        : app_(&app), layer_(&layer), notice_(&notice), motion_(std::make_unique<Motion>(&notice, nullptr, motionEnabledFor)),
          closed_(std::move(closed)) {}

    // Registers with the App, shows the notice as the column's lowest and
    // starts its entrance from `offset`.
    void open(const QPoint& offset) {
        app_->own(*this);
        if (layer_->parentWidget() == nullptr) {
            app_->insertChild(*layer_);
            layer_->show();
        }
        layer_->layout()->addWidget(notice_);
        notice_->show();
        motion_->enter(offset.x(), offset.y());
    }

    void close() noexcept override {
        guarded(FailureSite::EVENT_HANDLER, [this] { end(); });
    }

protected:
    [[nodiscard]] QWidget* notice() const noexcept { return notice_; }
    // What the kind of notice stops before it leaves.
    virtual void stop() {}

private:
    void end() {
        requireFxThread();
        if (ended_) {
            return;
        }
        ended_ = true;
        // The host lets go of its entry here.
        const auto self = shared_from_this();
        motion_->close();
        stop();
        motion_.reset();
        if (notice_ != nullptr) {
            layer_->layout()->removeWidget(notice_);
            notice_->hide();
            // It may be closing from its own close button.
            notice_->deleteLater();
        }
        // A handle may outlive the window root.
        if (app_ != nullptr) {
            app_->release(*this);
            if (layer_ != nullptr && layer_->layout()->isEmpty() && layer_->parentWidget() == app_) {
                app_->removeChild(*layer_);
            }
        }
        forget();
        if (closed_) {
            const auto closed = std::exchange(closed_, {});
            closed();
        }
    }
    // Takes the entry out of its host's list.
    virtual void forget() = 0;

    QPointer<App> app_;
    QPointer<QWidget> layer_;
    QPointer<QWidget> notice_;
    std::unique_ptr<Motion> motion_;
    std::function<void()> closed_;
    bool ended_ = false;
};

class Message::Entry final : public NoticeEntry {
public:
    Entry(Message& host, QLabel& label, std::chrono::milliseconds duration, std::function<void()> closed)
        : NoticeEntry(host.app(), host, label, std::move(closed)), host_(host) {
        timer_.setSingleShot(true);
        timer_.setInterval(duration);
        connectGuarded(&timer_, &QTimer::timeout, &timer_, [this] { close(); });
    }

    void start() { timer_.start(); }

private:
    void stop() override { timer_.stop(); }
    void forget() override { std::erase_if(host_.entries_, [this](const auto& entry) { return entry.get() == this; }); }

    Message& host_;
    QTimer timer_;
};

class Notification::Entry final : public NoticeEntry {
public:
    Entry(Notification& host, QWidget& card, QWidget* content, std::function<void()> closed)
        : NoticeEntry(host.app(), host, card, std::move(closed)), host_(host), content_(content) {}

private:
    // The content is the caller's: it leaves the card before the card ends.
    void stop() override {
        if (content_ != nullptr && content_->parentWidget() == notice()) {
            content_->hide();
            content_->setParent(nullptr);
        }
    }
    void forget() override { std::erase_if(host_.entries_, [this](const auto& entry) { return entry.get() == this; }); }

    Notification& host_;
    QPointer<QWidget> content_;
};

Message::Message(App& app) : app_(app) {
    column(*this, SPACING).setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // No larger than its toasts.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    StackPane::setAlignment(*this, Qt::AlignTop | Qt::AlignHCenter);
}

Message::~Message() = default;

std::shared_ptr<Handle> Message::show(const QString& text, std::chrono::milliseconds duration,
                                      std::function<void()> closed) {
    requireFxThread();
    QLabel* label = textLabel(text);
    NodeExtension::of(*label).styleClass().add("vesk-message");
    auto entry = std::make_shared<Entry>(*this, *label, duration, std::move(closed));
    try {
        entry->open(ENTER_OFFSET);
    } catch (...) {
        entry.reset();
        delete label;
        throw;
    }
    entries_.push_back(entry);
    entry->start();
    return entry;
}

Notification::Notification(App& app) : app_(app) {
    column(*this, SPACING);
    setMaximumWidth(WIDTH);
    StackPane::setAlignment(*this, Qt::AlignTop | Qt::AlignRight);
}

Notification::~Notification() = default;

std::shared_ptr<Handle> Notification::show(const QString& title, QWidget* content, std::function<void()> closed) {
    requireFxThread();
    auto card = std::make_unique<QWidget>();
    NodeExtension::of(*card).styleClass().add("vesk-card");
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMaximumWidth(WIDTH);
    auto& layout = *new QVBoxLayout(card.get());
    layout.setSpacing(SPACING);
    layout.addWidget(textLabel(title));
    if (content != nullptr) {
        layout.addWidget(content);
    }
    auto* closeButton = new Button(QStringLiteral("×"));
    layout.addWidget(closeButton);
    auto entry = std::make_shared<Entry>(*this, *card, content, std::move(closed));
    closeButton->setOnAction([weak = std::weak_ptr<Entry>(entry)] {
        if (const auto shown = weak.lock()) {
            shown->close();
        }
    });
    try {
        entry->open(ENTER_OFFSET);
    } catch (...) {
        // The content stays the caller's.
        if (content != nullptr) {
            content->setParent(nullptr);
        }
        throw;
    }
    card.release();
    entries_.push_back(entry);
    return entry;
}

}  // namespace vesk::ui::component
