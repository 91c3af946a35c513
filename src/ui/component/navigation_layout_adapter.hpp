#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/breadcrumb.hpp"
#include "ui/component/button.hpp"
#include "ui/component/choice_link.hpp"
#include "ui/component/menu.hpp"
#include "ui/component/navigation_hosts.hpp"
#include "ui/component/pagination.hpp"
#include "ui/component/splitter.hpp"
#include "ui/component/steps.hpp"
#include "ui/component/tabs.hpp"

namespace vesk::ui::component {

// The link of a selected position (a tab, a step, an anchor section: 0-based;
// a page: 1-based). A request the control cannot show is moved into its range
// by the control, and the position it shows is then reported, so the binding
// never keeps an index nobody sees.
using IndexLink = ChoiceLink<int>;

// The front through which the toolkit's navigation and layout widgets build
// and feed their controls: multi-item controls are rebuilt from whole lists
// on every render, selections are linked through index links. The operations
// that change a control check the UI thread ("JavaFX application thread
// required"); the factories do not.
class NavigationLayoutAdapter final {
public:
    using OnSelect = std::function<void(int)>;

    NavigationLayoutAdapter() = delete;

    [[nodiscard]] static std::unique_ptr<AnchorHost> anchorHost();
    // AnchorHost::setSections.
    static void anchor(AnchorHost& host, const std::vector<QString>& titles, const std::vector<QWidget*>& sections);
    [[nodiscard]] static std::unique_ptr<IndexLink> anchorSelection(AnchorHost& host);

    // One item per title, whose link reports its position.
    static void breadcrumb(Breadcrumb& breadcrumb, const std::vector<QString>& titles, OnSelect onSelect);
    // Replaces the button's action.
    static void buttonAction(Button& button, std::function<void()> action);

    static void clearMenu(Menu& menu);
    // Appends one menu; the kit clears the bar first and adds every group.
    static void menuGroup(Menu& menu, const QString& title, const std::vector<QString>& items, OnSelect onSelect);

    [[nodiscard]] static std::unique_ptr<Steps> createSteps();
    // Replaces the titles in one change.
    static void steps(Steps& steps, const std::vector<QString>& titles);
    [[nodiscard]] static std::unique_ptr<IndexLink> stepsSelection(Steps& steps);

    [[nodiscard]] static std::unique_ptr<IndexLink> paginationSelection(Pagination& pagination);

    [[nodiscard]] static std::unique_ptr<Splitter> splitter();
    // Replaces the panes; only with two or more panes the first divider moves
    // to `position`.
    static void splitter(Splitter& splitter, const std::vector<QWidget*>& panes, double position);

    // Tabs::setPages.
    static void tabs(Tabs& tabs, const std::vector<QString>& titles, const std::vector<QWidget*>& pages);
    [[nodiscard]] static std::unique_ptr<IndexLink> tabsSelection(Tabs& tabs);

    [[nodiscard]] static std::unique_ptr<DropdownHost> dropdown(const QString& title);
    static void dropdownContent(DropdownHost& host, QWidget* content);
    [[nodiscard]] static std::unique_ptr<FloatButtonHost> floatButton(const QString& title);
    static void floatButtonContent(FloatButtonHost& host, QWidget* content);
};

}  // namespace vesk::ui::component
