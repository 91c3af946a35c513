/*
 * Checks the static helpers for closing widget trees, finding the enclosing App and setting inline
 * styles, and that operations on UI state keep to the UI thread. Closing is observed through
 * widgets that write their name to a shared log, some of which fail on purpose, so the log shows
 * the order and the failure shows what was collected on the way.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>

#include "closing_probe.hpp"
#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/util.hpp"

namespace vesk::ui::component {
namespace {

using testing::ClosingWidget;
using testing::CloseLog;

TEST(Util, ClosesATreeChildrenFirstAndEveryNodeDespiteFailures) {
    CloseLog log;
    ClosingWidget root(nullptr, log, "root");
    auto* left = new ClosingWidget(&root, log, "left");
    // The final true makes this widget's close fail after it has written its name to the log.
    new ClosingWidget(left, log, "left.a", true);
    new ClosingWidget(left, log, "left.b");
    // Has nothing to close and leaves no log entry, yet the walk has to go through it to reach
    // plain.a.
    auto* plain = new QWidget(&root);
    new ClosingWidget(plain, log, "plain.a", true);
    new ClosingWidget(&root, log, "right");

    const auto failure = vesk::testing::failureOf<base::StateError>([&] { Util::closeTree(&root); });
    // Children come before their parent and siblings in the order they were added. The failures of
    // left.a and plain.a stop neither their siblings nor the widgets above them.
    EXPECT_EQ(log, (CloseLog{"left.a", "left.b", "left", "plain.a", "right", "root"}));
    ASSERT_TRUE(failure);
    // The first failure becomes the cause and the later one is attached to it as suppressed, so
    // neither is lost.
    EXPECT_EQ(testing::describe(*failure),
              "Component cleanup failed (cause: left.a failed) "
              "[suppressed: Component cleanup failed (cause: plain.a failed);]");
}

TEST(Util, ClosesAProviderAsOneNode) {
    CloseLog log;
    QWidget pane;
    auto* provider = new ConfigProvider(ContentOwnership::EXTERNAL, &pane);
    ClosingWidget content(nullptr, log, "content");
    provider->setContent(&content);
    Util::closeTree(&pane);
    EXPECT_TRUE(provider->isClosed());
    // External content is not the provider's to close.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(provider->getContent(), nullptr);
    // The content is released from the provider rather than deleted, which matters here because it
    // lives on the stack.
    EXPECT_EQ(content.parentWidget(), nullptr);
}

TEST(Util, NothingToCloseIsNoFailure) {
    QWidget plain;
    EXPECT_EQ(vesk::testing::outcome([] { Util::closeTree(nullptr); }), "ok");
    EXPECT_EQ(vesk::testing::outcome([] { Util::closeNode(nullptr); }), "ok");
    EXPECT_EQ(vesk::testing::outcome([&] { Util::closeNode(&plain); }), "ok");
}

TEST(Util, FindsTheWindowRootAboveANode) {
    App outer;
    App inner;
    QWidget leaf;
    outer.setContent(&inner);
    inner.setContent(&leaf);
    QWidget alone;
    // The search starts above the given node, so an App never finds itself: inner leads to outer,
    // and outer, with nothing above it, fails below like a widget that stands alone.
    EXPECT_EQ(&Util::app(&leaf), &inner);
    EXPECT_EQ(&Util::app(&inner), &outer);
    EXPECT_EQ(vesk::testing::outcome([&] { return &Util::app(&outer); }), "StateError: Node must belong to an App");
    EXPECT_EQ(vesk::testing::outcome([&] { return &Util::app(&alone); }), "StateError: Node must belong to an App");
    EXPECT_EQ(vesk::testing::outcome([] { return &Util::app(nullptr); }), "MissingValueError");
    // Closing drops the content; what floats in the overlay layer stays.
    auto* floating = new QWidget;
    inner.getOverlay().insertChild(*floating);
    inner.close();
    EXPECT_EQ(leaf.parentWidget(), nullptr);
    // The floating widget still finds inner above it, but a closed App is refused with a message
    // of its own instead of being passed over.
    EXPECT_EQ(vesk::testing::outcome([&] { return &Util::app(floating); }), "StateError: Component root is closed");
}

TEST(Util, StyleReplacesTheWholeInlineStyle) {
    QWidget node;
    Util::style(&node, "-vesk-surface-background: -vesk-canvas;");
    Util::style(&node, "-vesk-surface-foreground: -vesk-text;");
    EXPECT_EQ(NodeExtension::of(node).style().get(), "-vesk-surface-foreground: -vesk-text;");
    Util::style(&node, std::nullopt);
    // Removing the style leaves empty text, not a missing value.
    EXPECT_EQ(NodeExtension::of(node).style().get(), "");
    EXPECT_EQ(vesk::testing::outcome([] { Util::style(nullptr, "x: y;"); }), "MissingValueError");
}

// A heading's font comes from its inline style; what it holds keeps its own.
TEST(Util, AnInlineStyleHoldsForItsOwnWidgetAlone) {
    QWidget page;
    auto* heading = new QLabel(QStringLiteral("New proxy"), &page);
    auto* inner = new QLabel(QStringLiteral("inner"), heading);
    Util::style(heading, "-fx-font-size: 20px; -fx-font-weight: bold; -vesk-unused: #000000;");
    // These widgets are never shown, so the style has to be applied by hand before the fonts are
    // read.
    heading->ensurePolished();
    inner->ensurePolished();
    EXPECT_EQ(heading->font().pixelSize(), 20);
    EXPECT_TRUE(heading->font().bold());
    // A Qt child normally takes over its parent's font, so these two checks show that the
    // heading's size and weight stop at the heading.
    EXPECT_NE(inner->font().pixelSize(), 20);
    EXPECT_FALSE(inner->font().bold());
    Util::style(heading, std::nullopt);
    heading->ensurePolished();
    EXPECT_NE(heading->font().pixelSize(), 20);
}

// Every operation that guards shared UI state refuses other threads.
TEST(Util, OperationsOnUiStateRefuseOtherThreads) {
    CloseLog log;
    App app;
    ConfigProvider provider(ContentOwnership::OWNED);
    testing::ClosingResource resource(log, "resource");
    QWidget node;
    // Several entries pass null or nothing, such as closeTree(nullptr), which succeeds on the UI
    // thread. That they fail here shows that the thread is checked before the argument.
    const std::vector<std::pair<const char*, std::function<void()>>> operations{
        {"requireFxThread", [] { Util::requireFxThread(); }},
        {"closeNode", [&] { Util::closeNode(&node); }},
        {"closeTree", [] { Util::closeTree(nullptr); }},
        {"setContent", [&] { provider.setContent(nullptr); }},
        {"setConfig", [&] { provider.setConfig(std::nullopt); }},
        {"setThemeCss", [&] { provider.setThemeCss("x"); }},
        {"clearTheme", [&] { provider.clearTheme(); }},
        {"setStylesheet", [&] { provider.setStylesheet(std::nullopt); }},
        {"provider close", [&] { provider.close(); }},
        {"own", [&] { app.own(resource); }},
        {"release", [&] { app.release(resource); }},
        {"app close", [&] { app.close(); }},
        {"apply", [&] { KitEnvironment::apply(&node, "Serif", 12, true); }},
        {"clear", [&] { KitEnvironment::clear(&node); }},
    };
    for (const auto& [name, operation] : operations) {
        std::string outcome;
        std::thread worker([&] { outcome = vesk::testing::outcome(operation); });
        // Joining before the comparison makes the worker's write to outcome visible here and keeps
        // the operations from overlapping.
        worker.join();
        EXPECT_EQ(outcome, "StateError: JavaFX application thread required") << name;
    }
    // The refused calls must also have had no effect: nothing was closed, and the resource never
    // wrote to the log.
    EXPECT_FALSE(provider.isClosed());
    EXPECT_FALSE(app.isClosed());
    EXPECT_TRUE(log.empty());
}

}  // namespace
}  // namespace vesk::ui::component
