#pragma once

#include <functional>
#include <vector>

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>

#include "ui/component/anchor.hpp"
#include "ui/component/animation_clock.hpp"
#include "ui/component/closeable.hpp"
#include "ui/component/dropdown.hpp"
#include "ui/component/failure_boundary.hpp"
#include "ui/component/float_button.hpp"
#include "ui/component/property.hpp"
#include "ui/component/stack_pane.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// A widget the host made and owns until somebody adopts it (gives it a
// parent); one never adopted, or handed back, ends with the host.
template <typename W>
class Unadopted final {
public:
    explicit Unadopted(W* widget) : widget_(widget) {}
    Unadopted(const Unadopted&) = delete;
    Unadopted& operator=(const Unadopted&) = delete;
    ~Unadopted() {
        if (widget_ != nullptr && widget_->parent() == nullptr) {
            delete widget_.data();
        }
    }
    [[nodiscard]] W& operator*() const noexcept { return *widget_; }
    [[nodiscard]] W* operator->() const noexcept { return widget_.data(); }
    // False once the widget has ended (with the parent that adopted it).
    [[nodiscard]] explicit operator bool() const noexcept { return widget_ != nullptr; }

private:
    QPointer<W> widget_;
};

// An anchor beside a scroll area over a column of sections ("vesk-anchor-host").
// The active index is the position of the anchor's active item among its
// items, -1 for none.
class AnchorHost final : public Guarded<QWidget>, public Closeable {
public:
    static constexpr int SECTION_SPACING = 16;

    // The anchor scrolls on `clock` (real time when none).
    explicit AnchorHost(AnimationClock* clock = nullptr);

    [[nodiscard]] Anchor& anchor() const noexcept { return *anchor_; }
    [[nodiscard]] QScrollArea& scrollPane() const noexcept { return *scrollPane_; }
    [[nodiscard]] QWidget& sectionColumn() const noexcept { return *sections_; }

    [[nodiscard]] int getActiveIndex() const noexcept { return activeIndex_.get(); }
    [[nodiscard]] const ObservableValue<int>& activeIndexProperty() const noexcept { return activeIndex_; }

    // The sections become `sections`, linked as `titles`; sections no longer
    // listed leave (parent cleared). The active section stays active where it
    // moved; when it is gone the active index is clamped to the new items (-1
    // for none). Unequal lists fail with the argument error "Anchor titles and
    // sections must be paired" and a null section is a null error, before
    // anything changes.
    void setSections(const std::vector<QString>& titles, const std::vector<QWidget*>& sections);

    // Scrolls to section `index` (at once) and makes it active; a section not
    // yet in a window is made active without scrolling. An index without a
    // section is ignored.
    void select(int index);

    // Stops following the anchor and ends its animation; the widgets stay.
    void close() override;

private:
    QWidget* sections_;
    QScrollArea* scrollPane_;
    Anchor* anchor_;
    Property<int> activeIndex_{this, "activeIndex", -1};
    ScopedSubscription activeItemListener_;
};

// A dropdown button whose pop-up shows a stack pane the host fills.
class DropdownHost final : public Closeable {
public:
    explicit DropdownHost(const QString& title);

    // The node to mount.
    [[nodiscard]] Dropdown& node() const noexcept { return *dropdown_; }
    [[nodiscard]] StackPane& contentPane() const noexcept { return contentPane_; }
    void title(const QString& title) { dropdown_->setText(title); }
    // The pop-up's pane holds exactly `content`; what it held before leaves
    // (parent cleared). A null content is a null error.
    void setContent(QWidget* content);

    // Closes the dropdown and its content; nothing once the dropdown has ended.
    void close() override;

private:
    StackPane& contentPane_;
    Unadopted<Dropdown> dropdown_;
};

// Content under a float button in a stack pane, the button on top.
class FloatButtonHost final : public Closeable {
public:
    explicit FloatButtonHost(const QString& title);

    // The node to mount.
    [[nodiscard]] StackPane& node() const noexcept { return *root_; }
    [[nodiscard]] FloatButton& button() const noexcept { return button_; }
    void title(const QString& title) { button_.setText(title); }
    // Replaces the previous action.
    void action(std::function<void()> action) { button_.setOnAction(std::move(action)); }
    // `content` lies under the button in place of the previous content, which
    // leaves (parent cleared). A null content is a null error.
    void setContent(QWidget* content);

    // Ends the button's press animation; the widgets stay. Nothing once the
    // root has ended.
    void close() override;

private:
    Unadopted<StackPane> root_;
    FloatButton& button_;
    QPointer<QWidget> content_;
};

}  // namespace vesk::ui::component
