#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <QtCore/QItemSelectionModel>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_list_model.hpp"
#include "ui/component/option_value.hpp"

namespace vesk::ui::component {

// Chooses a subset of options by moving them between two lists ("vesk-
// transfer"): the available options on the left, the chosen ones on the
// right, and between them "→" (move the rows selected on the left to the
// right) and "←" (back). Items compare by equality, but every move takes
// the very rows it names, so of equal options exactly as many move as were
// selected and none is lost.
template <OptionValue T>
class Transfer final : public Guarded<QWidget> {
public:
    explicit Transfer(std::vector<T> options = {})
        : available_(ObservableList<T>::make(std::move(options))), chosen_(ObservableList<T>::make()),
          availableView_(listView(available_)), chosenView_(listView(chosen_)),
          toChosen_(new QPushButton(QStringLiteral("→"))), toAvailable_(new QPushButton(QStringLiteral("←"))) {
        connectGuarded(static_cast<QAbstractButton*>(toChosen_), &QAbstractButton::clicked, this,
                       [this] { move(*availableView_, *available_, *chosen_); });
        connectGuarded(static_cast<QAbstractButton*>(toAvailable_), &QAbstractButton::clicked, this,
                       [this] { move(*chosenView_, *chosen_, *available_); });
        auto* buttons = new QVBoxLayout;
        buttons->addStretch();
        buttons->addWidget(toChosen_);
        buttons->addWidget(toAvailable_);
        buttons->addStretch();
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(availableView_);
        row->addLayout(buttons);
        row->addWidget(chosenView_);
        for (QPushButton* button : {toChosen_, toAvailable_}) {
            NodeExtension::of(*button).styleClass().add("button");
        }
        NodeExtension::of(*this).styleClass().add("vesk-transfer");
    }

    // Moves the first available item equal to `item` to the end of the
    // chosen ones; none: the argument error "Item is not available".
    void select(const T& item) { moveFirst(item, *available_, *chosen_, "Item is not available"); }

    // Moves the first chosen item equal to `item` to the end of the available
    // ones; none: the argument error "Item is not selected".
    void remove(const T& item) { moveFirst(item, *chosen_, *available_, "Item is not selected"); }

    // Makes `options` the options: the chosen items keep their order and
    // lose only what the options no longer hold (of equal items, those beyond
    // the count the options hold); the available items become the options in
    // their order, less one occurrence for every chosen item.
    void setItems(const std::vector<T>& options) {
        ValueCounts<T> remaining(options);
        std::vector<T> chosen;
        for (const T& item : chosen_->items()) {
            if (remaining.take(item)) {
                chosen.push_back(item);
            }
        }
        ValueCounts<T> taken(chosen);
        std::vector<T> available;
        for (const T& option : options) {
            if (!taken.take(option)) {
                available.push_back(option);
            }
        }
        if (chosen != chosen_->items()) {
            chosen_->setAll(std::move(chosen));
        }
        available_->setAll(std::move(available));
    }

    [[nodiscard]] const ReadOnlyList<T>& getAvailableItems() const noexcept { return *available_; }
    [[nodiscard]] const ReadOnlyList<T>& getSelectedItems() const noexcept { return *chosen_; }

    [[nodiscard]] QListView& availableView() const noexcept { return *availableView_; }
    [[nodiscard]] QListView& chosenView() const noexcept { return *chosenView_; }
    [[nodiscard]] QPushButton& toChosenButton() const noexcept { return *toChosen_; }
    [[nodiscard]] QPushButton& toAvailableButton() const noexcept { return *toAvailable_; }

private:
    QListView* listView(const std::shared_ptr<ObservableList<T>>& items) {
        auto* view = new Guarded<QListView>;
        view->setModel(new OptionListModel<T>(items, {}, view));
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        NodeExtension::of(*view).styleClass().add("list-view");
        return view;
    }

    static void moveFirst(const T& item, ObservableList<T>& from, ObservableList<T>& to, const char* missing) {
        if (!from.remove(item)) {
            throw base::ArgumentError(std::string(missing));
        }
        to.add(item);
    }

    // Moves the rows selected in `view`, in the order its selection lists
    // them, from `from` to the end of `to`.
    static void move(const QListView& view, ObservableList<T>& from, ObservableList<T>& to) {
        std::vector<std::size_t> rows;
        for (const QModelIndex& index : view.selectionModel()->selectedRows()) {
            rows.push_back(static_cast<std::size_t>(index.row()));
        }
        if (rows.empty()) {
            return;
        }
        std::vector<T> moved;
        for (const std::size_t row : rows) {
            moved.push_back(from.at(row));
        }
        std::vector<bool> leaving(from.size());
        for (const std::size_t row : rows) {
            leaving[row] = true;
        }
        // removeIf tests the elements in order.
        std::size_t position = 0;
        from.removeIf([&leaving, &position](const T&) { return leaving[position++]; });
        to.addAll(std::move(moved));
    }

    std::shared_ptr<ObservableList<T>> available_;
    std::shared_ptr<ObservableList<T>> chosen_;
    QListView* availableView_;
    QListView* chosenView_;
    QPushButton* toChosen_;
    QPushButton* toAvailable_;
};

}  // namespace vesk::ui::component
