#pragma once

#include <memory>
#include <utility>

#include <QtCore/QString>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/drop_down_arrow.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/filtered_list.hpp"
#include "ui/component/input.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/option_list_model.hpp"
#include "ui/component/option_search.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/popup_look.hpp"
#include "ui/component/popup_shadow.hpp"
#include "ui/component/property.hpp"
#include "ui/component/themed_item_delegate.hpp"

namespace vesk::ui::component {

// The single-choice drop-down ("combo-box-base", "combo-box", "vesk-select")
// over a shared list of options, each shown by its text form. Its value is
// the property "value": the option the user picks is stored there, and what
// is stored there is shown. The value may be one that no option holds (the
// box then shows its text in place of a row); a change of the options never
// changes the value. Its arrow is the drawn chevron of every drop-down box,
// inside its frame and counted in its natural width.
template <OptionValue T>
class Select : public DropDownBox {
public:
    class Searchable;
    class Multiple;

    explicit Select(std::shared_ptr<const ReadOnlyList<T>> items)
        : DropDownBox(false), items_(base::requirePresent(std::move(items), "items")),
          model_(new OptionListModel<T>(items_, {}, this)) {
        setModel(model_);
        // Qt's own combo delegate draws rows as menu items, past the list
        // sheet's row padding; the library's list delegate keeps to it.
        setItemDelegate(new ThemedItemDelegate(this));
        NodeExtension::of(*this).styleClass().add("vesk-select");
        // The list's pop-up window is the view's container, clear outside
        // its rounded corners when themed.
        view()->window()->setAttribute(Qt::WA_TranslucentBackground);
        PopupShadow::under(*view()->window(), POPUP_RADIUS);
        // Only the user's picks: Qt also moves the current row when rows go.
        connectGuarded(this, &QComboBox::activated, this, [this](int row) { value_.set(model_->valueAt(row)); });
        value_.addListener([this](const T&, const T&) { show(); });
        itemsListener_ = ScopedSubscription(items_->addListener([this](const ListChange<T>&) { show(); }));
        show();
    }

    [[nodiscard]] const ReadOnlyList<T>& getItems() const noexcept { return *items_; }
    [[nodiscard]] Property<T>& valueProperty() noexcept { return value_; }
    [[nodiscard]] const T& getValue() const noexcept { return value_.get(); }
    void setValue(const T& value) { value_.set(value); }

    // Shown while the value is absent and no option holds it.
    void setPromptText(const QString& prompt) {
        prompt_ = prompt;
        show();
    }

    // The list opens in the theme's pop-up look, as it stands now.
    void showPopup() override {
        view()->window()->setStyleSheet(themedPopupSheet(
            *this, {QStringLiteral("QComboBoxPrivateContainer"), QStringLiteral("QListView"),
                    QStringLiteral("QListView::item")}));
        DropDownBox::showPopup();
    }

private:
    void show() {
        const auto row = static_cast<int>(items_->indexOf(value_.get()));
        setCurrentIndex(row);
        if (row < 0) {
            setPlaceholderText(value_.get() == T{} ? prompt_ : optionText(value_.get()));
        }
    }

    std::shared_ptr<const ReadOnlyList<T>> items_;
    OptionListModel<T>* model_;
    Property<T> value_{this, "value"};
    QString prompt_;
    ScopedSubscription itemsListener_;
};

// A search field above a select whose list is the options the search text
// lets through ("vesk-searchable-select"). Searching never changes the
// options, nor the inner select's value.
template <OptionValue T>
class Select<T>::Searchable final : public Guarded<QWidget> {
public:
    explicit Searchable(std::shared_ptr<ObservableList<T>> options)
        : options_(base::requirePresent(std::move(options), "options")),
          filtered_(std::make_shared<FilteredList<T>>(options_)), searchField_(new TextField),
          select_(new Select<T>(filtered_)) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(searchField_);
        column->addWidget(select_);
        search_ = filterBySearch(*searchField_, *filtered_);
        NodeExtension::of(*this).styleClass().add("vesk-searchable-select");
    }

    [[nodiscard]] ObservableList<T>& getOptions() const noexcept { return *options_; }
    [[nodiscard]] TextField& getSearchField() const noexcept { return *searchField_; }
    [[nodiscard]] Select<T>& getSelect() const noexcept { return *select_; }

private:
    std::shared_ptr<ObservableList<T>> options_;
    std::shared_ptr<FilteredList<T>> filtered_;
    TextField* searchField_;
    Select<T>* select_;
    ScopedSubscription search_;
};

}  // namespace vesk::ui::component
