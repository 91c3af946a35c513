#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtGui/QPalette>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QWidget>

#include "base/host_numbers.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/desktop/layout_pane.hpp"
#include "ui/desktop/widget_child.hpp"
#include "ui/support/widget_snapshot.hpp"

namespace vesk::ui::desktop {
namespace {

void fill(QWidget& widget, const char* colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Window, QColor(colour));
    widget.setPalette(palette);
    widget.setAutoFillBackground(true);
}

void settle() { QCoreApplication::sendPostedEvents(); }

// The shape of the application's main window: a padded box holding a dock whose top is a title bar, whose left
// is a side bar and whose centre is a column of buttons above a text that takes the rest.
TEST(LayoutPaneWidgets, BoxHoldingDockHoldingColumnLaysOutRealWidgets) {
    LayoutPane box(LayoutMode::BOX);
    box.setPadding(10, 10, 10, 10);
    fill(box, "#e8ecf4");
    auto* dock = new LayoutPane(LayoutMode::DOCK, &box);
    fill(*dock, "#ffffff");
    auto* title = new QLabel(QStringLiteral("Veyport"), dock);
    title->setFixedHeight(40);
    title->setAlignment(Qt::AlignCenter);
    fill(*title, "#3558d4");
    title->setStyleSheet(QStringLiteral("color: white; font-weight: bold;"));
    auto* side = new QFrame(dock);
    side->setFixedWidth(80);
    fill(*side, "#c9d3ea");
    auto* column = new LayoutPane(LayoutMode::FLEX, dock);
    column->setPadding(0, 0, 0, 0);
    column->configureFlex(true, 8, MainAlignment::START, CrossAlignment::STRETCH, false);
    std::vector<QPushButton*> buttons;
    for (const char* text : {"Connect", "Share a service", "Settings"}) {
        auto* button = new QPushButton(QString::fromUtf8(text), column);
        button->setFixedHeight(30);
        buttons.push_back(button);
        column->flexItem(button, 0, 1);
    }
    auto* note = new QLabel(QStringLiteral("Services on this machine stay reachable while the agent runs."), column);
    note->setWordWrap(true);
    note->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    fill(*note, "#f6f7fb");
    column->flexItem(note, 1, 1);
    dock->dockItem(title, DockArea::TOP);
    dock->dockItem(side, DockArea::LEFT);
    dock->dockItem(column, DockArea::CENTER);

    box.resize(400, 300);
    box.show();
    settle();

    EXPECT_EQ(dock->geometry(), QRect(10, 10, 380, 280));
    EXPECT_EQ(title->geometry(), QRect(0, 0, 380, 40));
    EXPECT_EQ(side->geometry(), QRect(0, 40, 80, 240));
    EXPECT_EQ(column->geometry(), QRect(80, 40, 300, 240));
    EXPECT_EQ(buttons[0]->geometry(), QRect(0, 0, 300, 30));
    EXPECT_EQ(buttons[1]->geometry(), QRect(0, 38, 300, 30));
    EXPECT_EQ(buttons[2]->geometry(), QRect(0, 76, 300, 30));
    // The text grows into what the buttons and gaps leave: 240 - 3 × 30 - 3 × 8.
    EXPECT_EQ(note->geometry(), QRect(0, 114, 300, 126));
    vesk::testing::saveSnapshot(box, std::string_view("layout-pane-box-dock-column"));

    // Narrower, the window lays out again at once.
    box.resize(300, 300);
    EXPECT_EQ(column->geometry(), QRect(80, 40, 200, 240));
    EXPECT_EQ(buttons[2]->geometry(), QRect(0, 76, 200, 30));
}

TEST(LayoutPaneWidgets, HintChangeInsideANestedPaneReachesTheOuterPane) {
    LayoutPane dock(LayoutMode::DOCK);
    auto* bar = new LayoutPane(LayoutMode::FLEX, &dock);
    auto* button = new QPushButton(QStringLiteral("Menu"), bar);
    button->setFixedHeight(20);
    auto* body = new QFrame(&dock);
    dock.dockItem(bar, DockArea::TOP);
    dock.resize(200, 100);
    dock.show();
    settle();
    EXPECT_EQ(body->geometry(), QRect(0, 20, 200, 80));
    button->setFixedHeight(35);
    settle();
    EXPECT_EQ(bar->geometry(), QRect(0, 0, 200, 35));
    EXPECT_EQ(body->geometry(), QRect(0, 35, 200, 65));
}

// A leaf with fixed hints.
class Leaf final : public QWidget {
public:
    Leaf(QSize hint, QSize minimumHint) : hint_(hint), minimumHint_(minimumHint) {}
    [[nodiscard]] QSize sizeHint() const override { return hint_; }
    [[nodiscard]] QSize minimumSizeHint() const override { return minimumHint_; }

private:
    QSize hint_;
    QSize minimumHint_;
};

struct HintCase {
    std::string name;
    QSizePolicy::Policy horizontal;
    int explicitMinimumWidth;
    int explicitMaximumWidth;
    double minWidth;
    double prefWidth;
    double maxWidth;
};

void PrintTo(const HintCase& c, std::ostream* out) { *out << c.name; }

class WidgetSizes : public ::testing::TestWithParam<HintCase> {};

// A widget that prefers 80 and can do with 20, as Qt's own layouts read it.
TEST_P(WidgetSizes, FollowQtLayoutRules) {
    const HintCase& c = GetParam();
    QWidget pane;
    auto* leaf = new Leaf(QSize(80, 30), QSize(20, 10));
    leaf->setParent(&pane);
    leaf->setSizePolicy(c.horizontal, QSizePolicy::Preferred);
    if (c.explicitMinimumWidth > 0) {
        leaf->setMinimumWidth(c.explicitMinimumWidth);
    }
    if (c.explicitMaximumWidth > 0) {
        leaf->setMaximumWidth(c.explicitMaximumWidth);
    }
    ChildItems items(pane);
    const ManagedChildren children(items);
    const LayoutChild& child = *children.content({}).children.front();
    EXPECT_EQ(child.minWidth(noSize), c.minWidth);
    EXPECT_EQ(child.prefWidth(noSize), c.prefWidth);
    EXPECT_EQ(child.maxWidth(noSize), c.maxWidth);
    EXPECT_EQ(child.prefHeight(noSize), 30);
    EXPECT_EQ(child.minHeight(noSize), 10);
}

constexpr double unlimited = LayoutEngine::unlimited;

INSTANTIATE_TEST_SUITE_P(
    Table, WidgetSizes,
    ::testing::Values(HintCase{"Preferred", QSizePolicy::Preferred, 0, 0, 20, 80, unlimited},
                      HintCase{"FixedKeepsItsHint", QSizePolicy::Fixed, 0, 0, 80, 80, 80},
                      HintCase{"MinimumGrowsButDoesNotShrink", QSizePolicy::Minimum, 0, 0, 80, 80, unlimited},
                      HintCase{"MaximumShrinksButDoesNotGrow", QSizePolicy::Maximum, 0, 0, 20, 80, 80},
                      HintCase{"IgnoredNeedsNothing", QSizePolicy::Ignored, 0, 0, 0, 0, unlimited},
                      HintCase{"ExplicitMinimumWins", QSizePolicy::Preferred, 50, 0, 50, 80, unlimited},
                      HintCase{"ExplicitMaximumBounds", QSizePolicy::Preferred, 0, 60, 20, 60, 60}),
    [](const ::testing::TestParamInfo<HintCase>& info) { return info.param.name; });

TEST(LayoutPaneWidgets, WrappingTextIsAsTallAsItsWidthNeeds) {
    QWidget pane;
    auto* label = new QLabel(QStringLiteral("A text long enough to wrap onto several lines when it is narrow."), &pane);
    label->setWordWrap(true);
    ChildItems items(pane);
    const ManagedChildren children(items);
    const LayoutChild& child = *children.content({}).children.front();
    EXPECT_GT(child.prefHeight(80), child.prefHeight(400));
    EXPECT_EQ(child.minHeight(80), child.prefHeight(80));
}

TEST(LayoutPaneWidgets, HiddenChildKeepsItsPlaceUnmanagedChildIsLeftAlone) {
    LayoutPane row(LayoutMode::FLEX);
    auto* hidden = new Leaf(QSize(50, 20), QSize(50, 20));
    hidden->setParent(&row);
    auto* unmanaged = new Leaf(QSize(50, 20), QSize(50, 20));
    unmanaged->setParent(&row);
    unmanaged->setGeometry(5, 5, 7, 7);
    component::NodeExtension::of(*unmanaged).managed().set(false);
    auto* last = new Leaf(QSize(50, 20), QSize(50, 20));
    last->setParent(&row);
    hidden->hide();
    row.resize(300, 40);
    row.layoutChildren();
    EXPECT_EQ(last->geometry(), QRect(50, 0, 50, 20));
    EXPECT_EQ(unmanaged->geometry(), QRect(5, 5, 7, 7));
    EXPECT_EQ(row.sizeHint(), QSize(100, 20));
}

// A leaf whose hint changes as a text would, telling Qt through updateGeometry.
class Resizable final : public QWidget {
public:
    [[nodiscard]] QSize sizeHint() const override { return hint_; }
    void setHint(QSize hint) {
        hint_ = hint;
        updateGeometry();
    }

private:
    QSize hint_{50, 20};
};

// The pane keeps its children's sizes between passes; every way a child's hints change reaches the very next
// pass or query, shown or not, without a turn of the event loop.
TEST(LayoutPaneWidgets, NextPassSeesEveryHintChange) {
    for (const bool shown : {false, true}) {
        for (const bool childHidden : {false, true}) {
            SCOPED_TRACE(std::string(shown ? "shown" : "never shown") + (childHidden ? ", hidden child" : ""));
            LayoutPane row(LayoutMode::FLEX);
            auto* first = new Resizable;
            first->setParent(&row);
            auto* second = new Resizable;
            second->setParent(&row);
            if (childHidden) {
                first->hide();
            }
            row.resize(300, 40);
            if (shown) {
                row.show();
                settle();
            }
            row.layoutChildren();
            EXPECT_EQ(row.sizeHint(), QSize(100, 20));
            first->setHint(QSize(70, 30));
            EXPECT_EQ(row.sizeHint(), QSize(120, 30));
            row.layoutChildren();
            EXPECT_EQ(second->geometry(), QRect(70, 0, 50, 20));
            second->raise();  // the order of the children is the order of the row
            first->raise();
            row.layoutChildren();
            EXPECT_EQ(second->geometry(), QRect(0, 0, 50, 20));
            EXPECT_EQ(first->geometry(), QRect(50, 0, 70, 30));
        }
    }
}

// What Qt tells the pane nothing about still counts: an extension made after a pass carries its translation
// into the next pass, a child added joins it, and a child never shown that became a window is left where it is
// and then leaves the row.
TEST(LayoutPaneWidgets, ChangesQtDoesNotReportReachTheNextPass) {
    LayoutPane row(LayoutMode::FLEX);
    auto* first = new Resizable;
    first->setParent(&row);
    auto* second = new Resizable;
    second->setParent(&row);
    row.resize(300, 40);
    row.layoutChildren();
    component::NodeExtension::of(*second).translateX().set(5);
    auto* third = new Resizable;
    third->setParent(&row);
    row.layoutChildren();
    EXPECT_EQ(second->geometry(), QRect(55, 0, 50, 20));
    EXPECT_EQ(third->geometry(), QRect(100, 0, 50, 20));
    first->setWindowFlags(Qt::Window);
    const QRect before = first->geometry();
    row.layoutChildren();
    EXPECT_EQ(first->geometry(), before);
    settle();
    EXPECT_EQ(second->geometry(), QRect(5, 0, 50, 20));
    EXPECT_EQ(third->geometry(), QRect(50, 0, 50, 20));
}

// A pass leaves a child already where it goes, yet puts back one moved by hand; an extension made between passes
// is found with nothing else changed, even while its translation is too small to move the child, so the child's
// later translation starts from where the last pass put it.
TEST(LayoutPaneWidgets, EveryPassPutsChildrenWhereTheyGo) {
    LayoutPane row(LayoutMode::FLEX);
    row.configureFlex(false, 0, MainAlignment::END, CrossAlignment::START, false);
    auto* first = new Resizable;
    first->setParent(&row);
    auto* second = new Resizable;
    second->setParent(&row);
    row.resize(300, 40);
    settle();
    row.layoutChildren();
    first->move(7, 7);
    row.layoutChildren();
    EXPECT_EQ(first->geometry(), QRect(200, 0, 50, 20));
    EXPECT_EQ(second->geometry(), QRect(250, 0, 50, 20));
    auto& extension = component::NodeExtension::of(*second);
    extension.translateX().set(0.25);
    row.resize(400, 40);
    row.layoutChildren();
    EXPECT_EQ(second->geometry(), QRect(350, 0, 50, 20));
    extension.translateX().set(5);
    EXPECT_EQ(second->geometry(), QRect(355, 0, 50, 20));
}

// A shown pane puts back a child moved by hand however it was moved: a move, a resize, one made while the pane
// was hidden, and one made before the child is shown (a pass that trusted what it last set would miss these).
TEST(LayoutPaneWidgets, AVisibleChildMovedByHandGoesBack) {
    LayoutPane row(LayoutMode::FLEX);
    auto* first = new Resizable;
    first->setParent(&row);
    auto* second = new Resizable;
    second->setParent(&row);
    row.resize(300, 40);
    row.show();
    settle();
    const QRect home(50, 0, 50, 20);
    ASSERT_EQ(second->geometry(), home);
    second->move(7, 7);
    row.layoutChildren();
    EXPECT_EQ(second->geometry(), home);
    second->resize(10, 10);
    row.layoutChildren();
    EXPECT_EQ(second->geometry(), home);
    row.hide();
    second->move(9, 9);
    row.show();
    settle();
    row.layoutChildren();
    EXPECT_EQ(second->geometry(), home);
    second->hide();
    settle();
    second->move(3, 3);
    second->show();
    settle();
    row.layoutChildren();
    EXPECT_EQ(second->geometry(), home);
    EXPECT_EQ(first->geometry(), QRect(0, 0, 50, 20));
}

// A child that, being placed, asks the pane for its size and adds a sibling: the pass goes on over the children
// it began with, and the next pass places the new one.
class Meddler final : public QWidget {
public:
    [[nodiscard]] QSize sizeHint() const override { return {50, 20}; }
    QSize seen;
    QWidget* added = nullptr;

protected:
    void resizeEvent(QResizeEvent* /*event*/) override {
        auto& pane = static_cast<LayoutPane&>(*parentWidget());
        seen = pane.sizeHint();
        if (added == nullptr) {
            added = new Resizable;
            added->setParent(&pane);
            added->show();
        }
    }
};

TEST(LayoutPaneWidgets, AChildMeddlingDuringAPassLeavesItWhole) {
    LayoutPane row(LayoutMode::FLEX);
    auto* meddler = new Meddler;
    meddler->setParent(&row);
    auto* last = new Resizable;
    last->setParent(&row);
    row.resize(300, 40);
    row.show();
    settle();
    EXPECT_EQ(meddler->seen, QSize(100, 20));
    EXPECT_EQ(last->geometry(), QRect(50, 0, 50, 20));
    ASSERT_NE(meddler->added, nullptr);
    EXPECT_EQ(meddler->added->geometry(), QRect(100, 0, 50, 20));
}

TEST(LayoutPaneWidgets, ShowingAndHidingAChildKeepsItsSizesCurrent) {
    LayoutPane row(LayoutMode::FLEX);
    auto* child = new Resizable;
    child->setParent(&row);
    row.resize(300, 40);
    EXPECT_EQ(row.sizeHint(), QSize(50, 20));
    child->hide();
    child->setHint(QSize(90, 20));
    child->show();
    EXPECT_EQ(row.sizeHint(), QSize(90, 20));
}

TEST(LayoutPaneWidgets, ConstraintsLastWhileTheNodeIsAChild) {
    LayoutPane pane(LayoutMode::GRID);
    auto* child = new QWidget(&pane);
    pane.gridItem(child, 2);
    pane.flexItem(child, 1, 0);
    auto* other = new QWidget(&pane);
    pane.dockItem(other, DockArea::TOP);
    EXPECT_EQ(pane.engine().gridSpan(child), 2);
    // Removed and added back, it counts with the defaults.
    child->setParent(nullptr);
    child->setParent(&pane);
    EXPECT_EQ(pane.engine().gridSpan(child), 1);
    EXPECT_EQ(pane.engine().flexSizing(child), FlexSizing(0, 1));
    EXPECT_EQ(pane.engine().dockArea(other), DockArea::TOP);
    // A destroyed child takes its constraints with it.
    delete other;
    EXPECT_EQ(pane.engine().constraintCount(), 0U);
}

TEST(LayoutPaneWidgets, ConstraintsOfANodeNotYetAChildLastUntilTheChildListChanges) {
    LayoutPane pane(LayoutMode::DOCK);
    QWidget early;
    pane.dockItem(&early, DockArea::LEFT);
    auto* joining = new QWidget();
    pane.dockItem(joining, DockArea::RIGHT);
    // The change that makes it a child keeps its entry; the one that does not drops the other's.
    joining->setParent(&pane);
    EXPECT_EQ(pane.engine().dockArea(joining), DockArea::RIGHT);
    EXPECT_EQ(pane.engine().dockArea(&early), DockArea::CENTER);
}

TEST(LayoutPaneWidgets, QtParentsReadTheBoxSettings) {
    QWidget window;
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* content = new LayoutPane(LayoutMode::BOX);
    auto* leaf = new Leaf(QSize(120, 30), QSize(10, 10));
    leaf->setParent(content);
    content->setPadding(0, 5, 0, 5);
    content->configureWidth(DimensionMode::CONTENT, 0, 0, 1000);
    auto* fixed = new LayoutPane(LayoutMode::BOX);
    fixed->configureWidth(DimensionMode::FIXED, 90, 0, 1000);
    auto* filling = new LayoutPane(LayoutMode::BOX);
    row->addWidget(content);
    row->addWidget(fixed);
    row->addWidget(filling);
    window.resize(600, 40);
    window.show();
    settle();
    EXPECT_EQ(content->sizeHint(), QSize(130, 30));
    EXPECT_EQ(content->width(), 130);
    EXPECT_EQ(fixed->width(), 90);
    EXPECT_EQ(filling->width(), 380);
    EXPECT_EQ(leaf->geometry(), QRect(5, 0, 120, 40));
}

TEST(PixelSnapping, PositionsRoundHalfUpLikeTheNumberRules) {
    for (const double value : {0.0, 0.49999999999999994, 0.5, -0.5, -1.5, 2.5, 299.99999, -2147483648.6,
                               2147483646.5, 1e10, -1e10, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(pixelPosition(value), base::roundHalfUpToInt(value)) << value;
    }
    EXPECT_EQ(pixelSize(10.01), 11);
    EXPECT_EQ(pixelSize(-3), 0);
    EXPECT_EQ(pixelSize(LayoutEngine::unlimited), QWIDGETSIZE_MAX);
}

}  // namespace
}  // namespace vesk::ui::desktop
