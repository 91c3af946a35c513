#pragma once

#include <utility>

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QTreeView>

#include "base/failure.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"
#include "ui/component/themed_item_delegate.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/tree_model.hpp"

namespace vesk::ui::component {

// A Qt tree view over a tree of option items ("tree-view"), with the root
// shown as the top row or hidden. The selected item is the property
// "selectedItem" (an item of the current tree, or null): a click stores the
// row's item there, and what is stored there is selected (the hidden root
// can be stored; no row shows it). A new root clears the selection and is
// expanded.
template <OptionValue T>
class TreeView : public Guarded<QTreeView> {
public:
    using Item = TreeItem<T>;

    TreeView(typename Item::Ptr root, bool showRoot) : showRoot_(showRoot) {
        setHeaderHidden(true);
        setItemDelegate(new ThemedItemDelegate(this));
        setSelectionMode(QAbstractItemView::SingleSelection);
        NodeExtension::of(*this).styleClass().add("tree-view");
        selectedItem_.addListener([this](Item*, Item* item) { showSelection(item); });
        setRoot(std::move(root));
    }

    [[nodiscard]] Item& getRoot() const noexcept { return model_->root(); }
    [[nodiscard]] typename Item::Ptr rootPointer() const noexcept { return rootPointer_; }

    // Shows the tree of `root` (required) in place of the current one.
    void setRoot(typename Item::Ptr root) {
        static_cast<void>(base::requirePresent(root, "root"));
        rootPointer_ = root;
        auto* next = new TreeModel<T>(std::move(root), showRoot_, this);
        next->setCheckable(model_ != nullptr && model_->isCheckable());
        TreeModel<T>* previous = std::exchange(model_, next);
        selectedItem_.set(nullptr);
        // The view makes a selection model per model and keeps the old one.
        QItemSelectionModel* previousSelection = selectionModel();
        setModel(model_);
        delete previousSelection;
        delete previous;
        connectGuarded(selectionModel(), &QItemSelectionModel::currentChanged, this,
                       [this](const QModelIndex& current) { picked(current); });
        if (showRoot_) {
            expand(model_->indexOf(model_->root()));
        }
    }

    [[nodiscard]] Property<Item*>& selectedItemProperty() noexcept { return selectedItem_; }
    [[nodiscard]] Item* getSelectedItem() const noexcept { return selectedItem_.get(); }

    [[nodiscard]] TreeModel<T>& treeModel() const noexcept { return *model_; }

protected:
    void setItemsCheckable(bool checkable) { model_->setCheckable(checkable); }

    // The rows' own width: the one column stretches over the viewport, so
    // its section says nothing about the content.
    [[nodiscard]] QSize viewportSizeHint() const override {
        return {sizeHintForColumn(0), QTreeView::viewportSizeHint().height()};
    }

private:
    void picked(const QModelIndex& current) {
        if (!syncing_) {
            selectedItem_.set(current.isValid() ? &model_->itemAt(current) : nullptr);
        }
    }

    void showSelection(Item* item) {
        const EchoGuard guard(syncing_);
        const QModelIndex at = item == nullptr ? QModelIndex() : model_->indexOf(*item);
        if (at.isValid()) {
            selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect);
        } else {
            selectionModel()->clear();
        }
    }

    bool showRoot_;
    typename Item::Ptr rootPointer_;
    TreeModel<T>* model_ = nullptr;
    Property<Item*> selectedItem_{this, "selectedItem", nullptr};
    bool syncing_ = false;
};

}  // namespace vesk::ui::component
