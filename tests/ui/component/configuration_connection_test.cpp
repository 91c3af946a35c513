/*
 * Checks how a widget finds its configuration through its ancestors and how a
 * ConfigurationConnection reports that it may have changed. Two sources are merged: the nearest
 * provider that has a configuration, and the nearest KitEnvironment preferences, which override
 * font and motion. The tests build the same small widget tree, then change a configuration, a
 * preference or a parent and either resolve again or count callbacks. A connection reports nothing
 * until connect is called, and nothing more after close.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/configuration_connection.hpp"
#include "ui/component/kit_environment.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

using Density = ComponentConfig::Density;

// Sans at 13 differs from the default System at 14, so a resolve that wrongly fell back to the
// defaults would not compare equal.
ComponentConfig config(double radius, Density density = Density::STANDARD,
                       const QLocale& locale = QLocale(QLocale::French, QLocale::France)) {
    return {"Sans", 13.0, density, radius, true, locale};
}

// outer provider > middle pane > inner provider > leaf, and a second
// provider beside them.
struct Tree {
    ConfigProvider outer{ContentOwnership::EXTERNAL};
    ConfigProvider other{ContentOwnership::EXTERNAL};
    // The order of these members matters: inner is built with middle as its parent, and leaf with
    // inner.
    QWidget* middle = new QWidget;
    ConfigProvider* inner = new ConfigProvider(ContentOwnership::EXTERNAL, middle);
    QWidget* leaf = new QWidget(inner);
    Tree() {
        outer.setContent(middle);
        outer.setConfig(config(10, Density::SPACIOUS));
        other.setConfig(config(3, Density::COMPACT, QLocale(QLocale::German)));
    }
    ~Tree() {
        // The middle pane is external content: it is the tree's to end.
        delete middle;
    }
};

TEST(ConfigurationConnection, ResolvesTheNearestConfigurationWithTheNearestPreferences) {
    Tree tree;
    QWidget alone;
    EXPECT_EQ(ConfigurationConnection::resolve(nullptr), ComponentConfig::defaults());
    EXPECT_EQ(ConfigurationConnection::resolve(&alone), ComponentConfig::defaults());
    // A provider without a configuration is passed over.
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf), config(10, Density::SPACIOUS));
    // The nearer provider's configuration replaces the outer one as a whole: density goes back to
    // STANDARD and is not mixed with SPACIOUS.
    tree.inner->setConfig(config(4));
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf), config(4));
    EXPECT_EQ(ConfigurationConnection::resolve(tree.middle), config(10, Density::SPACIOUS));

    // Preferences further up than the provider still win for font and motion.
    KitEnvironment::apply(tree.middle, "Serif", 16, false);
    // Family, size and motion come from the preferences on middle, though the provider inner is
    // nearer to the leaf; density, radius and locale come from inner.
    const ComponentConfig merged("Serif", 16, Density::STANDARD, 4, false, config(4).locale());
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf), merged);
    KitEnvironment::apply(tree.leaf, "Mono", 11, true);
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf),
              ComponentConfig("Mono", 11, Density::STANDARD, 4, true, config(4).locale()));
    // With the leaf's own preferences gone, those on middle apply again.
    KitEnvironment::clear(tree.leaf);
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf), merged);

    // Moved under another provider, the node resolves from there.
    tree.leaf->setParent(&tree.other);
    // The preferences on middle are no longer above the leaf, so the font is back to the
    // provider's Sans at 13.
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf), config(3, Density::COMPACT, QLocale(QLocale::German)));
}

TEST(ConfigurationConnection, CallsBackOnceAfterAMoveAndWatchesOnlyTheNewChain) {
    Tree tree;
    std::vector<ComponentConfig> seen;
    // The callback carries no value, so it resolves for itself; seen thus holds what the leaf
    // would get at that moment. tree and seen are declared earlier and outlive the connection that
    // refers to them.
    ConfigurationConnection connection(tree.leaf, [&] { seen.push_back(ConfigurationConnection::resolve(tree.leaf)); });
    // Closing before the first connect is harmless and does not prevent a later connect.
    connection.close();
    EXPECT_TRUE(seen.empty());
    connection.connect();
    // The first connect calls back at once; a second one while connected adds no call.
    connection.connect();
    EXPECT_EQ(seen, (std::vector<ComponentConfig>{config(10, Density::SPACIOUS)}));

    tree.leaf->setParent(&tree.other);
    // The move gives one callback, with the new chain already in place when it resolves.
    ASSERT_EQ(seen.size(), 2U);
    EXPECT_EQ(seen.back(), config(3, Density::COMPACT, QLocale(QLocale::German)));
    // The old chain no longer tells; the new one does.
    tree.outer.setConfig(config(1));
    tree.inner->setConfig(config(2));
    KitEnvironment::apply(tree.middle, "Serif", 16, false);
    // Three changes along the old chain leave the count at 2, which shows that its listeners were
    // removed.
    EXPECT_EQ(seen.size(), 2U);
    tree.other.setConfig(config(5));
    EXPECT_EQ(seen.size(), 3U);
    EXPECT_EQ(seen.back(), config(5));

    connection.close();
    tree.other.setConfig(config(6));
    tree.leaf->setParent(tree.inner);
    // After close, neither a change in the configuration nor another move is reported.
    EXPECT_EQ(seen.size(), 3U);
}

TEST(ConfigurationConnection, HearsPreferencesOnlyWhenTheyReallyChange) {
    Tree tree;
    int calls = 0;
    ConfigurationConnection connection(tree.leaf, [&] { ++calls; });
    connection.connect();
    // Connecting has already called back once, so the count starts again from here.
    calls = 0;
    KitEnvironment::apply(tree.middle, "Serif", 16, false);
    KitEnvironment::apply(tree.middle, "Serif", 16, false);
    // Applying equal preferences a second time is not a change: two applies, one call.
    EXPECT_EQ(calls, 1);
    const PropertyKey<int> unrelated("kit-environment");
    // The node is watched, but a value stored under a different key must not cause a callback.
    NodeExtension::of(*tree.middle).properties().put(unrelated, 1);
    EXPECT_EQ(calls, 1);
    // A refused font stores nothing and tells nobody.
    EXPECT_EQ(vesk::testing::outcome([&] { KitEnvironment::apply(tree.middle, "Serif", 0, true); }),
              "ArgumentError: Font size must be positive and finite");
    EXPECT_EQ(vesk::testing::outcome([&] { KitEnvironment::apply(tree.middle, " ", 12, true); }),
              "ArgumentError: Font family must be a nonempty CSS string");
    EXPECT_EQ(vesk::testing::outcome([&] { KitEnvironment::apply(nullptr, "Serif", 12, true); }), "MissingValueError");
    EXPECT_EQ(calls, 1);
    // The refused calls left the earlier preferences in force, so the size is still 16.
    EXPECT_EQ(ConfigurationConnection::resolve(tree.leaf).fontSize(), 16);
    KitEnvironment::clear(tree.middle);
    KitEnvironment::clear(tree.middle);
    // The first clear removes something and calls back, 1 + 1 = 2; the second finds nothing to
    // remove.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(vesk::testing::outcome([] { ConfigurationConnection(nullptr, [] {}); }), "MissingValueError");
}

}  // namespace
}  // namespace vesk::ui::component
