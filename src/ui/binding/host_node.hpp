#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <utility>

#include <QPointer>
#include <QWidget>

#include "base/failure.hpp"
#include "jvm/functional.hpp"
#include "jvm/host_class.hpp"
#include "jvm/object.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::binding {

// A widget of the component library as the binding runtime sees it: a host
// object of its binding class. The node keeps the widget alive while Vesk
// holds it; when the last holder lets go, a widget that no parent owns is
// deleted (later, on the widget's own thread), one that a parent owns stays
// the parent's.
class HostNode : public jvm::Object {
public:
    // Whether Vesk's last holder may end the widget: a borrowed node's widget
    // is its host object's, which ends it.
    enum class Hold { OWNED, BORROWED };

    HostNode(std::shared_ptr<const jvm::Class> type, QWidget* widget, Hold hold = Hold::OWNED);
    ~HostNode() override;

    // A new widget handed to Vesk, made on the UI thread: elsewhere, or with no
    // application object, a state error before anything is made. The node of
    // a closable binding class is a `ClosableNode`.
    template <class W, class... Arguments>
    [[nodiscard]] static std::shared_ptr<HostNode> create(std::shared_ptr<const jvm::Class> type,
                                                          Arguments&&... arguments) {
        component::requireFxThread();
        return made(std::move(type), new W(std::forward<Arguments>(arguments)...));
    }

    // The same for a widget a factory of the component library makes.
    template <class Factory>
    [[nodiscard]] static std::shared_ptr<HostNode> createWith(std::shared_ptr<const jvm::Class> type, Factory factory) {
        component::requireFxThread();
        return made(std::move(type), factory().release());
    }

    // The node of a widget the library handed out: the one Vesk holds, else a
    // new one of `type`. One node a widget, so its last holder is the
    // widget's. On the UI thread.
    [[nodiscard]] static std::shared_ptr<HostNode> of(QWidget& widget, std::shared_ptr<const jvm::Class> type);

    // The node of a widget a host object owns and lends out: the one Vesk
    // holds, else a new borrowed one. On the UI thread.
    [[nodiscard]] static std::shared_ptr<HostNode> borrowed(QWidget& widget, std::shared_ptr<const jvm::Class> type);

    [[nodiscard]] const jvm::Class& hostClass() const noexcept override { return *type_; }

    // The widget; none when something else deleted it.
    [[nodiscard]] QWidget* widget() const noexcept { return widget_.data(); }

    // The widget as its own class: a state error once it is gone.
    template <class W>
    [[nodiscard]] W& as() const {
        auto* widget = dynamic_cast<W*>(widget_.data());
        if (widget == nullptr) {
            throw base::StateError("The widget of " + type_->binaryName() + " was deleted");
        }
        return *widget;
    }

protected:
    // Closes a closable widget on the UI thread, without waiting; nothing once it is gone.
    void closeWidgetLater() const;

private:
    [[nodiscard]] static std::shared_ptr<HostNode> made(std::shared_ptr<const jvm::Class> type, QWidget* widget,
                                                        Hold hold = Hold::OWNED);
    [[nodiscard]] static std::shared_ptr<HostNode> held(QWidget& widget, std::shared_ptr<const jvm::Class> type,
                                                        Hold hold);

    std::shared_ptr<const jvm::Class> type_;
    QPointer<QWidget> widget_;
    Hold hold_;
};

// The node of a widget whose binding class is closable (`App`, `Button`): the
// host's closable object, so the binding runtime makes it a resource. Its
// first close closes the widget on the UI thread, without waiting
// (docs/ui-toolkit.md, "The UI thread of a program"); later ones do nothing,
// whoever makes them.
class ClosableNode final : public HostNode, public jvm::AutoCloseable {
public:
    using HostNode::HostNode;
    void close() override {
        if (!closed_.exchange(true)) {
            closeWidgetLater();
        }
    }

private:
    std::atomic<bool> closed_ = false;
};

// The widget of a possibly absent node argument.
[[nodiscard]] inline QWidget* widgetOf(const std::shared_ptr<HostNode>& node) noexcept {
    return node ? node->widget() : nullptr;
}

// The widget of a node element of a host list: none is a null error, another
// object a cast failure.
[[nodiscard]] QWidget& elementWidget(const jvm::Ref& value);

}  // namespace vesk::ui::binding
