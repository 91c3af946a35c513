/*
 * Keeps a widget's layout, style and effect settings in a child object and pushes each change on
 * to Qt. Listeners made in the constructor drive this: margins and the managed flag ask the parent
 * for a layout, classes are mirrored into dynamic properties and repolished, opacity and
 * translation are applied directly. Style changes run through restyle() to applyStyleSheet(),
 * which finds the nearest widget with stylesheets and asks its translation() for the Qt text. The
 * static readers use find() and so never make an extension; of() does.
 */
#include "ui/component/node_extension.hpp"

#include <algorithm>

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QStringList>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QStyle>

#include "base/host_numbers.hpp"
#include "ui/component/style_resolver.hpp"
#include "ui/component/style_translation.hpp"

namespace vesk::ui::component {
namespace {

QStringList qtStrings(const std::vector<std::string>& texts) {
    QStringList strings;
    strings.reserve(static_cast<qsizetype>(texts.size()));
    for (const auto& text : texts) {
        strings.append(QString::fromStdString(text));
    }
    return strings;
}

// A widget's inline style declares looked-up colours of its own.
bool declaresColours(std::string_view style) { return style.find("-vesk-") != std::string_view::npos; }

}  // namespace

NodeExtension& NodeExtension::of(QWidget& widget) {
    if (NodeExtension* extension = find(widget)) {
        return *extension;
    }
    // Owned by the widget as its child object.
    return *new NodeExtension(widget);
}

// A child object, so it leaves the child list when it ends. Most widgets a
// layout asks about have few children or none.
NodeExtension* NodeExtension::find(const QWidget& widget) noexcept {
    for (QObject* child : widget.children()) {
        if (auto* extension = dynamic_cast<NodeExtension*>(child)) {
            return extension;
        }
    }
    return nullptr;
}

bool NodeExtension::isManaged(const QWidget& widget) noexcept {
    const NodeExtension* extension = find(widget);
    return extension == nullptr || extension->managed_.get();
}

Insets NodeExtension::marginOf(const QWidget& widget) noexcept {
    const NodeExtension* extension = find(widget);
    return extension == nullptr ? Insets{} : extension->margin_.get();
}

std::string NodeExtension::stylesInForce(const QWidget& widget) {
    std::vector<const NodeExtension*> chain;
    for (const QWidget* member = &widget; member != nullptr; member = member->parentWidget()) {
        if (const NodeExtension* extension = find(*member)) {
            chain.push_back(extension);
        }
    }
    std::string styles;
    // The chain was gathered from the widget upwards, so it is read backwards. A root style "a: 1"
    // and a widget style "a: 2" give "a: 1;", then "a: 2;"; the added semicolon ends a declaration
    // written without one.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        styles += (*it)->style_.get();
        styles += ";\n";
    }
    return styles;
}

bool NodeExtension::isThemed(const QWidget& widget) {
    // The search starts at the parent, so the widget's own classes do not count. Class and
    // pseudo-class must both be on the same ancestor.
    for (const QWidget* ancestor = widget.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        const NodeExtension* scope = find(*ancestor);
        if (scope != nullptr && scope->hasPseudoClass("themed") && scope->styleClass_->contains("vesk-root")) {
            return true;
        }
    }
    return false;
}

void NodeExtension::place(QWidget& widget, const QRect& layoutBounds) {
    if (NodeExtension* extension = find(widget)) {
        extension->place(layoutBounds);
    } else {
        widget.setGeometry(layoutBounds);
    }
}

void NodeExtension::place(const QRect& layoutBounds) {
    // Stored without the shift, so that a later translation starts from the layout's position and
    // not from an already shifted one.
    layoutBounds_ = layoutBounds;
    placed_ = true;
    applyTranslation();
}

