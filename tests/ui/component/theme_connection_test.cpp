/*
 * Checks that a ThemeConnection carries the themes and the effective configuration found above an
 * owner widget over to a separate target provider. Chain builds the nested providers and the
 * connection; a test then calls connect(), changes a provider and reads the target. The set of
 * providers is gathered at connect(), while changes to those gathered reach the target until
 * close().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/theme_connection.hpp"

namespace vesk::ui::component {
namespace {

// Only the radius varies, so comparing a whole configuration tells which provider it came from:
// config(9) and config(4) differ in nothing else.
ComponentConfig config(double radius) { return {"Sans", 13.0, ComponentConfig::Density::COMPACT, radius, true, {}}; }

// A chain of providers, root first, each holding the next, with the owner at
// the bottom; the target stands apart.
struct Chain {
    // Must be declared before owner: members are initialised in declaration order, and build()
    // fills this vector and parents widgets to root while owner is being initialised.
    std::vector<ConfigProvider*> providers;
    QWidget root;
    QWidget* owner;
    ConfigProvider target{ContentOwnership::EXTERNAL};
    ThemeConnection connection;

    explicit Chain(const std::vector<std::string>& themes)
        : owner(build(themes)), connection(owner, target) {}

    QWidget* build(const std::vector<std::string>& themes) {
        QWidget* parent = &root;
        for (const std::string& theme : themes) {
            auto* provider = new ConfigProvider(ContentOwnership::OWNED, parent);
            provider->setThemeCss(theme);
            // On the first pass parent is the plain root, so the cast gives null and the provider
            // stays a mere child of root. From the second pass on, the provider becomes the
            // content of the one above.
            if (auto* above = dynamic_cast<ConfigProvider*>(parent)) {
                above->setContent(provider);
            }
            providers.push_back(provider);
            parent = provider;
        }
        auto* leaf = new QWidget;
        if (auto* above = dynamic_cast<ConfigProvider*>(parent)) {
            above->setContent(leaf);
        } else {
            leaf->setParent(parent);
        }
        return leaf;
    }
};

TEST(ThemeConnection, MergesTheThemesRootFirstWithASemicolonAfterEach) {
    struct Case {
        std::vector<std::string> themes;
        std::string merged;
    };
    // An empty theme still gets its semicolon, so "a: 1", "" and "c: 3" merge to "a: 1;;c: 3;".
    // With no providers the result is empty text, which must still replace the stale theme set
    // below.
    const Case cases[] = {
        {{}, ""},
        {{"-vesk-canvas: white"}, "-vesk-canvas: white;"},
        {{"-vesk-canvas: white", "-vesk-canvas: black"}, "-vesk-canvas: white;-vesk-canvas: black;"},
        {{"a: 1", "", "c: 3"}, "a: 1;;c: 3;"},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.merged);
        Chain chain(testCase.themes);
        chain.target.setThemeCss("stale");
        chain.connection.connect();
        EXPECT_EQ(chain.target.getThemeCss(), testCase.merged);
    }
}

TEST(ThemeConnection, FollowsThemeAndConfigurationUntilClosed) {
    Chain chain({"a", "b"});
    int recomputed = 0;
    // Declared after chain, so it unsubscribes before the target it listens to is destroyed.
    const ScopedSubscription counting(chain.target.themeCssProperty().addInvalidationListener([&] { ++recomputed; }));
    chain.providers[0]->setConfig(config(9));
    chain.connection.connect();
    // A second connect while connected must not set the theme again or listen twice, hence a count
    // of 1 after both calls.
    chain.connection.connect();
    EXPECT_EQ(recomputed, 1);
    EXPECT_EQ(chain.target.getConfig(), config(9));

    // Once per change of any collected provider, not once per collection.
    chain.providers[0]->setThemeCss("A");
    EXPECT_EQ(chain.target.getThemeCss(), "A;b;");
    chain.providers[1]->setThemeCss("B");
    EXPECT_EQ(chain.target.getThemeCss(), "A;B;");
    EXPECT_EQ(recomputed, 3);
    // The owner's effective configuration, kit preferences included.
    KitEnvironment::apply(chain.owner, "Serif", 15, false);
    // The radius 9 still comes from the provider's config(9); the font, the size and the false
    // flag come from the preferences applied to the owner.
    EXPECT_EQ(chain.target.getConfig(),
              ComponentConfig("Serif", 15, ComponentConfig::Density::COMPACT, 9, false, config(9).locale()));

    chain.connection.close();
    chain.providers[1]->setThemeCss("later");
    chain.providers[0]->setConfig(config(2));
    EXPECT_EQ(chain.target.getThemeCss(), "A;B;");
    EXPECT_EQ(recomputed, 3);
}

TEST(ThemeConnection, CollectsTheProvidersAnewOnEachConnect) {
    Chain chain({"inner"});
    chain.connection.connect();
    // A provider put above the chain while connected joins at the next
    // connect; the configuration follows the move at once.
    ConfigProvider outer(ContentOwnership::EXTERNAL);
    outer.setThemeCss("outer");
    outer.setConfig(config(4));
    outer.setContent(&chain.root);
    EXPECT_EQ(chain.target.getThemeCss(), "inner;");
    EXPECT_EQ(chain.target.getConfig(), config(4));
    chain.connection.close();
    chain.connection.connect();
    EXPECT_EQ(chain.target.getThemeCss(), "outer;inner;");
    // The chain's root is a member of chain, not a heap object, so it is taken out of outer before
    // outer is destroyed.
    outer.setContent(nullptr);
}

TEST(ThemeConnection, RefusesANullOwnerAndPassesOnFailuresOfTheTarget) {
    ConfigProvider target(ContentOwnership::EXTERNAL);
    EXPECT_EQ(vesk::testing::outcome([&] { ThemeConnection connection(nullptr, target); }), "MissingValueError");
    Chain chain({"a"});
    // The connection is built while the target is open; the failure comes only when connect()
    // tries to write to the closed target.
    chain.target.close();
    EXPECT_EQ(vesk::testing::outcome([&] { chain.connection.connect(); }), "StateError: Component scope is closed");
}

}  // namespace
}  // namespace vesk::ui::component
