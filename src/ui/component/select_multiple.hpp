#pragma once

#include <memory>
#include <string>
#include <utility>

#include <QtCore/QString>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/triggered_popover.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/filtered_list.hpp"
#include "ui/component/input.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_list_model.hpp"
#include "ui/component/option_search.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/select.hpp"
#include "ui/component/themed_item_delegate.hpp"

namespace vesk::ui::component {

namespace detail {

// The option list of the multiple select: a click on a row, or Space on the
// current row, toggles its tick.
class OptionCheckList final : public Guarded<QListView> {
public:
    using Toggle = std::function<void(const QModelIndex&)>;

    explicit OptionCheckList(Toggle toggle) : toggle_(std::move(toggle)) {
        NodeExtension::of(*this).styleClass().add("list-view");
        setItemDelegate(new ThemedItemDelegate(this));
        setSelectionMode(QAbstractItemView::NoSelection);
        connectGuarded(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) { toggle_(index); });
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Select) && currentIndex().isValid()) {
            toggle_(currentIndex());
            return;
        }
        QListView::keyPressEvent(event);
    }

private:
    Toggle toggle_;
};

}  // namespace detail

// A button ("Select options", else "2 selected") that opens a pop-over with
// a search field and the options as ticked rows, for choosing any number of
// options ("vesk-multiple-select"). The chosen options are kept in the order
// chosen, without repeats; options that leave the options list leave the
// choice too. The control leaving its window closes the pop-over for good.
template <OptionValue T>
class Select<T>::Multiple final : public Guarded<QWidget> {
public:
    static constexpr const char* NO_SELECTION = "Select options";
    // The option list fits its rows up to this height, then scrolls.
    static constexpr int MAXIMUM_LIST_HEIGHT = 240;

    explicit Multiple(std::shared_ptr<ObservableList<T>> options)
        : options_(base::requirePresent(std::move(options), "options")), selected_(ObservableList<T>::make()),
          filtered_(std::make_shared<FilteredList<T>>(options_)),
          model_(new OptionListModel<T>(filtered_, [this](const T& option) { return selected_->contains(option); },
                                        this)),
          trigger_(new DropDownButton(QString::fromLatin1(NO_SELECTION))), panel_(std::make_unique<QWidget>()),
          searchField_(new TextField),
          list_(new detail::OptionCheckList([this](const QModelIndex& index) { toggle(index); })) {
        list_->setModel(model_);
        list_->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        list_->setMaximumHeight(MAXIMUM_LIST_HEIGHT);
        search_ = filterBySearch(*searchField_, *filtered_);
        selectedListener_ = ScopedSubscription(selected_->addListener([this](const ListChange<T>&) { selectionChanged(); }));
        optionsListener_ = ScopedSubscription(options_->addListener([this](const ListChange<T>&) { prune(); }));

        auto* column = new QVBoxLayout(panel_.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(searchField_);
        column->addWidget(list_);
        triggeredPopover_ = std::make_unique<TriggeredPopover>(*this, *trigger_, *panel_);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        row->addWidget(trigger_);
        NodeExtension::of(*this).styleClass().add("vesk-multiple-select");
    }

    // Appends `value` to the choice unless chosen already; a value that no
    // option holds is the argument error "Unknown option".
    void select(const T& value) {
        if (!options_->contains(value)) {
            throw base::ArgumentError(std::string("Unknown option"));
        }
        if (!selected_->contains(value)) {
            selected_->add(value);
        }
    }

    // Takes `value` out of the choice; nothing when it is not chosen.
    void deselect(const T& value) { selected_->remove(value); }

    [[nodiscard]] ObservableList<T>& getOptions() const noexcept { return *options_; }
    [[nodiscard]] const ReadOnlyList<T>& getSelectedItems() const noexcept { return *selected_; }
    [[nodiscard]] TextField& getSearchField() const noexcept { return *searchField_; }
    [[nodiscard]] QListView& optionList() const noexcept { return *list_; }
    [[nodiscard]] QPushButton& trigger() const noexcept { return *trigger_; }
    [[nodiscard]] Popover& popover() const noexcept { return triggeredPopover_->popover(); }

private:
    void toggle(const QModelIndex& index) {
        const T& option = model_->valueAt(index.row());
        if (selected_->contains(option)) {
            deselect(option);
        } else {
            select(option);
        }
    }

    void prune() {
        const ValueCounts<T> present(options_->items());
        selected_->removeIf([&present](const T& option) { return !present.contains(option); });
    }

    void selectionChanged() {
        trigger_->setText(selected_->empty() ? QString::fromLatin1(NO_SELECTION)
                                             : QStringLiteral("%1 selected").arg(selected_->size()));
        model_->refreshChecks();
    }

    std::shared_ptr<ObservableList<T>> options_;
    std::shared_ptr<ObservableList<T>> selected_;
    std::shared_ptr<FilteredList<T>> filtered_;
    OptionListModel<T>* model_;
    QPushButton* trigger_;
    // The pop-over's content, kept by the control (TriggeredPopover).
    std::unique_ptr<QWidget> panel_;
    TextField* searchField_;
    detail::OptionCheckList* list_;
    std::unique_ptr<TriggeredPopover> triggeredPopover_;
    ScopedSubscription search_;
    ScopedSubscription selectedListener_;
    ScopedSubscription optionsListener_;
};

}  // namespace vesk::ui::component
