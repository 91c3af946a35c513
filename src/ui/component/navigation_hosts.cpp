/*
 * Builds three composite widgets and swaps the content they show. In the anchor host,
 * setSections() rebuilds the column and the anchor's items, and a listener set up in the
 * constructor turns the anchor's active item into the active index. The dropdown and float button
 * hosts each keep a stack pane, and new content takes the place of what lay there. Sections and
 * content are parented to the host's widgets while shown, and a section or dropdown content that
 * leaves is unparented, not deleted.
 */
#include "ui/component/navigation_hosts.hpp"

#include <algorithm>
#include <memory>
#include <string>

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QVBoxLayout>

#include "base/failure.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/required.hpp"

namespace vesk::ui::component {
AnchorHost::AnchorHost(AnimationClock* clock)
    : sections_(new QWidget), scrollPane_(new QScrollArea), anchor_(new Anchor(scrollPane_, clock)) {
    NodeExtension::of(*this).styleClass().add("vesk-anchor-host");
    auto* column = new QVBoxLayout(sections_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(SECTION_SPACING);
    // The stretch stays behind the sections and takes the spare height; without it a resizable
    // column would spread the sections over the viewport.
    column->addStretch();
    scrollPane_->setWidget(sections_);
    scrollPane_->setWidgetResizable(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(anchor_, 0, Qt::AlignTop);
    row->addWidget(scrollPane_, 1);
    // Nothing else writes activeIndex_, so select() and setSections() move the index by changing
    // the anchor's active item.
    activeItemListener_ = ScopedSubscription(
        anchor_->activeItemProperty().addListener([this](const Anchor::ItemRef&, const Anchor::ItemRef& active) {
            activeIndex_.set(static_cast<int>(anchor_->getItems().indexOf(active)));
        }));
}

void AnchorHost::setSections(const std::vector<QString>& titles, const std::vector<QWidget*>& sections) {
    if (titles.size() != sections.size()) {
        throw base::ArgumentError(std::string("Anchor titles and sections must be paired"));
    }
    for (QWidget* section : sections) {
        static_cast<void>(required(section));
    }
    // Taken before setAll() replaces the items; the shared reference keeps the old item alive so
    // its target can still be compared below.
    const Anchor::ItemRef remembered = anchor_->getActiveItem();
    auto& column = static_cast<QVBoxLayout&>(*sections_->layout());
    // Direct children only, so widgets nested inside a section are left alone.
    for (QWidget* child : sections_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (std::find(sections.begin(), sections.end(), child) == sections.end()) {
            child->setParent(nullptr);
        }
    }
    std::vector<Anchor::ItemRef> items;
    items.reserve(sections.size());
    for (std::size_t i = 0; i < sections.size(); ++i) {
        // Taken out first, as the layout would otherwise hold a kept section twice.
        column.removeWidget(sections[i]);
        // Index i always lies before the stretch. Going from A, B to B, A: B is taken out and put
        // at 0, then A is taken out and put at 1, giving B, A, stretch.
        column.insertWidget(static_cast<int>(i), sections[i]);
        // Qt hides a widget when its parent changes, so a section that is new or returns must be
        // shown again.
        sections[i]->show();
        items.push_back(std::make_shared<const Anchor::Item>(titles[i], sections[i]));
    }
    anchor_->getItems().setAll(std::move(items));
    const auto& now = anchor_->getItems();
    if (remembered != nullptr && !now.empty()) {
        // Every item was made anew above, so the old active one is recognised by its section, not
        // by its identity.
        const auto same = std::find_if(now.begin(), now.end(), [&](const Anchor::ItemRef& item) {
            return item->target() == remembered->target();
        });
        if (same != now.end()) {
            anchor_->setActiveItem(*same);
        }
    }
    // The anchor moves a lost active item to its former place, within the
    // items; the index follows it, so both always agree.
    const int size = static_cast<int>(now.size());
    // The empty case comes first, as there is no last item to fall back on. Otherwise, with an
    // index of 4 and 3 items left, 4 >= 3 makes the item at 2 active.
    if (size == 0) {
        anchor_->setActiveItem(nullptr);
    } else if (activeIndex_.get() >= size) {
        anchor_->setActiveItem(now.at(static_cast<std::size_t>(size - 1)));
    }
}

void AnchorHost::select(int index) {
    const auto& items = anchor_->getItems();
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) {
        return;
    }
    const Anchor::ItemRef& item = items.at(static_cast<std::size_t>(index));
    QWidget* section = item->target();
    if (section != nullptr && NodeExtension::of(*section).scene().window().get() != nullptr) {
        anchor_->scrollTo(item);
    } else {
        anchor_->setActiveItem(item);
    }
}

void AnchorHost::close() {
    // Cancelled before the anchor closes, so nothing the anchor does while closing can still
    // change the index.
    activeItemListener_.cancel();
    anchor_->close();
}

DropdownHost::DropdownHost(const QString& title)
    : contentPane_(*new StackPane), dropdown_(new Dropdown(title, &contentPane_)) {}

void DropdownHost::setContent(QWidget* content) {
    static_cast<void>(required(content));
    // The list is a snapshot, so removing children while walking it skips none. Content that is
    // already in the pane stays where it is.
    for (QWidget* child : contentPane_.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != content) {
            contentPane_.removeChild(*child);
        }
    }
    if (content->parentWidget() != &contentPane_) {
        contentPane_.insertChild(*content);
    }
    content->show();
}

FloatButtonHost::FloatButtonHost(const QString& title)
    : root_(new StackPane), button_(*new FloatButton(title)) {
    button_.attachTo(&*root_);
}

void DropdownHost::close() {
    // The test sees through a QPointer whether the parent that adopted the dropdown has already
    // deleted it.
    if (dropdown_) {
        dropdown_->close();
    }
}

void FloatButtonHost::close() {
    // button_ is a plain reference and cannot tell whether its widget still exists, so the root it
    // is attached to is asked instead.
    if (root_) {
        button_.close();
    }
}

// required() is evaluated before replaceBottom() starts, so a null content fails with the previous
// content still in place.
void FloatButtonHost::setContent(QWidget* content) { replaceBottom(*root_, content_, required(content), button_); }

}  // namespace vesk::ui::component
