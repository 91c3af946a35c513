#pragma once

#include <functional>
#include <optional>
#include <string>
#include <utility>

#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/observable_value.hpp"
#include "ui/component/subscription.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

// Connects one value of a control with a reactive value of the language in
// both directions without echoes. Every render calls update() with the
// binding's value and the callback that writes the binding: the control is
// written only when it shows something else, and that write is never reported
// back. A change the user makes is reported once, to the last callback given.
template <typename T, typename Equal = SameValue<T>>
class SelectionLink final : public Closeable {
public:
    using Setter = std::function<void(const T&)>;
    using OnChange = std::function<void(const T&)>;

    // On the UI thread. A null node, then a null observable, is a null error.
    SelectionLink(QWidget* node, const ObservableValue<T>* observable, Setter setter,
                  std::function<void()> closeAction = [] {})
        : node_(checked(node)), observable_(checked(observable)), setter_(std::move(setter)),
          closeAction_(std::move(closeAction)) {
        requireFxThread();
        listener_ = ScopedSubscription(observable_.addListener([this](const T&, const T& value) { changed(value); }));
    }

    // Writes `value` into the control unless it already shows it, and makes
    // `onChange` the receiver of later user changes (also when nothing is
    // written). A failure of the setter propagates; `onChange` stays stored.
    void update(const T& value, OnChange onChange) {
        requireFxThread();
        requireOpen();
        if (!onChange) {
            throw base::MissingValueError();
        }
        onChange_ = std::move(onChange);
        if (Equal{}(observable_.get(), value)) {
            return;
        }
        const EchoGuard guard(updating_);
        setter_(value);
    }

    // Later user changes are reported to nobody; the link keeps listening.
    void unbind() {
        requireFxThread();
        requireOpen();
        onChange_ = nullptr;
    }

    void close() override {
        requireFxThread();
        if (closed_) {
            return;
        }
        closed_ = true;
        onChange_ = nullptr;
        listener_.cancel();
        closeAction_();
    }

    [[nodiscard]] QWidget& node() const noexcept { return node_; }

private:
    template <typename P>
    static P& checked(P* pointer) {
        if (pointer == nullptr) {
            throw base::MissingValueError();
        }
        return *pointer;
    }

    void requireOpen() const {
        if (closed_) {
            throw base::StateError(std::string("Selection link is closed"));
        }
    }

    void changed(const T& value) {
        if (closed_ || updating_ || !onChange_) {
            return;
        }
        // A copy: the callback may replace the stored one while it runs.
        const OnChange report = onChange_;
        report(value);
    }

    QWidget& node_;
    const ObservableValue<T>& observable_;
    Setter setter_;
    std::function<void()> closeAction_;
    ScopedSubscription listener_;
    OnChange onChange_;
    bool updating_ = false;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
