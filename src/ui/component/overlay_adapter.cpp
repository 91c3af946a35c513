/*
 * Holds one pop-up in a variant and keeps it in line with the stored text, side, content, open
 * wish and window. The setters store what they are given, replace the pop-up through
 * disposePopup() and createPopup() where it depends on the change, and end in reconcile(), which
 * decides between showing and hiding. Hides made by reconcile(), unbindOpen() and disposePopup()
 * run with suppressing_ raised, so onHidden() ignores them; dismiss() leaves it down and is
 * reported. windowChanged() feeds window moves into the same path, and close() ends it for good.
 */
#include "ui/component/overlay_adapter.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include <QtCore/QScopeGuard>
#include <QtWidgets/QBoxLayout>

#include "base/failure.hpp"
#include "ui/component/deferred_end.hpp"
#include "ui/component/kept_widget.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

constexpr int targetSpacing = 12;

// Joins several lambdas into one visitor for std::visit. Where both a lambda for the tour and a
// generic one fit, overload resolution prefers the non-template, so the tour gets its own branch.
template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};

Side sideNamed(const std::optional<QString>& name) {
    if (!name) {
        throw base::MissingValueError();
    }
    // Only the comparison uses the upper-cased form: "left" is looked up as "LEFT", while the
    // error below quotes the name as it was given.
    const std::string wanted = name->toUpper().toStdString();
    for (const Side side : std::array{Side::LEFT, Side::RIGHT, Side::TOP, Side::BOTTOM}) {
        if (component::name(side) == wanted) {
            return side;
        }
    }
    throw base::ArgumentError("No side named " + name->toStdString());
}

// Sets `flag` for the life of the guard, whatever happens meanwhile.
[[nodiscard]] auto raised(bool& flag) {
    flag = true;
    // The guard writes false, not the earlier value, so guards on the same flag must not nest.
    // Callers have to bind it to a local: an unnamed result would lower the flag at once.
    return qScopeGuard([&flag] { flag = false; });
}

}  // namespace

std::unique_ptr<OverlayAdapter> OverlayAdapter::modal(const std::optional<QString>& title) {
    return std::make_unique<OverlayAdapter>(Kind::MODAL, title, std::nullopt);
}
std::unique_ptr<OverlayAdapter> OverlayAdapter::drawer(const std::optional<QString>& side) {
    return std::make_unique<OverlayAdapter>(Kind::DRAWER, std::nullopt, sideNamed(side));
}
std::unique_ptr<OverlayAdapter> OverlayAdapter::popover() {
    return std::make_unique<OverlayAdapter>(Kind::POPOVER, std::nullopt, std::nullopt);
}
std::unique_ptr<OverlayAdapter> OverlayAdapter::tooltip(const std::optional<QString>& text) {
    return std::make_unique<OverlayAdapter>(Kind::TOOLTIP, text, std::nullopt);
}
std::unique_ptr<OverlayAdapter> OverlayAdapter::popconfirm(const std::optional<QString>& question) {
    return std::make_unique<OverlayAdapter>(Kind::POPCONFIRM, question, std::nullopt);
}
std::unique_ptr<OverlayAdapter> OverlayAdapter::tour() {
    return std::make_unique<OverlayAdapter>(Kind::TOUR, std::nullopt, std::nullopt);
}

OverlayAdapter::OverlayAdapter(Kind kind, std::optional<QString> text, std::optional<Side> side)
    : kind_(kind), text_(std::move(text)), side_(side) {
    NodeExtension::of(*this).styleClass().add("vesk-overlay-anchor");
    windowWatch_ = std::make_unique<WindowWatch>(*this, [this] { windowChanged(); });
    // The window known so far, against which windowChanged() compares. No pop-up exists yet; the
    // first one comes from setContent() or, for a tour, setTourSteps().
    window_ = NodeExtension::of(*this).scene().window().get();
}

OverlayAdapter::~OverlayAdapter() {
    // Hands EXTERNAL content back before the pop-up goes.
    guarded(FailureSite::EVENT_HANDLER, [this] { close(); });
}

