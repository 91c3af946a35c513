#pragma once

#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QWidget>

#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"

namespace vesk::ui::component {

// A tab pane ("vesk-tabs") whose tabs the user cannot close. A tab is its page:
// setPages() reconciles the tabs with a list of pages by identity, so a page
// that stays keeps its tab (and whatever the tab bar holds for it) and moves
// with it. The selected index (-1 without tabs) is model state, changed by the
// user's clicks and by select(), and by a reconciliation at most once.
class Tabs final : public Guarded<QTabWidget> {
public:
    Tabs();

    [[nodiscard]] int getSelectedIndex() const noexcept { return selected_.get(); }
    [[nodiscard]] const ObservableValue<int>& selectedIndexProperty() const noexcept { return selected_; }
    // Selects tab `index`; an index without a tab changes nothing.
    void select(int index);

    // Makes page i the tab i titled title i: kept pages keep their tab and
    // move, new pages get one, pages no longer listed leave (parent cleared;
    // they stay their owner's). Unequal lists fail with the argument error
    // "Tab titles and pages must be paired", a null page is a null error and a
    // page listed twice the argument error "duplicate tab page", each before
    // anything changes.
    void setPages(const std::vector<QString>& titles, const std::vector<QWidget*>& pages);
    // The pages in tab order.
    [[nodiscard]] std::vector<QWidget*> pages() const;

private:
    Property<int> selected_{this, "selectedIndex", -1};
    bool reconciling_ = false;
};

}  // namespace vesk::ui::component
