/*
 * Finds the App above a widget, closes widgets singly or as trees, sets inline styles and discards
 * widgets. closeTree() calls itself for the direct children and hands each widget to closeNode(),
 * which wraps whatever close() throws. The functions keep no state between calls.
 */
#include "ui/component/util.hpp"

#include <exception>
#include <string>
#include <vector>

#include <QtCore/QPointer>

#include "base/failure.hpp"
#include "execution/suppression.hpp"
#include "ui/component/app.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

void Util::requireFxThread() { component::requireFxThread(); }

App& Util::app(const QWidget* node) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    for (QWidget* ancestor = node->parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        // The nearest App decides: when it is closed the search fails here, even if an open one
        // lies further up.
        if (auto* root = dynamic_cast<App*>(ancestor)) {
            if (root->isClosed()) {
                throw base::StateError(std::string("Component root is closed"));
            }
            return *root;
        }
    }
    throw base::StateError(std::string("Node must belong to an App"));
}

void Util::closeNode(QWidget* node) {
    requireFxThread();
    // A cast of null gives null, so a null node leaves below just like a widget that is not
    // closeable.
    auto* closeable = dynamic_cast<Closeable*>(node);
    if (closeable == nullptr) {
        return;
    }
    try {
        closeable->close();
    } catch (...) {
        throw base::StateError(std::string("Component cleanup failed"), std::current_exception());
    }
}

void Util::closeTree(QWidget* node) {
    requireFxThread();
    if (node == nullptr) {
        return;
    }
    execution::FailureCollector failures;
    if (dynamic_cast<ConfigProvider*>(node) == nullptr) {
        // A child that ends while its siblings close is skipped.
        std::vector<QPointer<QWidget>> children;
        for (QWidget* child : node->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            children.emplace_back(child);
        }
        for (const auto& child : children) {
            if (child) {
                // The nested call raises what failed in the child's subtree; collecting it here
                // lets the remaining siblings and the node itself still be closed.
                failures.run([&] { closeTree(child.data()); });
            }
        }
    }
    failures.run([&] { closeNode(node); });
    failures.rethrow();
}

void Util::style(QWidget* node, const std::optional<std::string>& css) {
    if (node == nullptr) {
        throw base::MissingValueError();
    }
    NodeExtension::of(*node).style().set(css.value_or(std::string()));
}

void Util::discardLater(QWidget* node) {
    if (node == nullptr) {
        return;
    }
    node->hide();
    // Without a parent nothing else deletes the widget, so the deferred delete below is what ends
    // it.
    node->setParent(nullptr);
    node->deleteLater();
}

}  // namespace vesk::ui::component