void OverlayAdapter::requireOpenable() const {
    requireFxThread();
    if (closed_) {
        throw base::StateError(std::string("Overlay is closed"));
    }
}

void OverlayAdapter::setText(const std::optional<QString>& text) {
    requireFxThread();
    // An absent text and an empty one differ here, so going from one to the other still makes a
    // new pop-up.
    if (text == text_) {
        return;
    }
    text_ = text;
    replacePopup();
}

void OverlayAdapter::setSide(const std::optional<QString>& side) {
    requireFxThread();
    // Resolved before anything is written, so an unknown name leaves the side and the pop-up as
    // they were.
    const Side wanted = sideNamed(side);
    if (side_ == wanted) {
        return;
    }
    side_ = wanted;
    replacePopup();
}

void OverlayAdapter::replacePopup() {
    // A tour comes only from its steps.
    if (std::holds_alternative<std::monostate>(popup_) || kind_ == Kind::TOUR) {
        return;
    }
    // The disposal is quiet and leaves open_ alone, so reconcile() shows the new pop-up again if
    // the old one was wanted open.
    disposePopup();
    createPopup();
    reconcile();
}

void OverlayAdapter::setContent(QWidget* anchor, QWidget* content) {
    requireOpenable();
    if (anchor == nullptr) {
        throw base::MissingValueError();
    }
    if (anchor == anchor_ && content == content_) {
        return;
    }
    // The old pop-up must let go of the content before a new one is built around it.
    disposePopup();
    // An anchor that has meanwhile moved to another parent is no longer this widget's to remove.
    if (anchor_ != nullptr && anchor_ != anchor && anchor_->parentWidget() == this) {
        removeChild(*anchor_);
    }
    anchor_ = anchor;
    // The content goes from pop-up to pop-up and waits here while the overlay
    // is out of every window: kept, so that nobody ends it meanwhile.
    if (content != content_) {
        releaseWidget(content_, *this);
        content_ = content;
        if (content != nullptr) {
            keepWidget(*content, *this);
        }
    }
    if (anchor->parentWidget() != this) {
        insertChild(*anchor);
    }
    createPopup();
    reconcile();
}

void OverlayAdapter::setTourSteps(const std::vector<QString>& titles, const std::vector<QString>& descriptions,
                                  const std::vector<QWidget*>& targets) {
    requireFxThread();
    if (kind_ != Kind::TOUR) {
        throw base::StateError(std::string("Not a tour"));
    }
    // Steps after close would make a tour nothing ends.
    if (closed_) {
        throw base::StateError(std::string("Overlay is closed"));
    }
    // The checks come before the first write to a member, so a rejected call leaves the current
    // tour untouched.
    if (titles.size() != descriptions.size() || titles.size() != targets.size()) {
        throw base::ArgumentError(std::string("Tour steps differ"));
    }
    if (std::ranges::find(targets, nullptr) != targets.end()) {
        throw base::MissingValueError();
    }
    // A stored target that has been deleted reads as null and matches no new target, so the tour
    // is then rebuilt.
    const bool sameTargets = std::ranges::equal(targets, tourTargets_, [](QWidget* target, const QPointer<QWidget>& stored) {
        return target == stored.data();
    });
    // The pop-up is checked too: a first call with empty lists equals the empty stored ones but
    // still has to make a tour.
    if (sameTargets && titles == tourTitles_ && descriptions == tourDescriptions_ &&
        std::holds_alternative<std::unique_ptr<Tour>>(popup_)) {
        return;
    }
    tourTitles_ = titles;
    tourDescriptions_ = descriptions;
    tourTargets_.assign(targets.begin(), targets.end());
    disposePopup();

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(targetSpacing);
    // Adding a target to the layout makes it a child of the new row. Going from targets A, B to B,
    // C, B leaves the old row here and only A is left for the loop below to detach.
    for (QWidget* target : targets) {
        layout->addWidget(target);
    }
    if (const QPointer<QWidget> old = std::exchange(targetRow_, row); old != nullptr) {
        // The targets that are not in the new row stay the kit's.
        for (QWidget* left : old->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
            left->setParent(nullptr);
        }
        removeChild(*old);
        // Deleting a widget deletes its children, so this has to come after the loop has detached
        // the remaining targets.
        delete old.data();
    }
    insertChild(*row);

    std::vector<Tour::Step> steps;
    steps.reserve(targets.size());
    for (std::size_t i = 0; i < targets.size(); ++i) {
        steps.emplace_back(targets[i], titles[i], descriptions[i]);
    }
    auto tour = std::make_unique<Tour>(std::move(steps));
    tour->setOnHidden([this] { onHidden(); });
    popup_ = std::move(tour);
    reconcile();
}

