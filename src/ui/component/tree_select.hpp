#pragma once

#include <memory>
#include <string>
#include <utility>

#include <QtCore/QString>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/triggered_popover.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/tree_view.hpp"

namespace vesk::ui::component {

// A drop-down selector over a tree of values ("vesk-tree-select"): a button
// showing the chosen value's text form, or the prompt while none is chosen,
// that opens a pop-over with the option tree (its root hidden). Choosing an
// item sets the read-only "value" and hides the pop-over. A new option tree
// keeps an equal value chosen (the first match breadth first) without a
// change of "value"; without one the choice is cleared. The control leaving
// its window closes the pop-over for good.
template <OptionValue T>
class TreeSelect final : public Guarded<QWidget> {
public:
    using Item = TreeItem<T>;

    static constexpr const char* DEFAULT_PROMPT = "Select item";
    static constexpr int MINIMUM_WIDTH = 160;
    // The option tree fits its rows up to this height, then scrolls.
    static constexpr int MAXIMUM_TREE_HEIGHT = 280;

    explicit TreeSelect(typename Item::Ptr root)
        : treeView_(std::make_unique<TreeView<T>>(base::requirePresent(std::move(root), "root"), false)),
          button_(new DropDownButton(promptText_.get())) {
        treeView_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        treeView_->setMaximumHeight(MAXIMUM_TREE_HEIGHT);
        button_->setMinimumWidth(MINIMUM_WIDTH);
        promptText_.addListener([this](const QString&, const QString& prompt) {
            if (value_.get() == T{}) {
                button_->setText(prompt);
            }
        });
        triggeredPopover_ = std::make_unique<TriggeredPopover>(*this, *button_, *treeView_);
        treeView_->selectedItemProperty().addListener([this](Item*, Item* item) {
            if (!syncing_) {
                chosen(item);
            }
        });
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(button_);
        NodeExtension::of(*this).styleClass().add("vesk-tree-select");
    }

    // Chooses `item`, which must be the root or lie below it, else the
    // argument error "Item is outside tree".
    void select(Item& item) {
        if (!item.isWithin(treeView_->getRoot())) {
            throw base::ArgumentError(std::string("Item is outside tree"));
        }
        treeView_->selectedItemProperty().set(&item);
    }

    // Clears the choice.
    void clearSelection() { treeView_->selectedItemProperty().set(nullptr); }

    // Shows the tree of `root` (required) in place of the current one.
    void setRootItem(typename Item::Ptr root) {
        static_cast<void>(base::requirePresent(root, "root"));
        const T remembered = value_.get();
        Item* match = remembered == T{} ? nullptr : findValue(*root, remembered);
        {
            const EchoGuard guard(syncing_);
            treeView_->setRoot(std::move(root));
            treeView_->selectedItemProperty().set(match);
        }
        show(match);
    }

    [[nodiscard]] Item& getRootItem() const noexcept { return treeView_->getRoot(); }
    [[nodiscard]] Item* getSelectedItem() const noexcept { return treeView_->getSelectedItem(); }
    // The selected item's value; absent without one.
    [[nodiscard]] T getSelectedValue() const {
        const Item* item = getSelectedItem();
        return item == nullptr ? T{} : item->value();
    }
    [[nodiscard]] const ObservableValue<T>& valueProperty() const noexcept { return value_; }
    [[nodiscard]] const T& getValue() const noexcept { return value_.get(); }

    [[nodiscard]] Property<QString>& promptTextProperty() noexcept { return promptText_; }
    void setPromptText(const QString& prompt) { promptText_.set(prompt); }

    [[nodiscard]] QPushButton& button() const noexcept { return *button_; }
    // The option tree; it lives in the pop-over.
    [[nodiscard]] TreeView<T>& treeView() const noexcept { return *treeView_; }
    [[nodiscard]] Popover& popover() const noexcept { return triggeredPopover_->popover(); }

private:
    void chosen(Item* item) {
        show(item);
        if (item != nullptr) {
            popover().hide();
        }
    }

    void show(Item* item) {
        value_.set(item == nullptr ? T{} : item->value());
        button_->setText(item == nullptr ? promptText_.get() : optionText(item->value()));
    }

    Property<T> value_{this, "value"};
    Property<QString> promptText_{this, "promptText", QString::fromLatin1(DEFAULT_PROMPT)};
    // The option tree, shown in the pop-over and kept by the control (TriggeredPopover).
    std::unique_ptr<TreeView<T>> treeView_;
    QPushButton* button_;
    std::unique_ptr<TriggeredPopover> triggeredPopover_;
    bool syncing_ = false;
};

}  // namespace vesk::ui::component
