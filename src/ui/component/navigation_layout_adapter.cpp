/*
 * Translates the toolkit's calls into operations on the controls, in three shapes. Factories hand
 * a new control or host to the caller, who owns it; feeding functions pass whole lists, content or
 * actions on; selection functions pair a control's position property with a function that requests
 * a position. The feeding and selection functions check the thread before they touch the control.
 * The request functions hold the control by reference, so none may run once its control has ended.
 */
#include "ui/component/navigation_layout_adapter.hpp"

#include <utility>

#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {

std::unique_ptr<AnchorHost> NavigationLayoutAdapter::anchorHost() { return std::make_unique<AnchorHost>(); }

void NavigationLayoutAdapter::anchor(AnchorHost& host, const std::vector<QString>& titles,
                                     const std::vector<QWidget*>& sections) {
    requireFxThread();
    host.setSections(titles, sections);
}

std::unique_ptr<IndexLink> NavigationLayoutAdapter::anchorSelection(AnchorHost& host) {
    requireFxThread();
    // The two directions use different ways: the link reads activeIndexProperty(), which is const
    // to outsiders, and requests go through select(), which also scrolls.
    return std::make_unique<IndexLink>(&host, &host.activeIndexProperty(), [&host](int index) { host.select(index); });
}

void NavigationLayoutAdapter::breadcrumb(Breadcrumb& breadcrumb, const std::vector<QString>& titles,
                                         OnSelect onSelect) {
    requireFxThread();
    // Shared, so that all items call one handler instead of each holding a copy, and it lives on
    // after this call for as long as an item refers to it.
    const auto select = std::make_shared<const OnSelect>(std::move(onSelect));
    std::vector<Breadcrumb::Item> items;
    items.reserve(titles.size());
    for (std::size_t i = 0; i < titles.size(); ++i) {
        // The position is captured by value, as i has moved on by the time an item is chosen.
        items.push_back({titles[i], [select, index = static_cast<int>(i)] {
                             // Calling an empty std::function throws, so without a handler
                             // choosing an item does nothing.
                             if (*select) {
                                 (*select)(index);
                             }
                         }});
    }
    breadcrumb.getItems().setAll(std::move(items));
}

void NavigationLayoutAdapter::buttonAction(Button& button, std::function<void()> action) {
    requireFxThread();
    button.setOnAction(std::move(action));
}

void NavigationLayoutAdapter::clearMenu(Menu& menu) {
    requireFxThread();
    menu.clearGroups();
}

void NavigationLayoutAdapter::menuGroup(Menu& menu, const QString& title, const std::vector<QString>& items,
                                        OnSelect onSelect) {
    requireFxThread();
    menu.addGroup(title, items, std::move(onSelect));
}

std::unique_ptr<Steps> NavigationLayoutAdapter::createSteps() { return std::make_unique<Steps>(); }

void NavigationLayoutAdapter::steps(Steps& steps, const std::vector<QString>& titles) {
    requireFxThread();
    steps.getSteps().setAll(titles);
}

std::unique_ptr<IndexLink> NavigationLayoutAdapter::stepsSelection(Steps& steps) {
    requireFxThread();
    // Clamped as the pager's page is, so a stale index never fails a render.
    return std::make_unique<IndexLink>(&steps, &steps.currentStepProperty(), [&steps](int step) {
        steps.setCurrentStepValue(steps.clampedStep(step));
    });
}

std::unique_ptr<IndexLink> NavigationLayoutAdapter::paginationSelection(Pagination& pagination) {
    requireFxThread();
    // Pages count from 1, and the number is passed on as it comes, without conversion or clamping
    // here.
    return std::make_unique<IndexLink>(&pagination, &pagination.currentPageProperty(),
                                       [&pagination](int page) { pagination.setCurrentPage(page); });
}

std::unique_ptr<Splitter> NavigationLayoutAdapter::splitter() { return std::make_unique<Splitter>(); }

void NavigationLayoutAdapter::splitter(Splitter& splitter, const std::vector<QWidget*>& panes, double position) {
    requireFxThread();
    splitter.setPanes(panes);
    // Dividers lie between panes, so the panes are set first and a single pane has no divider 0 to
    // move. With three panes only the one between the first two is moved.
    if (panes.size() >= 2) {
        splitter.setDividerPosition(0, position);
    }
}

void NavigationLayoutAdapter::tabs(Tabs& tabs, const std::vector<QString>& titles,
                                   const std::vector<QWidget*>& pages) {
    requireFxThread();
    tabs.setPages(titles, pages);
}

std::unique_ptr<IndexLink> NavigationLayoutAdapter::tabsSelection(Tabs& tabs) {
    requireFxThread();
    return std::make_unique<IndexLink>(&tabs, &tabs.selectedIndexProperty(),
                                       [&tabs](int index) { tabs.select(index); });
}

// The host owns its dropdown only until node() is given a parent. From then on that parent deletes
// the dropdown, and the host may outlive it.
std::unique_ptr<DropdownHost> NavigationLayoutAdapter::dropdown(const QString& title) {
    return std::make_unique<DropdownHost>(title);
}

void NavigationLayoutAdapter::dropdownContent(DropdownHost& host, QWidget* content) {
    requireFxThread();
    host.setContent(content);
}

std::unique_ptr<FloatButtonHost> NavigationLayoutAdapter::floatButton(const QString& title) {
    return std::make_unique<FloatButtonHost>(title);
}

void NavigationLayoutAdapter::floatButtonContent(FloatButtonHost& host, QWidget* content) {
    requireFxThread();
    host.setContent(content);
}

}  // namespace vesk::ui::component
