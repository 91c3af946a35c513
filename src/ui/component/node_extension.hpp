#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtWidgets/QWidget>

#include "ui/component/insets.hpp"
#include "ui/component/observable_list.hpp"
#include "ui/component/property.hpp"
#include "ui/component/property_map.hpp"
#include "ui/component/scene_tracker.hpp"
#include "ui/component/subscription.hpp"

namespace vesk::ui::component {

// What every component needs of a widget beyond what a widget has: whether
// its parent lays it out, its margin in that layout, its style classes and
// pseudo-classes, its inline style and stylesheet list, a map of values under
// identity keys, its opacity, translation and scale, and its scene tracker.
//
// One extension per widget, made on first use and ended with the widget (it
// is a child object of it). Style classes and pseudo-classes are mirrored
// into the widget's dynamic properties "styleClass" and "pseudoClass" (string
// lists, for style-sheet selectors such as [styleClass~="vesk-button"]); the
// inline style and the stylesheets are kept as written and handed to the
// widget translated into a Qt style sheet (style_translation.hpp): a widget
// with a stylesheet list gets its translation with the variables of its own
// and its ancestors' inline styles, and a widget whose inline style chooses
// colours ("-vesk-surface-background: ...") gets the sheets of the nearest
// such scope resolved with its colours winning; a
// change of the managed flag or the margin asks the parent for a new layout;
// opacity below 1 is drawn through an opacity effect; translation shifts the
// widget from where its layout put it (see place()). Scale is kept for the
// painting of components that draw scaled content; widgets themselves do not
// scale.
class NodeExtension final : public QObject {
public:
    // The extension of `widget`, made on first use.
    [[nodiscard]] static NodeExtension& of(QWidget& widget);
    // The extension of `widget` when one was made, else null (every setting
    // then has its default).
    [[nodiscard]] static NodeExtension* find(const QWidget& widget) noexcept;

    // Reads without making an extension: true and zero insets by default.
    [[nodiscard]] static bool isManaged(const QWidget& widget) noexcept;
    [[nodiscard]] static Insets marginOf(const QWidget& widget) noexcept;

    // The inline styles in force at `widget`: its ancestors', outermost
    // first, then its own, so a nearer declaration comes later.
    [[nodiscard]] static std::string stylesInForce(const QWidget& widget);
    // Whether a scope root above `widget` carries a theme ("vesk-root" with
    // the pseudo-class "themed"): the design's colour rules apply there.
    [[nodiscard]] static bool isThemed(const QWidget& widget);

    // Puts `widget` where a layout decided: at `layoutBounds` shifted by its
    // translation. Layouts place children through this.
    static void place(QWidget& widget, const QRect& layoutBounds);
    // The same for the extension's own widget, for a layout that found the
    // extension before.
    void place(const QRect& layoutBounds);

    NodeExtension(const NodeExtension&) = delete;
    NodeExtension& operator=(const NodeExtension&) = delete;
    ~NodeExtension() override;

    [[nodiscard]] QWidget& widget() const noexcept { return widget_; }

    // Whether the parent's layout places and measures the widget (true).
    [[nodiscard]] Property<bool>& managed() noexcept { return managed_; }
    // Space kept around the widget by layouts that honour margins.
    [[nodiscard]] Property<Insets>& margin() noexcept { return margin_; }

    // The style classes, in order ("vesk-button"); duplicates are kept.
    [[nodiscard]] ObservableList<std::string>& styleClass() noexcept { return *styleClass_; }

    // Turns a pseudo-class ("themed", "loading", "invalid") on or off; a
    // change is reported to the pseudo-class listeners.
    void pseudoClassStateChanged(std::string_view pseudoClass, bool active);
    [[nodiscard]] bool hasPseudoClass(std::string_view pseudoClass) const noexcept;
    // The active pseudo-classes, in the order they were turned on.
    [[nodiscard]] const std::vector<std::string>& pseudoClassStates() const noexcept { return pseudoClasses_; }
    Subscription addPseudoClassListener(std::function<void()> listener) const {
        return pseudoClassesChanged_.add(std::move(listener));
    }

    // The inline style, declarations as written ("-vesk-surface-background:
    // -vesk-canvas;"); "" for none.
    [[nodiscard]] Property<std::string>& style() noexcept { return style_; }
    // The stylesheets that apply to the widget and its descendants, in order:
    // resource names and "data:text/css;base64," texts.
    [[nodiscard]] ObservableList<std::string>& stylesheets() noexcept { return *stylesheets_; }

    [[nodiscard]] PropertyMap& properties() noexcept { return properties_; }
    [[nodiscard]] const PropertyMap& properties() const noexcept { return properties_; }

    // 1.0, 0.0, 0.0, 1.0 and 1.0 by default.
    [[nodiscard]] Property<double>& opacity() noexcept { return opacity_; }
    [[nodiscard]] Property<double>& translateX() noexcept { return translateX_; }
    [[nodiscard]] Property<double>& translateY() noexcept { return translateY_; }
    [[nodiscard]] Property<double>& scaleX() noexcept { return scaleX_; }
    [[nodiscard]] Property<double>& scaleY() noexcept { return scaleY_; }

    // The widget's scene tracker, made on first use.
    [[nodiscard]] SceneTracker& scene();

private:
    explicit NodeExtension(QWidget& widget);

    void requestParentLayout() const;
    void mirrorStyleClasses() const;
    void mirrorPseudoClasses() const;
    void applyOpacity();
    void applyTranslation();
    // Sets the Qt style sheet of the widget, then of every widget below it
    // that carries one of its own, since they read this one's variables.
    void restyle();
    void applyStyleSheet();
    [[nodiscard]] bool carriesStyleSheet() const;
    // The translation of this widget's sheets with these variables and
    // overrides, kept for the next widget that asks the same.
    [[nodiscard]] QString translation(const std::string& variables, const std::string& overrides) const;
    void repolish() const;

    QWidget& widget_;
    Property<bool> managed_{&widget_, "managed", true};
    Property<Insets> margin_{&widget_, "margin"};
    std::shared_ptr<ObservableList<std::string>> styleClass_ = ObservableList<std::string>::make();
    std::vector<std::string> pseudoClasses_;
    detail::ListenerList<> pseudoClassesChanged_;
    Property<std::string> style_{&widget_, "style"};
    std::shared_ptr<ObservableList<std::string>> stylesheets_ = ObservableList<std::string>::make();
    // The sheets' text and their translations by (variables, overrides):
    // the widgets below with a tone of their own mostly share a few. Both
    // are dropped when the list changes; the translations also when they
    // grow past a bound, as every new theme brings new variables.
    mutable std::optional<std::string> sheetText_;
    mutable std::map<std::pair<std::string, std::string>, QString> translations_;
    PropertyMap properties_;
    Property<double> opacity_{&widget_, "opacity", 1.0};
    Property<double> translateX_{&widget_, "translateX", 0.0};
    Property<double> translateY_{&widget_, "translateY", 0.0};
    Property<double> scaleX_{&widget_, "scaleX", 1.0};
    Property<double> scaleY_{&widget_, "scaleY", 1.0};
    // Where the last layout put the widget, before translation.
    QRect layoutBounds_;
    bool placed_ = false;
    std::unique_ptr<SceneTracker> scene_;
    // While the widget carries a style sheet of its own: a move re-resolves
    // it against the variables of its new ancestors.
    std::optional<ScopedSubscription> moves_;
};

}  // namespace vesk::ui::component