// widget_ is declared before the properties because their initialisers take its address. The
// listeners capture this, which holds as the extension owns the properties and lists it listens
// to.
NodeExtension::NodeExtension(QWidget& widget) : QObject(&widget), widget_(widget) {
    managed_.addInvalidationListener([this] { requestParentLayout(); });
    margin_.addInvalidationListener([this] { requestParentLayout(); });
    styleClass_->addInvalidationListener([this] { mirrorStyleClasses(); });
    opacity_.addInvalidationListener([this] { applyOpacity(); });
    translateX_.addInvalidationListener([this] { applyTranslation(); });
    translateY_.addInvalidationListener([this] { applyTranslation(); });
    stylesheets_->addInvalidationListener([this] {
        // Both caches derive from the list and must go before restyle() reads them. A change of
        // the inline style needs no such step, since the translations are keyed by the style
        // texts.
        sheetText_.reset();
        translations_.clear();
        restyle();
    });
    style_.addInvalidationListener([this] { restyle(); });
}

NodeExtension::~NodeExtension() = default;

void NodeExtension::pseudoClassStateChanged(std::string_view pseudoClass, bool active) {
    const auto found = std::find(pseudoClasses_.begin(), pseudoClasses_.end(), pseudoClass);
    // An unchanged state ends here, without a repolish or a notice. This also keeps each name in
    // the list once and guarantees that the erase below has an element to remove.
    if (active == (found != pseudoClasses_.end())) {
        return;
    }
    if (active) {
        pseudoClasses_.emplace_back(pseudoClass);
    } else {
        pseudoClasses_.erase(found);
    }
    // Mirrored first, so listeners find the widget already polished for the new state.
    mirrorPseudoClasses();
    pseudoClassesChanged_.notify();
}

bool NodeExtension::hasPseudoClass(std::string_view pseudoClass) const noexcept {
    return std::find(pseudoClasses_.begin(), pseudoClasses_.end(), pseudoClass) != pseudoClasses_.end();
}

SceneTracker& NodeExtension::scene() {
    if (!scene_) {
        scene_ = std::make_unique<SceneTracker>(widget_);
    }
    return *scene_;
}

void NodeExtension::requestParentLayout() const {
    if (QWidget* parent = widget_.parentWidget()) {
        // Posted rather than sent, so the layout runs later from the event loop and several
        // changes in a row can share one request. Qt takes ownership of the event.
        QCoreApplication::postEvent(parent, new QEvent(QEvent::LayoutRequest));
    }
}

void NodeExtension::mirrorStyleClasses() const {
    widget_.setProperty("styleClass", qtStrings(styleClass_->items()));
    repolish();
}

void NodeExtension::mirrorPseudoClasses() const {
    widget_.setProperty("pseudoClass", qtStrings(pseudoClasses_));
    repolish();
}

// Style sheets read dynamic properties when a widget is polished; a
// selector may name any ancestor's classes, so the whole subtree is.
void NodeExtension::repolish() const {
    const auto polish = [](QWidget& widget) {
        QStyle* style = widget.style();
        // Unpolished first, as polishing alone can leave the widget with rules matched against the
        // old property values.
        style->unpolish(&widget);
        style->polish(&widget);
        widget.update();
    };
    polish(widget_);
    for (QWidget* descendant : widget_.findChildren<QWidget*>()) {
        polish(*descendant);
    }
}

bool NodeExtension::carriesStyleSheet() const {
    // Other inline declarations do not count: without sheets, a style of only "-fx-padding: 4;"
    // gives false.
    const std::string& style = style_.get();
    return !stylesheets_->empty() || declaresColours(style) || style.find("-fx-font-") != std::string::npos;
}

void NodeExtension::restyle() {
    applyStyleSheet();
    // Descendants that carry nothing of their own need no call, since Qt applies an ancestor's
    // style sheet to them as well.
    for (QWidget* descendant : widget_.findChildren<QWidget*>()) {
        if (NodeExtension* below = find(*descendant); below != nullptr && below->carriesStyleSheet()) {
            below->applyStyleSheet();
        }
    }
}