void OverlayAdapter::setOpen(bool open, std::function<void()> onClosed) {
    requireOpenable();
    if (!onClosed) {
        throw base::MissingValueError();
    }
    // Replaced on each call, even when `open` stays the same, so a hide runs the latest action.
    onClosed_ = std::move(onClosed);
    bound_ = true;
    if (!open) {
        // Closing and opening again is a new attempt.
        showFailed_ = false;
    }
    open_ = open;
    // Without a pop-up or a visible window this only leaves the wish in open_, to be met by a
    // later reconcile().
    reconcile();
}

void OverlayAdapter::unbindOpen() {
    requireOpenable();
    if (!bound_) {
        return;
    }
    bound_ = false;
    onClosed_ = {};
    open_ = false;
    // The action is already dropped; the raised flag keeps onHidden() out of this hide altogether.
    const auto quiet = raised(suppressing_);
    hidePopup();
}

void OverlayAdapter::dismiss() {
    requireFxThread();
    // Not suppressed, so onHidden() clears open_ and runs the close action.
    hidePopup();
}

bool OverlayAdapter::isShowing() const noexcept {
    return std::visit(Overloaded{
                          [](const std::monostate&) { return false; },
                          [](const std::unique_ptr<Tour>& tour) { return tour->getIndex() >= 0; },
                          [](const auto& popup) { return popup->isShowing(); },
                      },
                      popup_);
}

void OverlayAdapter::showPopup() {
    std::visit(Overloaded{
                   [](std::monostate&) {},
                   [](std::unique_ptr<Tour>& tour) { tour->start(); },
                   [](auto& popup) { popup->show(); },
               },
               popup_);
}

void OverlayAdapter::hidePopup() {
    std::visit(Overloaded{
                   [](std::monostate&) {},
                   [](std::unique_ptr<Tour>& tour) { tour->close(); },
                   [](auto& popup) { popup->hide(); },
               },
               popup_);
}

void OverlayAdapter::reconcile() {
    if (std::holds_alternative<std::monostate>(popup_) || closed_) {
        return;
    }
    const auto quiet = raised(suppressing_);
    if (!open_) {
        // Runs whether or not the pop-up is showing, on each pass with open_ false.
        hidePopup();
    } else if (!isShowing() && !showFailed_ && window_ != nullptr && window_->isVisible()) {
        try {
            showPopup();
        } catch (...) {
            // Raised once; the kit renders again and again meanwhile.
            showFailed_ = true;
            throw;
        }
    }
}

