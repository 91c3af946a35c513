#pragma once

#include <optional>
#include <string>

#include <QtWidgets/QWidget>

namespace vesk::ui::component {

class App;

// The rules the classes of the library share: the UI-thread check, the
// window root of a widget, and closing widgets and widget trees with one
// failure policy.
class Util final {
public:
    Util() = delete;

    // Fails with the state error "JavaFX application thread required" off
    // the UI thread.
    static void requireFxThread();

    // The window root above `node` (the node itself is not considered). A
    // null node is a null error; a closed root fails with the state error
    // "Component root is closed", none with "Node must belong to an App".
    [[nodiscard]] static App& app(const QWidget* node);

    // Closes `node` when it is closeable; a failure of its close() is raised
    // as the cause of the state error "Component cleanup failed". Nothing for
    // null. UI thread only.
    static void closeNode(QWidget* node);

    // Closes `node`'s subtree depth first, children before their parent in
    // child order, and then `node`; a provider is closed as one widget (its
    // own close decides about its content). Every widget is attempted: the
    // first failure is raised with the later ones suppressed in it. Nothing
    // for null. UI thread only.
    static void closeTree(QWidget* node);

    // Takes `node` out of its parent at once and ends it when control is back
    // in the event loop, as a signal of it or of a child may still be
    // running. Nothing for null.
    static void discardLater(QWidget* node);

    // Replaces the whole inline style of `node`; none clears it. A null node
    // is a null error.
    static void style(QWidget* node, const std::optional<std::string>& css);
};

}  // namespace vesk::ui::component