void NodeExtension::applyStyleSheet() {
    // The nearest sheets and the inline styles above.
    const NodeExtension* scope = stylesheets_->empty() ? nullptr : this;
    for (const QWidget* ancestor = widget_.parentWidget(); ancestor != nullptr && scope == nullptr;
         ancestor = ancestor->parentWidget()) {
        if (const NodeExtension* extension = find(*ancestor); extension != nullptr && !extension->stylesheets_->empty()) {
            scope = extension;
        }
    }
    // The widget's own style is left out here because it is used in two ways below: appended after
    // the ancestors' when the widget has sheets itself, or passed as overrides to the sheets of a
    // scope above.
    const std::string variables =
        widget_.parentWidget() == nullptr ? std::string() : stylesInForce(*widget_.parentWidget());
    QString sheet;
    // When neither branch applies the text stays empty, and the widget takes its look from the
    // style sheets Qt cascades down to it.
    if (scope == this) {
        sheet = translation(variables + style_.get(), {});
    } else if (scope != nullptr && declaresColours(style_.get())) {
        sheet = scope->translation(variables, style_.get());
    }
    // The widget's own font (a heading's size) holds for it alone, not for
    // what it holds: a rule selecting it by its identity.
    if (const std::string own = inlineDeclarations(style_.get(), variables + style_.get()); !own.empty()) {
        // The extension's address in hexadecimal is unique among living extensions: one at 0x5f0
        // writes "5f0" into the property and selects it in the rule. The property is set before
        // the sheet, so the rule matches when Qt polishes.
        const QString identity = QString::number(reinterpret_cast<quintptr>(this), 16);
        widget_.setProperty("inlineStyle", identity);
        sheet += QStringLiteral("*[inlineStyle=\"%1\"] {%2}\n").arg(identity, QString::fromStdString(own));
    }
    // Setting a style sheet makes Qt polish the widget and everything below it again, so an equal
    // text is not set.
    if (sheet != widget_.styleSheet()) {
        widget_.setStyleSheet(sheet);
    }
    // The ancestor listener lasts only while the widget carries a style of its own, and is added
    // only when none is held, so repeated calls do not pile up listeners.
    if (!carriesStyleSheet()) {
        moves_.reset();
    } else if (!moves_) {
        moves_.emplace(scene().addAncestorListener([this] { applyStyleSheet(); }));
    }
}

QString NodeExtension::translation(const std::string& variables, const std::string& overrides) const {
    constexpr std::size_t kept = 64;
    auto key = std::pair(variables, overrides);
    if (const auto found = translations_.find(key); found != translations_.end()) {
        return found->second;
    }
    if (!sheetText_) {
        sheetText_ = stylesheetText(stylesheets_->items());
    }
    // The whole map is emptied instead of dropping single entries: the 65th distinct key clears
    // the 64 held and becomes the first of the next round. Results are returned by value, so
    // clearing takes nothing from earlier callers.
    if (translations_.size() >= kept) {
        translations_.clear();
    }
    return translations_.emplace(std::move(key), qtStyleSheetOf(*sheetText_, variables, overrides)).first->second;
}

void NodeExtension::applyOpacity() {
    const double opacity = opacity_.get();
    auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(widget_.graphicsEffect());
    // At full opacity the effect is removed rather than set to 1, which spares the widget being
    // drawn through an effect. An effect of another kind is left in place here, but below 1 it is
    // replaced, and Qt deletes it.
    if (opacity >= 1.0) {
        if (effect != nullptr) {
            widget_.setGraphicsEffect(nullptr);
        }
        return;
    }
    if (effect == nullptr) {
        effect = new QGraphicsOpacityEffect(&widget_);
        widget_.setGraphicsEffect(effect);
    }
    // Only the lower bound can act at this point, as values from 1 up have returned: -0.2 becomes
    // 0.
    effect->setOpacity(std::clamp(opacity, 0.0, 1.0));
}

void NodeExtension::applyTranslation() {
    const QRect bounds = placed_ ? layoutBounds_ : widget_.geometry();
    // Before any layout the current geometry becomes the base, once. With x at 10, a shift of 5
    // gives 15 and a later shift of 8 gives 18; reading the geometry again would give 23. The next
    // place() sets a new base.
    if (!placed_) {
        layoutBounds_ = bounds;
        placed_ = true;
    }
    const QPoint shift(base::roundHalfUpToInt(translateX_.get()), base::roundHalfUpToInt(translateY_.get()));
    widget_.setGeometry(bounds.translated(shift));
}

}  // namespace vesk::ui::component