// Expects popup_ to be empty: callers dispose first or check for monostate. Modal, drawer and
// popover need content and otherwise leave it empty, while tooltip and pop-confirm do without. A
// tour is built in setTourSteps() instead.
void OverlayAdapter::createPopup() {
    showFailed_ = false;
    const auto hook = [this] { onHidden(); };
    switch (kind_) {
        case Kind::MODAL:
            if (content_ != nullptr) {
                auto modal = std::make_unique<Modal>(this, text_, content_, ContentOwnership::EXTERNAL);
                modal->setOnHidden(hook);
                popup_ = std::move(modal);
            }
            return;
        case Kind::DRAWER:
            if (content_ != nullptr) {
                // drawer() always passes a side; the default serves an adapter constructed
                // directly without one.
                auto drawer = std::make_unique<Drawer>(this, content_, side_.value_or(Side::RIGHT),
                                                       ContentOwnership::EXTERNAL);
                drawer->setOnHidden(hook);
                popup_ = std::move(drawer);
            }
            return;
        case Kind::POPOVER:
            if (content_ != nullptr) {
                auto popover = std::make_unique<Popover>(this, content_, ContentOwnership::EXTERNAL);
                popover->setOnHidden(hook);
                popup_ = std::move(popover);
            }
            return;
        case Kind::TOOLTIP: {
            auto tooltip = std::make_unique<Tooltip>(this, text_.value_or(QString()));
            tooltip->setOnHidden(hook);
            popup_ = std::move(tooltip);
            return;
        }
        case Kind::POPCONFIRM: {
            auto popconfirm = std::make_unique<Popconfirm>(this, text_.value_or(QString()), [this] {
                if (confirmed_) {
                    // Called through a copy, because the action may itself call setConfirmed() or
                    // close(), which replace the member while it runs.
                    const auto confirmed = confirmed_;
                    confirmed();
                }
            });
            popconfirm->setOnHidden(hook);
            popup_ = std::move(popconfirm);
            return;
        }
        case Kind::TOUR:
            return;
    }
}

void OverlayAdapter::disposePopup() {
    if (std::holds_alternative<std::monostate>(popup_)) {
        return;
    }
    const auto quiet = raised(suppressing_);
    // Emptied before the old pop-up closes, so a call that comes back in meanwhile finds none to
    // dispose.
    Popup popup = std::exchange(popup_, std::monostate{});
    std::visit(Overloaded{
                   [](std::monostate&) {},
                   [](auto& ending) {
                       // The hook captures this adapter, so it is removed before the pop-up is
                       // handed on.
                       ending->setOnHidden({});
                       // The guard passes the pop-up to endLater() even if close() throws.
                       const auto endAfter = qScopeGuard([&ending] { endLater(std::move(ending)); });
                       ending->close();
                   },
               },
               popup);
}

void OverlayAdapter::onHidden() {
    if (suppressing_ || closed_) {
        return;
    }
    // Cleared before the action runs, so the action sees isOpen() as false and a reconcile() it
    // causes does not show the pop-up again.
    open_ = false;
    if (onClosed_) {
        // The copy survives the action replacing or clearing onClosed_; no member is used after
        // the call.
        const auto onClosed = onClosed_;
        onClosed();
    }
}

// Moving straight from one window to another disposes quietly with open_ kept, so an open pop-up
// shows again in the new window. Leaving every window while shown clears open_ through onHidden(),
// except for a tooltip. A tour keeps its pop-up and only window_ changes.
void OverlayAdapter::windowChanged() {
    QWidget* next = NodeExtension::of(*this).scene().window().get();
    showFailed_ = false;
    if (next != window_) {
        if (window_ != nullptr && kind_ != Kind::TOUR) {
            // Leaving every window takes a shown pop-up down as the user's
            // hide would (the tooltip goes quietly); it is made anew for the
            // next window.
            if (next == nullptr && kind_ != Kind::TOOLTIP && isShowing()) {
                hidePopup();
            }
            disposePopup();
        }
        window_ = next;
        if (next != nullptr && std::holds_alternative<std::monostate>(popup_) && anchor_ != nullptr) {
            createPopup();
        }
    }
    reconcile();
}

void OverlayAdapter::close() {
    requireFxThread();
    if (closed_) {
        return;
    }
    // Set first, so a nested close() returns at once and onHidden() reports nothing from here on.
    closed_ = true;
    // windowChanged() can create a pop-up without looking at closed_, so the watch stops before
    // the disposal.
    windowWatch_->close();
    window_ = nullptr;
    onClosed_ = {};
    confirmed_ = {};
    disposePopup();
    // Released last, once the pop-up around it has been closed.
    releaseWidget(content_, *this);
}

}  // namespace vesk::ui::component
