#pragma once

#include <memory>
#include <vector>

#include "base/failure.hpp"
#include "ui/component/choice_link.hpp"
#include "ui/component/option_value.hpp"
#include "ui/component/select_multiple.hpp"
#include "ui/component/transfer.hpp"
#include "ui/component/tree_item.hpp"
#include "ui/component/tree_select.hpp"

// The links of the option controls whose choice the kit binds. A null
// control is a null error.
namespace vesk::ui::component {

// The chosen options of a multiple select, in the order chosen. A request
// first takes out what it does not name, then chooses what it names in
// order; a value that no option holds is left out and the actual choice
// reported.
template <OptionValue T>
[[nodiscard]] std::unique_ptr<ListChoiceLink<T>> multipleValue(typename Select<T>::Multiple* select) {
    auto& control = *base::requirePresent(select, "select");
    return std::make_unique<ListChoiceLink<T>>(&control, control.getSelectedItems(), [&control](const std::vector<T>& wanted) {
        const ValueCounts<T> named(wanted);
        const std::vector<T> chosen = control.getSelectedItems().items();
        for (const T& option : chosen) {
            if (!named.contains(option)) {
                control.deselect(option);
            }
        }
        for (const T& option : wanted) {
            if (control.getOptions().contains(option)) {
                control.select(option);
            }
        }
    });
}

// The chosen items of a transfer: a request moves back what it does not
// name, then chooses what it names and is not chosen yet, in order; an item
// that is not available is the argument error "Item is not available".
template <OptionValue T>
[[nodiscard]] std::unique_ptr<ListChoiceLink<T>> transferValue(Transfer<T>* transfer) {
    auto& control = *base::requirePresent(transfer, "transfer");
    return std::make_unique<ListChoiceLink<T>>(&control, control.getSelectedItems(), [&control](const std::vector<T>& wanted) {
        const ValueCounts<T> named(wanted);
        const std::vector<T> chosen = control.getSelectedItems().items();
        for (const T& item : chosen) {
            if (!named.contains(item)) {
                control.remove(item);
            }
        }
        for (const T& item : wanted) {
            if (!control.getSelectedItems().contains(item)) {
                control.select(item);
            }
        }
    });
}

// The value of a tree select: the absent value clears the choice, another
// chooses the first item breadth first that holds it; a value that no item
// holds clears the choice, and the absent value is reported.
template <OptionValue T>
[[nodiscard]] std::unique_ptr<ChoiceLink<T>> treeSelectValue(TreeSelect<T>* treeSelect) {
    auto& control = *base::requirePresent(treeSelect, "treeSelect");
    return std::make_unique<ChoiceLink<T>>(&control, &control.valueProperty(), [&control](const T& value) {
        TreeItem<T>* const item = value == T{} ? nullptr : findValue(control.getRootItem(), value);
        if (item == nullptr) {
            control.clearSelection();
        } else {
            control.select(*item);
        }
    });
}

}  // namespace vesk::ui::component
