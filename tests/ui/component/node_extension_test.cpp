/*
 * Checks the state that NodeExtension keeps beside a plain QWidget and how a change of it reaches
 * Qt. A test fetches the extension with of(), changes it, and, where Qt is concerned, reads the
 * effect back from the widget: its dynamic properties, style sheet, geometry, graphics effect or
 * events. The widgets are real but are not shown, and no event loop runs, so effects must arrive
 * within the call that causes them. The layout request is the exception and has to be delivered by
 * hand.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QStringList>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QWidget>

#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

// Before the first of() there is no extension, so find() gives null and isManaged() has to answer
// with the default, true. Later calls of of() must give the same object, or state set through one
// reference would be missing from the other.
TEST(NodeExtension, IsMadeOnceOnFirstUseAndEndsWithItsWidget) {
    auto widget = std::make_unique<QWidget>();
    EXPECT_EQ(NodeExtension::find(*widget), nullptr);
    EXPECT_TRUE(NodeExtension::isManaged(*widget));
    NodeExtension& extension = NodeExtension::of(*widget);
    EXPECT_EQ(&NodeExtension::of(*widget), &extension);
    EXPECT_EQ(NodeExtension::find(*widget), &extension);
    EXPECT_EQ(&extension.widget(), widget.get());
    EXPECT_EQ(extension.managed().bean(), widget.get());
    EXPECT_EQ(extension.managed().name(), "managed");
    extension.managed().set(false);
    extension.margin().set(Insets::uniform(16));
    EXPECT_FALSE(NodeExtension::isManaged(*widget));
    EXPECT_EQ(NodeExtension::marginOf(*widget), Insets::uniform(16));
}

TEST(NodeExtension, StyleAndPseudoClassesAreMirroredForStyleSheets) {
    QWidget widget;
    NodeExtension& extension = NodeExtension::of(widget);
    extension.styleClass().add("vesk-button");
    extension.styleClass().add("outlined");
    int pseudoChanges = 0;
    // Four calls make two changes: setting "loading" again and clearing "themed", which was not
    // set, must not wake the listener.
    extension.addPseudoClassListener([&] { ++pseudoChanges; });
    extension.pseudoClassStateChanged("loading", true);
    extension.pseudoClassStateChanged("invalid", true);
    extension.pseudoClassStateChanged("loading", true);
    extension.pseudoClassStateChanged("themed", false);
    EXPECT_EQ(pseudoChanges, 2);
    EXPECT_TRUE(extension.hasPseudoClass("invalid"));
    EXPECT_EQ(widget.property("styleClass").toStringList(), (QStringList{"vesk-button", "outlined"}));
    EXPECT_EQ(widget.property("pseudoClass").toStringList(), (QStringList{"loading", "invalid"}));
    extension.pseudoClassStateChanged("loading", false);
    EXPECT_EQ(widget.property("pseudoClass").toStringList(), (QStringList{"invalid"}));
}

TEST(NodeExtension, ThePropertyMapKeysByIdentity) {
    QWidget widget;
    PropertyMap& properties = NodeExtension::of(widget).properties();
    // Two keys of the same name and type are still two slots, so get(second) is null after
    // put(first, 1), and later second holds 2 while first holds 3.
    const PropertyKey<int> first("slot");
    const PropertyKey<int> second("slot");
    const PropertyKey<std::string> label("label");
    properties.put(first, 1);
    properties.put(label, std::string("x"));
    EXPECT_EQ(properties.get(second), nullptr);
    properties.put(second, 2);
    properties.put(first, 3);
    EXPECT_EQ(*properties.get(first), 3);
    EXPECT_EQ(*properties.get(second), 2);
    EXPECT_EQ(*properties.get(label), "x");
    EXPECT_TRUE(properties.remove(first));
    EXPECT_FALSE(properties.remove(first));
    EXPECT_FALSE(properties.contains(first));
    EXPECT_EQ(properties.size(), 2u);
}

TEST(NodeExtension, ThePropertyMapTellsOfRealChangesByKey) {
    QWidget widget;
    PropertyMap& properties = NodeExtension::of(widget).properties();
    const PropertyKey<int> watched("slot");
    const PropertyKey<int> other("slot");
    std::vector<std::string> heard;
    // isFor() tells the two "slot" keys apart as well. Six calls give four entries: putting an
    // equal value again and removing a key that is already gone stay silent.
    properties.addChangeListener([&](const PropertyMap::Change& change) {
        heard.push_back(change.isFor(watched) ? "watched" : change.isFor(other) ? "other" : "?");
    });
    properties.put(watched, 1);
    properties.put(watched, 1);
    properties.put(other, 1);
    properties.put(watched, 2);
    properties.remove(watched);
    properties.remove(watched);
    EXPECT_EQ(heard, (std::vector<std::string>{"watched", "other", "watched", "watched"}));
}

std::string generatedSheet(const char* css) {
    // Packs the sheet into a data URL, so the test needs no file; Base64 spares escaping the
    // spaces, braces and # signs.
    return "data:text/css;base64," + QByteArray(css).toBase64().toStdString();
}

// The stylesheet list and the inline styles are model state; Qt gets their
// translation, with the looked-up colours in force where the widget stands.
TEST(NodeExtension, TheWidgetGetsItsStylesheetListTranslatedWithTheColoursInForce) {
    QWidget root;
    NodeExtension& scope = NodeExtension::of(root);
    // The ink comes from this inline style and the fill from the sheet's own rule, so the
    // translation has to merge both sources before it can fill in the colours.
    scope.style().set("-vesk-ink: #111111");
    scope.stylesheets().add(
        generatedSheet(".chip { -vesk-fill: #222222; -fx-background-color: -vesk-fill; -fx-text-fill: -vesk-ink; }"));
    scope.stylesheets().add("qrc:/vesk/tests/extra.css");
    // Neither this sheet nor the one before it adds to the expected text, and neither may keep the
    // first from being translated.
    scope.stylesheets().add("no-such-sheet.css");
    // The comparison is of the exact text, indentation and line ends included. The colour
    // definitions themselves do not appear in it, only the values they resolve to.
    const auto chipRule = [](const char* fill, const char* ink) {
        return QString("*[styleClass~=\"chip\"] {\n    background-color: %1;\n    color: %2;\n}\n").arg(fill, ink);
    };
    EXPECT_EQ(root.styleSheet(), chipRule("#222222", "#111111"));

    // A widget below that chooses a colour gets the scope's sheets with its
    // own colour winning over the sheet's; a new theme reaches it.
    auto chip = std::make_unique<QWidget>(&root);
    // The chip is owned by the unique_ptr and is also a child of root. It is declared after root,
    // so it dies first and leaves root's children; the other way round it would be deleted twice.
    NodeExtension::of(*chip).style().set("-vesk-fill: #333333;");
    EXPECT_EQ(chip->styleSheet(), chipRule("#333333", "#111111"));
    scope.style().set("-vesk-ink: #444444;");
    EXPECT_EQ(chip->styleSheet(), chipRule("#333333", "#444444"));
    // Out of every scope nothing reads its colour; back in, it is resolved again.
    chip->setParent(nullptr);
    EXPECT_EQ(chip->styleSheet(), "");
    chip->setParent(&root);
    EXPECT_EQ(chip->styleSheet(), chipRule("#333333", "#444444"));
    // Without a colour of its own the chip needs no sheet, as Qt applies root's sheet to its
    // descendants anyway.
    NodeExtension::of(*chip).style().set("");
    EXPECT_EQ(chip->styleSheet(), "");

    scope.stylesheets().setAll({});
    EXPECT_EQ(root.styleSheet(), "");
}

// Halves round up: 10 + 5.5 gives 16, 20 - 2.5 gives 18, and 0 - 2.5 gives -2, not -3. The size
// stays as placed.
TEST(NodeExtension, TranslationShiftsTheWidgetFromWhereItsLayoutPutIt) {
    QWidget parent;
    auto* child = new QWidget(&parent);
    NodeExtension::place(*child, QRect(10, 20, 30, 40));
    EXPECT_EQ(child->geometry(), QRect(10, 20, 30, 40));
    NodeExtension& extension = NodeExtension::of(*child);
    extension.translateX().set(5.5);
    extension.translateY().set(-2.5);
    EXPECT_EQ(child->geometry(), QRect(16, 18, 30, 40));
    // The shift must not be baked into the stored position: place() starts from the new rectangle
    // and applies the translation still in force, and a translation of zero brings back exactly
    // what was placed.
    NodeExtension::place(*child, QRect(0, 0, 10, 10));
    EXPECT_EQ(child->geometry(), QRect(6, -2, 10, 10));
    extension.translateX().set(0.0);
    extension.translateY().set(0.0);
    EXPECT_EQ(child->geometry(), QRect(0, 0, 10, 10));
}

TEST(NodeExtension, OpacityBelowOneIsDrawnThroughAnEffect) {
    QWidget widget;
    NodeExtension& extension = NodeExtension::of(widget);
    extension.opacity().set(0.25);
    const auto* effect = dynamic_cast<QGraphicsOpacityEffect*>(widget.graphicsEffect());
    ASSERT_NE(effect, nullptr);
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.25);
    // Full opacity removes the effect instead of leaving one at 1.0. Qt deletes an effect that a
    // widget drops, so `effect` must not be read past this line.
    extension.opacity().set(1.0);
    EXPECT_EQ(widget.graphicsEffect(), nullptr);
}

TEST(NodeExtension, AManagedChangeAsksTheParentForANewLayout) {
    struct Parent final : QWidget {
        int requests = 0;
        bool event(QEvent* event) override {
            if (event->type() == QEvent::LayoutRequest) {
                ++requests;
            }
            // Passing the event on keeps the widget's normal handling, so the count does not alter
            // what it counts.
            return QWidget::event(event);
        }
    } parent;
    auto* child = new QWidget(&parent);
    NodeExtension::of(*child).managed().set(false);
    // The request is posted, not sent at once, so it must be delivered here before it can be
    // counted.
    QCoreApplication::sendPostedEvents(&parent, QEvent::LayoutRequest);
    EXPECT_EQ(parent.requests, 1);
}

}  // namespace
}  // namespace vesk::ui::component
