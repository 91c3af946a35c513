#include <gtest/gtest.h>

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/affix.hpp"
#include "ui/component/node_extension.hpp"

namespace vesk::ui::component {
namespace {

QWidget* bar(int height) {
    auto* widget = new QWidget;
    widget->setFixedHeight(height);
    return widget;
}

// A viewport 400 high scrolling a column: some space, the affix around a
// bar 40 high, then a long body.
struct Scene {
    QWidget window;
    QScrollArea* area = new QScrollArea(&window);
    QWidget* column = new QWidget;
    QWidget* pinned = bar(40);
    Affix* affix = new Affix(area, pinned);

    explicit Scene(int spaceAbove) {
        auto* rows = new QVBoxLayout(column);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        auto* space = new QWidget;
        space->setFixedHeight(spaceAbove);
        rows->addWidget(space);
        rows->addWidget(affix);
        auto* body = new QWidget;
        body->setFixedHeight(1000);
        rows->addWidget(body);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidgetResizable(true);
        area->setWidget(column);
        area->setGeometry(0, 0, 300, 400);
        window.resize(300, 400);
        window.show();
    }

    [[nodiscard]] double translation() const { return NodeExtension::of(*pinned).translateY().get(); }
    void scroll(int value) const { area->verticalScrollBar()->setValue(value); }
};

TEST(Affix, PinsItsContentToTheViewportTopOnceScrolledPast) {
    struct Step {
        int scroll;
        double translation;
    };
    const Step steps[] = {{0, 0}, {100, 0}, {200, 0}, {250, 50}, {500, 300}, {0, 0}};
    Scene scene(200);
    EXPECT_EQ(scene.affix->height(), 40);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.scroll);
        scene.scroll(step.scroll);
        EXPECT_EQ(scene.translation(), step.translation);
    }
    // The content floats over the affix, shifted by the translation, so Qt
    // does not clip it to the affix.
    scene.scroll(500);
    EXPECT_EQ(scene.pinned->parentWidget(), scene.column);
    EXPECT_EQ(scene.pinned->geometry(), scene.affix->geometry().translated(0, 300));
    EXPECT_EQ(scene.affix->geometry().top(), 200);
    EXPECT_TRUE(scene.pinned->isVisible());
}

TEST(Affix, FollowsScrollingOnlyWhileInTheScrollAreasWindow) {
    Scene scene(0);
    scene.scroll(100);
    EXPECT_EQ(scene.translation(), 100);
    // Out of the window: back in place, and scrolling is not followed.
    scene.area->takeWidget();
    EXPECT_EQ(scene.translation(), 0);
    // In again: placed at once.
    scene.area->setWidget(scene.column);
    scene.column->show();
    scene.scroll(80);
    EXPECT_EQ(scene.translation(), 80);
}

TEST(Affix, StaysInPlaceForGoodOnceClosed) {
    Scene scene(0);
    scene.scroll(100);
    scene.affix->close();
    EXPECT_EQ(scene.translation(), 0);
    scene.scroll(300);
    EXPECT_EQ(scene.translation(), 0);
    scene.affix->close();
    QWidget content;
    EXPECT_EQ(vesk::testing::outcome([&] { Affix(nullptr, &content); }), "MissingValueError");
}

}  // namespace
}  // namespace vesk::ui::component
