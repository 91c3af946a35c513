#pragma once

#include <vector>

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "ui/component/button.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/property.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// The pager ("vesk-pagination"): a previous button "‹", a label "2 / 5" and a
// next button "›" over the total number of items, the page size and the
// 1-based current page, which is kept within 1 to the page count at all
// times (lowering the total moves it onto the new last page). The buttons at
// the ends are disabled on the first and the last page.
class Pagination final : public Guarded<QWidget> {
public:
    static constexpr int SPACING = 8;
    static constexpr const char* PREVIOUS_TEXT = "‹";
    static constexpr const char* NEXT_TEXT = "›";

    // Fails as setPageSize() and setTotalItems() do, the page size first.
    Pagination(int totalItems, int pageSize);

    // max(1, ceil(total / page size)), computed in 64 bits so that totals near
    // the largest int do not overflow.
    [[nodiscard]] int getPageCount() const noexcept;

    [[nodiscard]] int getCurrentPage() const noexcept { return currentPage_.get(); }
    [[nodiscard]] const ObservableValue<int>& currentPageProperty() const noexcept { return currentPage_; }
    // Never fails: the page is clamped to 1 .. the page count.
    void setCurrentPage(int page);

    [[nodiscard]] int getPageSize() const noexcept { return pageSize_.get(); }
    // Below 1: the argument error "Page size must be positive", nothing changes.
    void setPageSize(int pageSize);

    [[nodiscard]] int getTotalItems() const noexcept { return totalItems_.get(); }
    // Below 0: the argument error "Total cannot be negative", nothing changes.
    void setTotalItems(int totalItems);

    void next() { setCurrentPage(getCurrentPage() + 1); }
    void previous() { setCurrentPage(getCurrentPage() - 1); }

    [[nodiscard]] Button& previousButton() const noexcept { return *previous_; }
    [[nodiscard]] Button& nextButton() const noexcept { return *next_; }
    [[nodiscard]] QLabel& label() const noexcept { return *label_; }

private:
    [[nodiscard]] int clamped(int page) const noexcept;
    void refresh();

    Property<int> totalItems_{this, "totalItems", 0};
    Property<int> pageSize_{this, "pageSize", 10};
    Property<int> currentPage_{this, "currentPage", 1};
    Button* previous_;
    QLabel* label_;
    Button* next_;
    std::vector<ScopedSubscription> listeners_;
};

}  // namespace vesk::ui::component
