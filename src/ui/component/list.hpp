#pragma once

#include <algorithm>
#include <memory>
#include <vector>

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QListView>

#include "ui/component/echo_guard.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_list_model.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/property.hpp"
#include "ui/component/required.hpp"
#include "ui/component/selection_link.hpp"

namespace vesk::ui::component {

// The plain list ("vesk-list"): its items shown by their text, one selected
// at most. The selected item is the property "selected" (the absent value
// when nothing is selected), kept in step with the view's selection both
// ways.
template <OptionValue T>
class List final : public Guarded<QListView> {
public:
    explicit List(QWidget* parent = nullptr) : Guarded<QListView>(parent), model_(new OptionListModel<T>(items_, {}, this)) {
        NodeExtension::of(*this).styleClass().add("vesk-list");
        setModel(model_);
        setSelectionMode(QAbstractItemView::SingleSelection);
        connectGuarded(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { viewChanged(); });
        selected_.addListener([this](const T&, const T& value) { showSelected(value); });
    }

    [[nodiscard]] ObservableList<T>& getItems() const noexcept { return *items_; }
    [[nodiscard]] Property<T>& selectedProperty() noexcept { return selected_; }
    [[nodiscard]] const T& getSelected() const noexcept { return selected_.get(); }

private:
    void viewChanged() {
        if (syncing_) {
            return;
        }
        const QModelIndexList rows = selectionModel()->selectedRows();
        const EchoGuard guard(syncing_);
        selected_.set(rows.isEmpty() ? T{} : model_->valueAt(rows.front().row()));
    }

    void showSelected(const T& value) {
        if (syncing_) {
            return;
        }
        const EchoGuard guard(syncing_);
        const std::ptrdiff_t row = value == T{} ? -1 : items_->indexOf(value);
        if (row < 0) {
            selectionModel()->clearSelection();
        } else {
            selectionModel()->select(model_->index(static_cast<int>(row)), QItemSelectionModel::ClearAndSelect);
        }
    }

    std::shared_ptr<ObservableList<T>> items_ = ObservableList<T>::make();
    OptionListModel<T>* model_;
    Property<T> selected_{this, "selected"};
    bool syncing_ = false;
};

// Makes `items` the list's items, only when they differ, in one change; a
// selected item that is still there is selected again.
template <OptionValue T>
void items(List<T>* list, const std::vector<T>& items) {
    List<T>& target = *required(list);
    const T selected = target.getSelected();
    if (target.getItems().items() == items) {
        return;
    }
    target.getItems().setAll(items);
    if (selected != T{} && std::find(items.begin(), items.end(), selected) != items.end()) {
        target.selectedProperty().set(selected);
    }
}

// The selected item, linked to the language: the absent value clears the
// selection, another selects its first row.
template <OptionValue T>
[[nodiscard]] std::unique_ptr<SelectionLink<T>> selected(List<T>* list) {
    List<T>& target = *required(list);
    return std::make_unique<SelectionLink<T>>(&target, &target.selectedProperty(),
                                              [&target](const T& value) { target.selectedProperty().set(value); });
}

}  // namespace vesk::ui::component
