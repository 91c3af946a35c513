/*
 * Drives a ConfigProvider through themes, configurations, extra style sheets, content and closing,
 * and reads the result back from its NodeExtension and from the sheet handed to Qt. The provider
 * keeps an ordered list of sheets and an inline style made of the theme text followed by the font
 * of the configuration in effect. Themes published from another thread wait in the event queue, so
 * those tests join the publisher and then call settle before looking. Content tests use
 * ClosingWidget and its shared log to see what was closed and in which order.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtWidgets/QWidget>

#include "closing_probe.hpp"
#include "support/failures.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/ui_thread.hpp"

namespace vesk::ui::component {
namespace {

using Density = ComponentConfig::Density;
using testing::CloseLog;
using testing::ClosingWidget;

// Callers pass a bare resource path such as /vesk/tests/extra.css, and the list shows it with the
// qrc: scheme in front; these constants hold the listed form.
const std::string components = "qrc:/vesk/ui/component/components.css";
const std::string extra = "qrc:/vesk/tests/extra.css";

// The generated sheet appears in the list as a base64 data URL, so two configurations with the
// same sheet text give the same entry.
std::string generated(const ComponentConfig& config) {
    return "data:text/css;base64," + QByteArray::fromStdString(config.stylesheet()).toBase64().toStdString();
}

// Changes the radius and keeps the default font, so the sheet differs between two of these while
// the inline font style stays the same.
ComponentConfig withRadius(double radius) {
    const ComponentConfig d = ComponentConfig::defaults();
    return {d.fontFamily(), d.fontSize(), Density::STANDARD, radius, d.motionEnabled(), d.locale()};
}

// Returns a reference to the provider's own list, not a copy, so it must not be used after the
// provider ends.
const std::vector<std::string>& stylesheets(ConfigProvider& provider) {
    return NodeExtension::of(provider).stylesheets().items();
}

// Runs the queued calls and the deferred deletions of the UI thread.
void settle() {
    QCoreApplication::processEvents();
    // Called outside an event loop, processEvents leaves deferred deletions waiting, so they are
    // sent by name. Without this line, widgets given to deleteLater would outlive the check that
    // they are gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(ConfigProvider, AFreshProviderCarriesItsStyleAtOnce) {
    ConfigProvider provider(ContentOwnership::EXTERNAL);
    NodeExtension& extension = NodeExtension::of(provider);
    const ComponentConfig defaults = ComponentConfig::defaults();
    // The fixed component sheet comes first and the generated one after it, so that the
    // configuration's sizes override the fixed ones.
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, generated(defaults)}));
    EXPECT_EQ(extension.style().get(), defaults.toCss());
    EXPECT_EQ(extension.styleClass().items(), (std::vector<std::string>{"vesk-root"}));
    EXPECT_FALSE(extension.hasPseudoClass("themed"));
    EXPECT_EQ(provider.getEffectiveConfig(), defaults);
    EXPECT_EQ(provider.getConfig(), std::nullopt);
    // What Qt receives is the translation of that model: the shapes of the
    // sheets, the generated sizes after them, no colour without a theme.
    const QString sheet = provider.styleSheet();
    const QString card = "*[styleClass~=\"vesk-card\"] {\n";
    // These are the fixed shapes, with padding 16px; the next check looks for the generated rule
    // with the same selector, whose radius is 6 + 2 = 8.0px and whose padding is 24.0px.
    EXPECT_TRUE(sheet.contains(card + "    border-radius: 8px;\n    border-width: 1px;\n    border-style: solid;\n"
                                      "    padding: 16px;\n}\n"));
    EXPECT_TRUE(sheet.contains(card + "    border-radius: 8.0px;\n    padding: 24.0px;\n}\n"));
    // Both rules have the same selector, so the later one wins in Qt. If the order were reversed,
    // cards would get 16px and ignore the density.
    EXPECT_LT(sheet.indexOf("padding: 16px;"), sheet.indexOf("padding: 24.0px;"));
    EXPECT_FALSE(sheet.contains("[pseudoClass~=\"themed\"] *[styleClass~=\"vesk-card\"]"));
    // Neither the theme's variables nor the -fx- properties may be left in the translated sheet,
    // since Qt knows neither.
    EXPECT_FALSE(sheet.contains("-vesk-"));
    EXPECT_FALSE(sheet.contains("-fx-"));

    // A theme's colours reach the colour rules at once.
    provider.setThemeCss("-vesk-canvas: #fafafa; -vesk-surface-raised: #ffffff; -vesk-divider: #e5e7eb;");
    // The colour rules select on the themed pseudo-class, and the variables are already replaced
    // by their values: canvas becomes the root's background, and divider the card's border colour.
    EXPECT_TRUE(provider.styleSheet().contains("*[styleClass~=\"vesk-root\"][pseudoClass~=\"themed\"] {\n"
                                               "    background-color: #fafafa;\n}\n"));
    EXPECT_TRUE(provider.styleSheet().contains(
        "*[styleClass~=\"vesk-root\"][pseudoClass~=\"themed\"] *[styleClass~=\"vesk-card\"] {\n"
        "    background-color: #ffffff;\n    border-color: #e5e7eb;\n}\n"));
    // A theme text without its last ";" keeps its last colour, and the font after it.
    provider.setThemeCss("-vesk-canvas: #fafafa");
    // The missing semicolon is added where theme and font are joined; without it the font
    // declaration would run into the colour.
    EXPECT_EQ(extension.style().get(), "-vesk-canvas: #fafafa;" + defaults.toCss());
    EXPECT_TRUE(provider.styleSheet().contains("background-color: #fafafa;"));
}

TEST(ConfigProvider, KeepsTheStylesheetListInOrderThroughThemeAndConfigurationChanges) {
    ConfigProvider provider(ContentOwnership::EXTERNAL);
    NodeExtension& extension = NodeExtension::of(provider);
    const std::string standard = generated(ComponentConfig::defaults());
    const std::string round = generated(withRadius(10));

    provider.setStylesheet("/vesk/tests/extra.css");
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, standard, extra}));
    // A regenerated sheet leaves its place and goes last.
    provider.setConfig(withRadius(10));
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, extra, round}));
    provider.setThemeCss("-vesk-canvas: #ffffff;");
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, extra, round}));
    EXPECT_EQ(extension.style().get(), "-vesk-canvas: #ffffff;" + withRadius(10).toCss());
    EXPECT_TRUE(extension.hasPseudoClass("themed"));
    // An equal configuration, and the same sheet again, change nothing.
    provider.setConfig(withRadius(10));
    provider.setStylesheet("/vesk/tests/extra.css");
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, extra, round}));
    // Clearing the configuration falls back to the defaults, since there is no provider above. The
    // standard sheet is generated again and therefore stands after the extra one.
    provider.setConfig(std::nullopt);
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, extra, standard}));
    // The defaults set explicitly equal the configuration already in effect, so the sheet is not
    // moved.
    provider.setConfig(ComponentConfig::defaults());
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, extra, standard}));
    provider.setStylesheet(std::nullopt);
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, standard}));
    // A theme of nothing but white space does not count as a theme, yet its text is kept as it is
    // in front of the font, with no semicolon added.
    provider.setThemeCss(" \t\n");
    EXPECT_FALSE(extension.hasPseudoClass("themed"));
    EXPECT_EQ(extension.style().get(), " \t\n" + ComponentConfig::defaults().toCss());

    // A sheet that cannot be found is refused before the list is touched, so the earlier entries
    // remain.
    EXPECT_EQ(vesk::testing::outcome([&] { provider.setStylesheet("missing.css"); }),
              "MissingValueError: Stylesheet resource not found: missing.css");
    EXPECT_EQ(stylesheets(provider), (std::vector<std::string>{components, standard}));
}

TEST(ConfigProvider, AnInheritedConfigurationComesFromTheNearestProvider) {
    ConfigProvider outer(ContentOwnership::EXTERNAL);
    ConfigProvider inner(ContentOwnership::EXTERNAL);
    // Being content makes inner a child of outer, which is how it finds the configuration to
    // inherit. As inner is declared later, it is destroyed first and leaves its parent before
    // outer ends.
    outer.setContent(&inner);
    outer.setConfig(withRadius(2));
    EXPECT_EQ(stylesheets(inner).back(), generated(withRadius(2)));
    inner.setConfig(withRadius(4));
    // While inner has its own radius 4, the change to 8 above it has no effect on it. Once its own
    // is cleared, inner takes the 8 that is current, not the 2 it inherited earlier.
    outer.setConfig(withRadius(8));
    EXPECT_EQ(stylesheets(inner).back(), generated(withRadius(4)));
    inner.setConfig(std::nullopt);
    EXPECT_EQ(stylesheets(inner).back(), generated(withRadius(8)));
}

TEST(ConfigProvider, CoalescesThemesPublishedFromAnotherThreadOntoTheUiThread) {
    ConfigProvider provider(ContentOwnership::EXTERNAL);
    std::vector<std::string> applied;
    std::vector<bool> onUiThread;
    // Records each change and whether it came on the UI thread, so one list shows the coalescing
    // and the other the thread hop.
    provider.themeCssProperty().addListener([&](const std::string&, const std::string& css) {
        applied.push_back(css);
        onUiThread.push_back(isFxThread());
    });
    std::thread publisher([&] {
        for (int i = 0; i < 50; ++i) {
            // The counter at the end makes each text different, so the survivor can be told apart:
            // the last round has i = 49, which gives #000009;49.
            provider.publishTheme("-vesk-canvas: #00000" + std::to_string(i % 10) + ";" + std::to_string(i));
        }
    });
    publisher.join();
    // The publisher has finished, but the UI thread has not run its queue yet, so nothing may have
    // been applied.
    EXPECT_TRUE(applied.empty());
    settle();
    // Fifty publications arrive as a single change with the latest text, not as a replay of them
    // all.
    EXPECT_EQ(applied, (std::vector<std::string>{"-vesk-canvas: #000009;49"}));
    EXPECT_EQ(onUiThread, (std::vector<bool>{true}));
    EXPECT_TRUE(NodeExtension::of(provider).hasPseudoClass("themed"));
}

TEST(ConfigProvider, DropsAPendingPublicationWhenSomethingNewerHappens) {
    QWidget otherTree;
    struct Case {
        const char* name;
        std::function<void(ConfigProvider&)> meanwhile;
        std::string expected;
    };
    // Each action runs after the background theme was queued and before the queue is run. The
    // expected text is what remains when that older theme is dropped: nothing after clearing, the
    // old theme after a move or a close, or the newer one.
    const std::vector<Case> cases{
        {"cleared", [](ConfigProvider& p) { p.clearTheme(); }, ""},
        {"moved", [&](ConfigProvider& p) { p.setParent(&otherTree); }, "-vesk-canvas: old;"},
        {"closed", [](ConfigProvider& p) { p.close(); }, "-vesk-canvas: old;"},
        {"published on the UI thread", [](ConfigProvider& p) { p.publishTheme("-vesk-canvas: newer;"); },
         "-vesk-canvas: newer;"},
    };
    for (const auto& c : cases) {
        // Allocated on the heap because the moved case hands the provider to otherTree, which then
        // deletes it. otherTree is declared before the loop and so outlives each round.
        auto* provider = new ConfigProvider(ContentOwnership::EXTERNAL);
        provider->setThemeCss("-vesk-canvas: old;");
        std::thread publisher([&] { provider->publishTheme("-vesk-canvas: background;"); });
        publisher.join();
        c.meanwhile(*provider);
        settle();
        EXPECT_EQ(provider->getThemeCss(), c.expected) << c.name;
        EXPECT_EQ(NodeExtension::of(*provider).hasPseudoClass("themed"), !c.expected.empty()) << c.name;
        // A provider with a parent belongs to that parent; deleting it here is for the cases that
        // left it without one.
        if (provider->parent() == nullptr) {
            delete provider;
        }
    }
}

TEST(ConfigProvider, ClosesOwnedContentWhenReplacingItAndHandsExternalContentBack) {
    CloseLog log;
    ClosingWidget external(nullptr, log, "external");
    ConfigProvider provider(ContentOwnership::EXTERNAL);
    provider.setContent(&external);
    // Setting the same content again must neither close it nor detach it.
    provider.setContent(&external);
    EXPECT_EQ(external.parentWidget(), &provider);
    provider.setContent(nullptr);
    // External content comes back without a parent and unclosed, so its lifetime is again the
    // caller's; here it lives on the stack.
    EXPECT_EQ(external.parentWidget(), nullptr);
    EXPECT_TRUE(log.empty());

    ConfigProvider owning(ContentOwnership::OWNED);
    // A QPointer turns null when its widget is destroyed, which lets the test observe the deletion
    // without touching freed memory.
    QPointer<QWidget> first = new ClosingWidget(nullptr, log, "first");
    new ClosingWidget(first, log, "first.child");
    auto* second = new ClosingWidget(nullptr, log, "second");
    owning.setContent(first);
    owning.setContent(second);
    // Replacing owned content closes it at once, children before their parent. The destruction is
    // checked only after settle has run the deferred deletions.
    EXPECT_EQ(log, (CloseLog{"first.child", "first"}));
    EXPECT_EQ(owning.getContent(), second);
    settle();
    EXPECT_TRUE(first.isNull());
    owning.close();
    // Closing the provider closes the content it still owns and empties the slot; the entries
    // already in the log are not repeated.
    EXPECT_EQ(log, (CloseLog{"first.child", "first", "second"}));
    EXPECT_EQ(owning.getContent(), nullptr);
}

TEST(ConfigProvider, AFailureClosingOwnedContentLeavesTheSlotEmpty) {
    CloseLog log;
    ConfigProvider provider(ContentOwnership::OWNED);
    // The last argument makes close throw after it has written its name into the log.
    provider.setContent(new ClosingWidget(nullptr, log, "content", true));
    QWidget next;
    const auto failure = vesk::testing::failureOf<base::StateError>([&] { provider.setContent(&next); });
    ASSERT_TRUE(failure);
    // The content's error arrives as the cause of a StateError. With one failing resource there is
    // nothing suppressed, so no second bracket is printed.
    EXPECT_EQ(testing::describe(*failure), "Component cleanup failed (cause: content failed)");
    EXPECT_EQ(provider.getContent(), nullptr);
    // The replacement was not installed: it has no parent and remains the caller's, here on the
    // stack.
    EXPECT_EQ(next.parentWidget(), nullptr);
    settle();
}

TEST(ConfigProvider, AfterClosingOnlyTheThemeAndStylesheetStillAct) {
    ConfigProvider provider(ContentOwnership::EXTERNAL);
    QWidget content;
    provider.close();
    // A second close is allowed and does nothing more.
    provider.close();
    EXPECT_TRUE(provider.isClosed());
    const std::string closed = "StateError: Component scope is closed";
    EXPECT_EQ(vesk::testing::outcome([&] { provider.setContent(&content); }), closed);
    EXPECT_EQ(vesk::testing::outcome([&] { provider.setConfig(withRadius(1)); }), closed);
    EXPECT_EQ(vesk::testing::outcome([&] { provider.clearTheme(); }), closed);
    // Emptying the slot is still accepted after closing, while putting something into it is
    // refused.
    EXPECT_EQ(vesk::testing::outcome([&] { provider.setContent(nullptr); }), "ok");
    provider.setThemeCss("-vesk-canvas: #000000;");
    EXPECT_EQ(provider.getThemeCss(), "-vesk-canvas: #000000;");
    // The style no longer follows.
    EXPECT_FALSE(NodeExtension::of(provider).hasPseudoClass("themed"));
    // Unlike clearTheme, publishing after the close does not fail; the text is dropped and the
    // earlier theme stays.
    provider.publishTheme("-vesk-canvas: #111111;");
    EXPECT_EQ(provider.getThemeCss(), "-vesk-canvas: #000000;");
    provider.setStylesheet("/vesk/tests/extra.css");
    EXPECT_EQ(stylesheets(provider).back(), extra);
}

}  // namespace
}  // namespace vesk::ui::component
