/*
 * Drives the animator with a clock moved by hand, so values are read at an exact moment and no
 * test waits for real time. An animation starts from the current property values, writes eased
 * values into the node's extension as the clock advances and ends exactly on its targets. The
 * tests then disturb that path: a second animation takes over half way, motion is switched off,
 * the node leaves its window or the animator is closed. In the last three cases the targets are
 * written at once and the clock stops or never starts.
 */
#include <gtest/gtest.h>

#include <chrono>

#include <QtWidgets/QWidget>

#include "base/failure.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/manual_clock.hpp"
#include "ui/component/motion.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

using std::chrono::milliseconds;

// A node in a shown window, animated on a hand-moved clock, with a motion
// setting the test turns.
struct Scene {
    // Members are built in this order and destroyed in reverse. The animator takes the node and
    // the clock, so it is declared after them and goes before them.
    QWidget window;
    QWidget* node = new QWidget(&window);
    testing::ManualClock clock;
    bool motionOn = true;
    Motion motion{node, &clock, [this](const QWidget&) { return motionOn; }};
    NodeExtension& extension = NodeExtension::of(*node);
    Scene() { window.show(); }
};

TEST(Motion, EasesFromTheCurrentValuesToTheEndOverTheDuration) {
    Scene scene;
    // The start values are written by the call itself, before the clock moves. The run then lasts
    // 240 ms, in two steps of 120.
    scene.motion.enter(0, -8);
    EXPECT_EQ(scene.extension.opacity().get(), 0.0);
    EXPECT_EQ(scene.extension.translateY().get(), -8.0);
    scene.clock.advance(milliseconds(120));
    // The spline (0.2, 0.8, 0.2, 1.0) has covered 94.6 % of the way at half time.
    EXPECT_NEAR(scene.extension.opacity().get(), 0.94608, 1e-4);
    // The part still to go at half time is 0.05392, so the shift is near -8 * 0.05392 = -0.431.
    EXPECT_NEAR(scene.extension.translateY().get(), -8.0 * (1 - 0.94608), 1e-3);
    scene.clock.advance(milliseconds(120));
    EXPECT_EQ(scene.extension.opacity().get(), 1.0);
    EXPECT_EQ(scene.extension.translateY().get(), 0.0);
    EXPECT_FALSE(scene.motion.isRunning());
    EXPECT_FALSE(scene.clock.isStarted());
}

TEST(Motion, ASecondAnimationStartsWhereTheFirstStopped) {
    Scene scene;
    Property<double>& scale = scene.extension.scaleX();
    scene.motion.animate(Motion::DURATION_FAST, {{&scale, 0.97}});
    scene.clock.advance(milliseconds(60));
    const double reached = scale.get();
    EXPECT_LT(reached, 1.0);
    EXPECT_GT(reached, 0.97);
    scene.motion.animate(Motion::DURATION_FAST, {{&scale, 1.0}});
    // Starting the second animation must not move the value: a jump to 0.97 or 1.0 would show on
    // screen.
    EXPECT_EQ(scale.get(), reached);
    scene.clock.advance(milliseconds(120));
    EXPECT_EQ(scale.get(), 1.0);
}

TEST(Motion, WritesTheEndAtOnceWhenItCannotAnimate) {
    // Motion off, no window, closed.
    for (int situation = 0; situation < 3; ++situation) {
        SCOPED_TRACE(situation);
        Scene scene;
        scene.motionOn = situation != 0;
        if (situation == 1) {
            scene.node->setParent(nullptr);
        }
        if (situation == 2) {
            scene.motion.close();
        }
        scene.motion.enter(0, -8);
        EXPECT_EQ(scene.extension.opacity().get(), 1.0);
        EXPECT_EQ(scene.extension.translateY().get(), 0.0);
        EXPECT_FALSE(scene.clock.isStarted());
        if (situation == 1) {
            // A node without a parent is no longer owned by the window, so the test deletes it.
            delete scene.node;
        }
    }
}

TEST(Motion, TurningMotionOffOrLeavingTheWindowEndsTheAnimationAtItsEnd) {
    for (const bool leave : {false, true}) {
        Scene scene;
        Property<double>& x = scene.extension.translateX();
        scene.motion.animate(Motion::DURATION_MEDIUM, {{&x, 7.0}});
        scene.clock.advance(milliseconds(50));
        EXPECT_LT(x.get(), 7.0);
        QWidget elsewhere;
        if (leave) {
            scene.node->setParent(&elsewhere);
        } else {
            scene.motionOn = false;
            // The flag is a plain bool that notifies nobody, so the animator has to be told to ask
            // for it again.
            scene.motion.configurationChanged();
        }
        EXPECT_EQ(x.get(), 7.0);
        EXPECT_FALSE(scene.clock.isStarted());
        // A further finish writes nothing.
        x.set(3.0);
        scene.motion.finish();
        EXPECT_EQ(x.get(), 3.0);
        if (leave) {
            // The other window is destroyed before the scene and would delete the node as its
            // child, so the node goes back first.
            scene.node->setParent(&scene.window);
        }
    }
}

// The defaults with the motion setting replaced; the values are passed by position.
ComponentConfig withMotion(bool motion) {
    const ComponentConfig d = ComponentConfig::defaults();
    return {d.fontFamily(), d.fontSize(), d.density(), d.radius(), motion, d.locale()};
}

// Without a motion setting of its own the animator follows the effective
// configuration of the node's window.
TEST(Motion, FollowsTheWindowsConfiguration) {
    ConfigProvider window(ContentOwnership::OWNED);
    auto* node = new QWidget;
    window.setContent(node);
    testing::ManualClock clock;
    Motion motion(node, &clock);
    Property<double>& opacity = NodeExtension::of(*node).opacity();
    window.show();

    motion.animate(Motion::DURATION_MEDIUM, {{&opacity, 0.5}});
    EXPECT_TRUE(motion.isRunning());
    clock.advance(milliseconds(50));
    EXPECT_GT(opacity.get(), 0.5);
    // Turned off mid-way: the end at once, and no animation after it.
    window.setConfig(withMotion(false));
    EXPECT_FALSE(motion.isRunning());
    EXPECT_EQ(opacity.get(), 0.5);
    motion.animate(Motion::DURATION_MEDIUM, {{&opacity, 0.2}});
    EXPECT_FALSE(motion.isRunning());
    EXPECT_FALSE(clock.isStarted());
    EXPECT_EQ(opacity.get(), 0.2);
    window.setConfig(withMotion(true));
    motion.animate(Motion::DURATION_MEDIUM, {{&opacity, 1.0}});
    EXPECT_TRUE(motion.isRunning());
    motion.close();
}

TEST(Motion, RefusesANullNodeAndClosesOnce) {
    EXPECT_THROW(Motion(nullptr), base::MissingValueError);
    Scene scene;
    scene.motion.close();
    scene.motion.close();
    // A closed animator still takes requests, but writes the target without animating.
    scene.motion.animate(Motion::DURATION_FAST, {{&scene.extension.scaleY(), 0.5}});
    EXPECT_EQ(scene.extension.scaleY().get(), 0.5);
}

}  // namespace
}  // namespace vesk::ui::component
