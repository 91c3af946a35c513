/*
 * Drives an App as the root of a component tree: closing what it owns, keeping an overlay layer
 * above its content, and serving as the host that overlays look up through their ancestors. The
 * closing tests register probes that write their names to a shared log, so the order of closing
 * can be read from it. Resources close before the content, and failures are held back until
 * everything has been closed. The last test shows a whole window with a nested provider and saves
 * a snapshot of it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include "closing_probe.hpp"
#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/message.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/notification.hpp"
#include "ui/component/overlay_host.hpp"
#include "ui/support/widget_snapshot.hpp"

namespace vesk::ui::component {
namespace {

using testing::CloseLog;
using testing::ClosingResource;
using testing::ClosingWidget;

TEST(App, ClosesItsResourcesNewestFirstAndThenItsContent) {
    CloseLog log;
    App app(new ClosingWidget(nullptr, log, "content"), ContentOwnership::OWNED);
    ClosingResource a(log, "A");
    ClosingResource b(log, "B");
    ClosingResource c(log, "C");
    ClosingResource dropped(log, "dropped");
    // Owning A again neither moves it nor closes it twice: had the second call moved it, the log
    // would read C, A, B. In the same way one release undoes both registrations of the dropped
    // resource.
    app.own(a);
    app.own(b);
    app.own(a);
    app.own(dropped);
    app.own(c);
    app.own(dropped);
    app.release(dropped);
    app.close();
    EXPECT_EQ(log, (CloseLog{"C", "B", "A", "content"}));
    // A second close does nothing, so the log keeps its four entries.
    app.close();
    EXPECT_EQ(log.size(), 4U);
    // A closed App refuses new resources, since nothing would close them later, but it still
    // accepts a release.
    EXPECT_EQ(vesk::testing::outcome([&] { app.own(a); }), "StateError: Component root is closed");
    app.release(a);
}

TEST(App, GathersTheFailuresOfItsResourcesAfterClosingEverything) {
    CloseLog log;
    App app(new ClosingWidget(nullptr, log, "content", true), ContentOwnership::OWNED);
    ClosingResource a(log, "A", true);
    ClosingResource b(log, "B", true);
    ClosingResource c(log, "C");
    app.own(a);
    app.own(b);
    app.own(c);
    const auto failure = vesk::testing::failureOf<base::StateError>([&] { app.close(); });
    EXPECT_EQ(log, (CloseLog{"C", "B", "A", "content"}));
    EXPECT_TRUE(app.isClosed());
    ASSERT_TRUE(failure);
    // Closing runs C, B, A, content. B is the first to fail and becomes the cause, and the later
    // failures are attached as suppressed in the order they happened. The content's failure
    // arrives already wrapped in its own cleanup error, hence the nested text.
    EXPECT_EQ(testing::describe(*failure),
              "Component cleanup failed (cause: B failed) [suppressed: A failed; "
              "Component cleanup failed (cause: content failed);]");
}

// A resource that lets go of itself and of others while it closes.
class Releasing final : public Closeable {
public:
    Releasing(App& app, CloseLog& log, std::string name, std::vector<Closeable*> others = {})
        : app_(app), log_(log), name_(std::move(name)), others_(std::move(others)) {}
    // Writes the name first and then changes the App's set of resources while the App is still
    // working through it.
    void close() override {
        log_.push_back(name_);
        app_.release(*this);
        for (Closeable* other : others_) {
            app_.release(*other);
        }
    }

private:
    App& app_;
    CloseLog& log_;
    std::string name_;
    std::vector<Closeable*> others_;
};

TEST(App, ClosesWhatWasOwnedWhenItBeganClosingEvenWhatIsReleasedMeanwhile) {
    CloseLog log;
    App app;
    Releasing a(app, log, "A");
    Releasing b(app, log, "B");
    // C is owned last and so closes first, releasing A and B before their turn. Both still appear
    // in the log, because the set to close is settled when closing begins.
    Releasing c(app, log, "C", {&a, &b});
    app.own(a);
    app.own(b);
    app.own(c);
    app.close();
    EXPECT_EQ(log, (CloseLog{"C", "B", "A"}));
}

TEST(App, HoldsTheOverlayLayerAboveTheContentAndLetsClicksThroughWhereItIsEmpty) {
    // The content is on the stack and declared before the App, so it outlives it. EXTERNAL
    // ownership leaves its lifetime to the test.
    QWidget content;
    App app(&content, ContentOwnership::EXTERNAL);
    app.resize(300, 200);
    app.show();
    QCoreApplication::processEvents();
    // Qt stacks later children above earlier ones, so this order puts the overlay on top.
    EXPECT_EQ(app.findChildren<QWidget*>(Qt::FindDirectChildrenOnly),
              (QList<QWidget*>{&content, &app.getOverlay()}));
    EXPECT_EQ(app.getOverlay().geometry(), QRect(0, 0, 300, 200));
    // The overlay covers the full 300 by 200, yet the hit lands on the content below it.
    EXPECT_EQ(app.childAt(150, 100), &content);

    auto* panel = new QWidget;
    panel->setFixedSize(80, 200);
    StackPane::setAlignment(*panel, Qt::AlignRight);
    app.getOverlay().insertChild(*panel);
    QCoreApplication::processEvents();
    // Aligned right, the 80-wide panel starts at 300 - 80 = 220. The point at x 250 therefore hits
    // the panel, while 150 still reaches the content.
    EXPECT_EQ(panel->geometry(), QRect(220, 0, 80, 200));
    EXPECT_EQ(app.childAt(250, 100), panel);
    EXPECT_EQ(app.childAt(150, 100), &content);
    delete panel;
    EXPECT_EQ(app.childAt(250, 100), &content);

    // The hosts serve the App and join it only when they first show something.
    EXPECT_EQ(&app.getMessages().app(), &app);
    EXPECT_EQ(&app.getNotifications().app(), &app);
    EXPECT_EQ(app.getMessages().parentWidget(), nullptr);
    EXPECT_EQ(&OverlayHost::nearest(&content), static_cast<OverlayHost*>(&app));
}

TEST(App, OverlaysNeedAHostAbove) {
    App app;
    QWidget alone;
    // The search starts above the given widget, so an App is not its own host. A null widget is a
    // different failure from a missing host.
    EXPECT_EQ(vesk::testing::outcome([&] { return &OverlayHost::nearest(&app); }),
              "StateError: Drawer requires an OverlayHost ancestor");
    EXPECT_EQ(vesk::testing::outcome([&] { return &OverlayHost::nearest(&alone); }),
              "StateError: Drawer requires an OverlayHost ancestor");
    EXPECT_EQ(vesk::testing::outcome([] { return &OverlayHost::nearest(nullptr); }), "MissingValueError");
}

TEST(App, AWindowWithNestedProvidersShows) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* title = new QLabel("Local services");
    title->setStyleSheet("font-size: 18px; font-weight: bold;");
    column->addWidget(title);
    column->addWidget(new QLabel("Reachable through the relay while the agent runs."));
    auto* inner = new ConfigProvider(ContentOwnership::OWNED);
    auto* card = new QWidget;
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->addWidget(new QLabel("http://127.0.0.1:8080"));
    cardColumn->addWidget(new QLineEdit("api.example"));
    cardColumn->addWidget(new QPushButton("Expose"));
    inner->setContent(card);
    // The inner provider is configured before it has an App above it. Its own compact density must
    // still be the one in effect once it is nested.
    inner->setConfig(ComponentConfig("DejaVu Sans", 13, ComponentConfig::Density::COMPACT, 4, true, QLocale()));
    column->addWidget(inner);
    column->addStretch();

    App app(&page, ContentOwnership::EXTERNAL);
    app.setThemeCss("-vesk-canvas: #f6f7f9;");
    app.resize(420, 260);
    app.show();
    EXPECT_TRUE(app.isVisible());
    // The card is two levels down, inside the inner provider's content, so it is visible only if
    // both levels show what they hold.
    EXPECT_TRUE(card->isVisible());
    EXPECT_TRUE(NodeExtension::of(app).hasPseudoClass("themed"));
    EXPECT_EQ(inner->getEffectiveConfig().density(), ComponentConfig::Density::COMPACT);
    vesk::testing::saveSnapshot(app, "app-window");
    app.close();
}

}  // namespace
}  // namespace vesk::ui::component
