#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include "ui/component/closeable.hpp"
#include "ui/component/drawer.hpp"
#include "ui/component/modal.hpp"
#include "ui/component/popconfirm.hpp"
#include "ui/component/popover.hpp"
#include "ui/component/side.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/tooltip.hpp"
#include "ui/component/tour.hpp"
#include "ui/component/window_watch.hpp"

namespace vesk::ui::component {

// The one front through which the kit drives every overlay. It stands in the
// layout where the overlay widget stands ("vesk-overlay-anchor"), holding the
// anchor as its only child, and owns one pop-up of its kind, which it
// creates, shows, hides, disposes and recreates so that the screen matches
// the kit's wish (text, side, anchor, content, open) and the window it is in.
// A hide the adapter did not cause itself (Escape, a press outside, Cancel,
// Confirm, a tour's end, the owner leaving its window) sets open to false
// and runs the close action, once. UI thread only, except isShowing().
class OverlayAdapter final : public StackPane, public Closeable {
public:
    enum class Kind { MODAL, DRAWER, POPOVER, TOOLTIP, POPCONFIRM, TOUR };

    [[nodiscard]] static std::unique_ptr<OverlayAdapter> modal(const std::optional<QString>& title);
    // The side name is upper-cased and must name a Side: else an argument
    // error; absent is a null error.
    [[nodiscard]] static std::unique_ptr<OverlayAdapter> drawer(const std::optional<QString>& side);
    [[nodiscard]] static std::unique_ptr<OverlayAdapter> popover();
    [[nodiscard]] static std::unique_ptr<OverlayAdapter> tooltip(const std::optional<QString>& text);
    [[nodiscard]] static std::unique_ptr<OverlayAdapter> popconfirm(const std::optional<QString>& question);
    [[nodiscard]] static std::unique_ptr<OverlayAdapter> tour();

    OverlayAdapter(Kind kind, std::optional<QString> text, std::optional<Side> side);
    ~OverlayAdapter() override;

    // A new text or side makes a new pop-up (an open one shows again, without
    // a report); the same one does nothing.
    void setText(const std::optional<QString>& text);
    void setSide(const std::optional<QString>& side);
    // Makes `anchor` the only child and a new pop-up around `content` (none
    // for the tooltip and the pop-confirm). The same two do nothing. Closed:
    // "Overlay is closed"; a null anchor is a null error.
    void setContent(QWidget* anchor, QWidget* content);
    // The tour's steps: a row of the targets (12 apart) becomes the only
    // child, and a new tour (an open one starts over). Equal lists do
    // nothing. Not a tour: "Not a tour"; lists of different sizes: "Tour
    // steps differ"; closed: "Overlay is closed".
    void setTourSteps(const std::vector<QString>& titles, const std::vector<QString>& descriptions,
                      const std::vector<QWidget*>& targets);
    // Run when the user confirms a pop-confirm; read when it runs.
    void setConfirmed(std::function<void()> confirmed) { confirmed_ = std::move(confirmed); }
    // The kit's wish and its close action (empty is a null error). Closed:
    // "Overlay is closed". A pop-up whose showing failed is not shown again
    // (nor its failure raised again) until something it depends on changes.
    void setOpen(bool open, std::function<void()> onClosed);
    // Drops the close action and hides the pop-up without a report; nothing
    // when not bound. Closed: "Overlay is closed".
    void unbindOpen();
    // Hides the pop-up (a tour ends), reported as a user's hide.
    void dismiss();
    [[nodiscard]] bool isShowing() const noexcept;
    [[nodiscard]] bool isOpen() const noexcept { return open_; }
    // Disposes the pop-up without a report and stops following the window.
    // Idempotent.
    void close() override;

    [[nodiscard]] Kind kind() const noexcept { return kind_; }
    [[nodiscard]] QWidget* contentNode() const noexcept { return content_; }
    // The current pop-up; monostate when there is none.
    using Popup = std::variant<std::monostate, std::unique_ptr<Modal>, std::unique_ptr<Drawer>,
                               std::unique_ptr<Popover>, std::unique_ptr<Tooltip>, std::unique_ptr<Popconfirm>,
                               std::unique_ptr<Tour>>;
    [[nodiscard]] const Popup& popup() const noexcept { return popup_; }

private:
    void requireOpenable() const;
    void reconcile();
    void createPopup();
    void disposePopup();
    void replacePopup();
    void showPopup();
    void hidePopup();
    void onHidden();
    void windowChanged();

    const Kind kind_;
    std::optional<QString> text_;
    std::optional<Side> side_;
    Popup popup_;
    QPointer<QWidget> anchor_;
    QPointer<QWidget> content_;
    // The tour's row of targets, made here.
    QPointer<QWidget> targetRow_;
    std::function<void()> onClosed_;
    std::function<void()> confirmed_;
    std::vector<QString> tourTitles_;
    std::vector<QString> tourDescriptions_;
    std::vector<QPointer<QWidget>> tourTargets_;
    QPointer<QWidget> window_;
    std::unique_ptr<WindowWatch> windowWatch_;
    bool open_ = false;
    bool bound_ = false;
    bool suppressing_ = false;
    bool showFailed_ = false;
    bool closed_ = false;
};

}  // namespace vesk::ui::component
