#include "ui/component/tabs.hpp"

#include <string>

#include <QtWidgets/QTabBar>

#include "base/failure.hpp"
#include "ui/component/distinct_widgets.hpp"
#include "ui/component/echo_guard.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {

Tabs::Tabs() {
    NodeExtension::of(*this).styleClass().add("vesk-tabs");
    setTabsClosable(false);
    // No frame around the pages and no base line under the tabs: the pages lie
    // on the surface the tabs lie on, and the selected tab is underlined.
    setDocumentMode(true);
    tabBar()->setDrawBase(false);
    connectGuarded(this, &QTabWidget::currentChanged, this, [this](int index) {
        if (!reconciling_) {
            selected_.set(index);
        }
    });
}

void Tabs::select(int index) { setCurrentIndex(index); }

void Tabs::setPages(const std::vector<QString>& titles, const std::vector<QWidget*>& pages) {
    if (titles.size() != pages.size()) {
        throw base::ArgumentError(std::string("Tab titles and pages must be paired"));
    }
    const auto wanted = distinctWidgets(pages, "duplicate tab page");
    {
        const EchoGuard guard(reconciling_);
        for (int index = count() - 1; index >= 0; --index) {
            QWidget* page = widget(index);
            if (!wanted.contains(page)) {
                removeTab(index);
                page->setParent(nullptr);
            }
        }
        // Tabs before `index` are settled, so a kept page stands at `index` or later.
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const int index = static_cast<int>(i);
            const int at = indexOf(pages[i]);
            if (at < 0) {
                insertTab(index, pages[i], titles[i]);
                continue;
            }
            if (at != index) {
                tabBar()->moveTab(at, index);
            }
            setTabText(index, titles[i]);
        }
    }
    selected_.set(currentIndex());
}

std::vector<QWidget*> Tabs::pages() const {
    std::vector<QWidget*> pages;
    pages.reserve(static_cast<std::size_t>(count()));
    for (int index = 0; index < count(); ++index) {
        pages.push_back(widget(index));
    }
    return pages;
}

}  // namespace vesk::ui::component
