/*
 * Drives the pop-up controls (dialogs, tooltips, confirmations, tours, drawers and the adapter
 * over them) on a live Qt application. Most cases build a shown, active window, hang a control on
 * a widget of its page, and then check showing state, hide reports and focus after user input or
 * after the owner moves. Pop-ups finish some of their work in the event loop, so tests run it
 * before they delete widgets. Failures are compared as one text, the failure's type name followed
 * by its message if it has one, and "ok" stands for a call that returned normally.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>
#include <variant>
#include <vector>

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

#include "support/failures.hpp"
#include "ui/component/app.hpp"
#include "ui/component/button.hpp"
#include "ui/component/modal.hpp"
#include "ui/component/drawer.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/overlay_adapter.hpp"
#include "ui/component/overlay_host.hpp"
#include "ui/component/popconfirm.hpp"
#include "ui/component/tooltip.hpp"
#include "ui/component/tour.hpp"

namespace vesk::ui::component {
namespace {

using vesk::testing::outcome;

// Lets the pop-ups that were let go of end.
void settle() {
    // The second pass gives a turn to work that handlers of the first pass have queued.
    QApplication::processEvents();
    QApplication::processEvents();
}

// A shown, active window root whose page holds an owner button and a field.
struct Window {
    // Must stay declared before `app`, which is built from it, since members are initialised in
    // order of declaration.
    QWidget* page = new QWidget;
    App app{page};
    // This button and the field below have no parent until the constructor's layout takes them.
    // From then on they end with the page, unless a test moves them out of it; such a test must
    // delete them itself.
    QPushButton* owner = new QPushButton("Owner");
    QLineEdit* field = new QLineEdit;

    Window() {
        auto* column = new QVBoxLayout(page);
        column->addWidget(owner);
        column->addWidget(field);
        column->addStretch();
        app.resize(480, 320);
        app.show();
        // A widget gets the keyboard focus only in an active window, and the tooltip and modal
        // tests depend on focus moving. The wait runs the event loop until the window system has
        // activated the window.
        app.activateWindow();
        QApplication::setActiveWindow(&app);
        static_cast<void>(QTest::qWaitForWindowActive(&app));
    }
    ~Window() {
        // Controls that a test declares after its Window are already destroyed here. Their
        // remaining events are handled while the page's widgets still exist, and the page goes
        // before `app`, because this body runs ahead of the member destructors.
        settle();
        delete page;
    }
};

// Counts the times a widget is shown.
class ShowCounter final : public QObject {
public:
    // The counter watches without owning the widget, and has to be made before the first show that
    // should count. Qt drops the filter by itself when either object is destroyed.
    explicit ShowCounter(QWidget& widget) { widget.installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            ++shows;
        }
        // False passes the event on, so the watched widget behaves as it would without the
        // counter.
        return false;
    }
};

// The library button with `text` inside `root`.
Button& buttonNamed(QWidget& root, const QString& text) {
    // Searches all depths and takes the first match. A missing button ends the test with an
    // exception that names the text, rather than with a null dereference. The reference is good
    // only as long as the button lives, so the tour walk looks its button up again at each step.
    for (Button* button : root.findChildren<Button*>()) {
        if (button->text() == text) {
            return *button;
        }
    }
    throw std::runtime_error("no button " + text.toStdString());
}

TEST(Modal, ShowsOnceHidesOnEscapeAndGivesTheFocusBack) {
    Window window;
    // The focus is put on a widget other than the modal's owner, so the check after Escape shows
    // that it returns to where it was and not simply to the owner.
    window.field->setFocus();
    Modal modal(window.owner, QString("Settings"), new QLineEdit);
    int hidden = 0;
    modal.setOnHidden([&] { ++hidden; });
    ShowCounter counter(modal.dialog());

    modal.show();
    // Showing a shown dialog must change nothing: the counter stays at one Show event.
    modal.show();
    EXPECT_TRUE(modal.isShowing());
    EXPECT_EQ(counter.shows, 1);
    EXPECT_EQ(modal.dialog().windowTitle(), "Settings");
    EXPECT_EQ(modal.dialog().windowModality(), Qt::WindowModal);
    EXPECT_TRUE(NodeExtension::of(modal.root()).styleClass().contains("vesk-card"));

    // An ordinary key first, to show that it is Escape in particular that hides the dialog.
    QTest::keyClick(&modal.dialog(), Qt::Key_A);
    EXPECT_TRUE(modal.isShowing());
    QTest::keyClick(&modal.dialog(), Qt::Key_Escape);
    EXPECT_FALSE(modal.isShowing());
    EXPECT_EQ(hidden, 1);
    // Asks the window for its own focus child, which does not depend on the window having become
    // active again by now.
    EXPECT_EQ(window.app.focusWidget(), window.field);

    // Hiding a hidden dialog reports nothing; it shows again in its window.
    modal.hide();
    EXPECT_EQ(hidden, 1);
    modal.show();
    EXPECT_TRUE(modal.isShowing());
    // Closing while shown counts as one more hide, from 1 to 2. A second close is accepted and
    // reports nothing, but a closed modal refuses to be shown again.
    modal.close();
    EXPECT_EQ(hidden, 2);
    modal.close();
    EXPECT_EQ(outcome([&] { modal.show(); }), "StateError: Modal is closed");
}

TEST(Modal, BelongsToTheWindowItFirstShowedFor) {
    Window first;
    Window second;
    Modal modal(first.owner, std::nullopt, new QLabel("Inside"));
    modal.show();
    modal.hide();
    // Adding the owner to the other layout reparents it, and so moves it to the second window. The
    // modal is hidden at this moment and therefore stays open for use; the refusal comes from the
    // next show().
    second.page->layout()->addWidget(first.owner);
    EXPECT_FALSE(modal.isClosed());
    EXPECT_EQ(outcome([&] { modal.show(); }),
              "StateError: Create a new modal after moving to another window");
    modal.close();

    QWidget detached;
    // An owner outside a proper window is accepted when the modal is built, and refused when it is
    // shown. The button belongs to `detached`, which outlives the modal because it is declared
    // first.
    Modal homeless(new QPushButton(&detached), std::nullopt, new QLabel);
    EXPECT_EQ(outcome([&] { homeless.show(); }), "StateError: Modal requires a window");
    homeless.close();
}

TEST(Modal, ClosesWithOneReportWhenItsOwnerLeavesItsWindow) {
    Window window;
    Modal modal(window.owner, std::nullopt, new QLabel("Inside"));
    int hidden = 0;
    modal.setOnHidden([&] { ++hidden; });
    modal.show();
    // Without a parent the owner is in no window any more. Unlike a hidden modal, a shown one
    // closes for good at that moment, and its hide is reported once, not once for hiding and again
    // for closing.
    window.owner->setParent(nullptr);
    EXPECT_TRUE(modal.isClosed());
    EXPECT_FALSE(modal.isShowing());
    EXPECT_EQ(hidden, 1);
    // The page no longer owns the button, so the window's destructor would not end it.
    delete window.owner;
}

TEST(Tooltip, FocusHeldUnderTheDelayShowsNothing) {
    Window window;
    // Starting from another widget makes the owner's setFocus() a real focus change, which is what
    // starts the delay.
    window.field->setFocus();
    Tooltip tooltip(window.owner, "Connects the proxy");
    window.owner->setFocus();
    ASSERT_TRUE(window.owner->hasFocus());
    EXPECT_TRUE(tooltip.delay().isActive());
    EXPECT_EQ(tooltip.delay().interval(), Tooltip::SHOW_DELAY_MS);
    window.field->setFocus();
    EXPECT_FALSE(tooltip.delay().isActive());
    // Waits 100 ms past the full delay, with events running, to prove that the stopped timer does
    // not show the tip late.
    QTest::qWait(Tooltip::SHOW_DELAY_MS + 100);
    EXPECT_FALSE(tooltip.isShowing());
}

TEST(Tooltip, FocusHeldShowsItBelowTheOwnerInTheOwnersTheme) {
    Window window;
    // Written without a closing semicolon; the tip's root gives the text back with one, which is
    // why the check below differs by that character.
    window.app.setThemeCss("-vesk-canvas: white");
    window.field->setFocus();
    Tooltip tooltip(window.owner, "Connects the proxy");
    int hidden = 0;
    tooltip.setOnHidden([&] { ++hidden; });
    window.owner->setFocus();
    // Polls with the event loop running, which the delay timer needs in order to fire. The 2000 ms
    // is an upper limit, not a fixed wait.
    QTRY_VERIFY_WITH_TIMEOUT(tooltip.isShowing(), 2000);
    // A tip is a window of its own, so its position is in global coordinates: the owner's left
    // edge, and GAP pixels under its bottom edge.
    EXPECT_EQ(tooltip.tip().pos(), window.owner->mapToGlobal(QPoint(0, window.owner->height() + Tooltip::GAP)));
    EXPECT_EQ(tooltip.root().getThemeCss(), "-vesk-canvas: white;");
    EXPECT_TRUE(NodeExtension::of(tooltip.root()).styleClass().contains("vesk-popover"));

    window.field->setFocus();
    EXPECT_FALSE(tooltip.isShowing());
    EXPECT_EQ(hidden, 1);
    tooltip.close();
}

TEST(Tooltip, ShowsOnlyInAShownWindowAndClosesWithItsOwnersWindowOrRoot) {
    QWidget detached;
    auto* lonely = new QPushButton(&detached);
    Tooltip unseen(lonely, "tip");
    // Unlike a modal, a tooltip does not fail when it has no shown window; the call just leaves it
    // hidden.
    unseen.show();
    EXPECT_FALSE(unseen.isShowing());
    unseen.close();

    Window window;
    Tooltip leaving(window.owner, "tip");
    leaving.show();
    EXPECT_TRUE(leaving.isShowing());
    window.owner->setParent(nullptr);
    EXPECT_TRUE(leaving.isClosed());
    EXPECT_FALSE(leaving.isShowing());
    leaving.close();
    delete window.owner;

    Tooltip rooted(window.field, "tip");
    // This tooltip was never shown, yet closing the window closes it too, so it cannot appear
    // afterwards.
    window.app.close();
    EXPECT_TRUE(rooted.isClosed());
}

TEST(Popconfirm, ConfirmReportsTheHideBeforeConfirmingAndCancelOnlyHides) {
    Window window;
    std::vector<std::string> log;
    // Both callbacks write to the same log, so the checks cover their order as well as their
    // number.
    Popconfirm popconfirm(window.owner, "Delete the proxy?", [&] { log.emplace_back("confirmed"); });
    popconfirm.setOnHidden([&] { log.emplace_back("hidden"); });

    popconfirm.show();
    ASSERT_TRUE(popconfirm.isShowing());
    QWidget& body = *popconfirm.popover().provider().getContent();
    const auto labels = body.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front()->text(), "Delete the proxy?");
    EXPECT_LT(popconfirm.cancelButton().geometry().x(), popconfirm.confirmButton().geometry().x());
    // The pop-up is hidden before the action runs, so the action finds it gone. The log therefore
    // reads "hidden" and then "confirmed".
    popconfirm.confirmButton().fire();
    EXPECT_FALSE(popconfirm.isShowing());
    EXPECT_EQ(log, (std::vector<std::string>{"hidden", "confirmed"}));

    popconfirm.show();
    // Cancel adds a third entry, "hidden", and no further "confirmed".
    popconfirm.cancelButton().fire();
    EXPECT_FALSE(popconfirm.isShowing());
    EXPECT_EQ(log, (std::vector<std::string>{"hidden", "confirmed", "hidden"}));
    popconfirm.close();
}

TEST(Tour, AThreeStepWalkMovesTheMarkAndReportsOnceAtTheEnd) {
    Window window;
    auto* third = new QPushButton("Third");
    window.page->layout()->addWidget(third);
    QApplication::processEvents();
    // In the same order as the steps below, so a position in this list equals the step's index.
    const std::vector<QWidget*> targets{window.owner, window.field, third};
    Tour tour({{window.owner, "Connect", "Starts the proxy"},
               {window.field, "Address", "Where it listens"},
               {third, "Done", "That is all"}});
    int ended = 0;
    tour.setOnHidden([&] { ++ended; });
    // Collects the positions of all marked targets, not just the current one. If the mark of step
    // 0 were left behind, step 1 would give {0, 1} instead of {1}.
    const auto marked = [&] {
        std::vector<int> at;
        for (std::size_t i = 0; i < targets.size(); ++i) {
            if (NodeExtension::of(*targets[i]).hasPseudoClass(Tour::TARGET_MARK)) {
                at.push_back(static_cast<int>(i));
            }
        }
        return at;
    };

    tour.start();
    ASSERT_EQ(tour.getIndex(), 0);
    QWidget* body = tour.popover()->provider().getContent();
    EXPECT_FALSE(buttonNamed(*body, "Previous").isEnabled());
    // Qt ignores click() on a disabled button, so the index stays at 0 and does not drop to -1,
    // which means "not running".
    buttonNamed(*body, "Previous").click();
    EXPECT_EQ(tour.getIndex(), 0);
    for (int step = 1; step < 3; ++step) {
        // The content is asked for again at each step, since a step shows its own texts and
        // buttons; a button found for an earlier step must not be reused.
        buttonNamed(*tour.popover()->provider().getContent(), "Next").fire();
        EXPECT_EQ(tour.getIndex(), step);
        EXPECT_EQ(marked(), std::vector<int>{step});
        EXPECT_TRUE(tour.popover()->isShowing());
        EXPECT_EQ(ended, 0);
    }
    buttonNamed(*tour.popover()->provider().getContent(), "Finish").fire();
    EXPECT_EQ(tour.getIndex(), -1);
    EXPECT_EQ(tour.popover(), nullptr);
    EXPECT_TRUE(marked().empty());
    EXPECT_EQ(ended, 1);
    // The tour has already ended through its last button, so closing it must not report a second
    // time.
    tour.close();
    EXPECT_EQ(ended, 1);

    Tour empty({});
    // With no steps there is nothing to point at: starting is accepted and the tour stays at -1.
    empty.start();
    EXPECT_EQ(empty.getIndex(), -1);
    EXPECT_EQ(Tour::Step(third, "a", "b"), Tour::Step(third, "a", "b"));
    EXPECT_EQ(outcome([] { Tour::Step(nullptr, "a", "b"); }), "MissingValueError");
}

// In a themed scope the current target glows in the focus colour; the glow
// moves with the tour and leaves with it, and a target's own effect stays.
TEST(Tour, TheThemedTargetGlowsInTheFocusColour) {
    Window window;
    window.app.setThemeCss("-vesk-canvas: #ffffff; -vesk-focus: #3b82f6;");
    // setGraphicsEffect() takes ownership, so the test must not delete the effect.
    auto* own = new QGraphicsOpacityEffect;
    window.field->setGraphicsEffect(own);
    QApplication::processEvents();
    Tour tour({{window.owner, "Connect", "Starts the proxy"}, {window.field, "Address", "Where it listens"}});
    tour.start();
    // A widget without an effect and one with an effect of another type both give null here, and
    // the assertion below catches either.
    const auto* glow = dynamic_cast<QGraphicsDropShadowEffect*>(window.owner->graphicsEffect());
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->color(), QColor("#3b82f6"));
    // With no offset the shadow spreads evenly on all sides, which makes it a glow.
    EXPECT_EQ(glow->offset(), QPointF(0, 0));
    buttonNamed(*tour.popover()->provider().getContent(), "Next").fire();
    EXPECT_EQ(window.owner->graphicsEffect(), nullptr);
    // A widget holds one effect at a time, and Qt deletes the old one when another is set. The
    // tour must therefore leave this target without a glow, and the same pointer must still be
    // there after it closes.
    EXPECT_EQ(window.field->graphicsEffect(), own);
    tour.close();
    EXPECT_EQ(window.field->graphicsEffect(), own);
}

// What the adapter is asked, in order.
enum class Op { OPEN, CLOSE, SAME_TEXT, NEW_TEXT, SAME_CONTENT, NEW_CONTENT, USER_HIDE, UNBIND, LEAVE_WINDOW };

// Gives the address of the pop-up the adapter holds, or null while it holds none. It serves only
// to tell whether the pop-up was exchanged, and is never dereferenced.
const void* popupIdentity(const OverlayAdapter& adapter) {
    return std::visit([](const auto& popup) -> const void* {
        // std::monostate has no get(), so the branch has to be chosen at compile time.
        if constexpr (std::is_same_v<std::decay_t<decltype(popup)>, std::monostate>) {
            return nullptr;
        } else {
            return popup.get();
        }
    }, adapter.popup());
}

// Runs a table of 6 kinds times 11 sequences, 66 cases, each in a fresh window.
TEST(OverlayAdapter, MatchesTheKitsWishForEveryKind) {
    using Kind = OverlayAdapter::Kind;
    struct Case {
        Kind kind;
        std::vector<Op> ops;
        // Whether the adapter holds a different pop-up, or none where it had one or the reverse,
        // compared with just before the first operation.
        bool replaced;
        bool showing;
        // How many times the callback given to setOpen() ran. Hiding on request is not reported;
        // hiding by the user is.
        int reports;
    };
    const std::vector<Kind> kinds{Kind::MODAL, Kind::DRAWER, Kind::POPOVER, Kind::TOOLTIP, Kind::POPCONFIRM,
                                  Kind::TOUR};
    std::vector<Case> cases;
    for (const Kind kind : kinds) {
        // A tooltip that leaves its window goes without a report, while the other kinds report one
        // hide.
        const bool leavingReports = kind != Kind::TOOLTIP;
        // A tour takes its texts from its steps, so new adapter text does not exchange its pop-up.
        const bool hasText = kind != Kind::TOUR;
        cases.push_back({kind, {}, false, false, 0});
        cases.push_back({kind, {Op::OPEN}, false, true, 0});
        cases.push_back({kind, {Op::OPEN, Op::OPEN}, false, true, 0});
        cases.push_back({kind, {Op::OPEN, Op::CLOSE}, false, false, 0});
        cases.push_back({kind, {Op::OPEN, Op::SAME_TEXT, Op::SAME_CONTENT}, false, true, 0});
        cases.push_back({kind, {Op::OPEN, Op::NEW_TEXT}, hasText, true, 0});
        cases.push_back({kind, {Op::OPEN, Op::NEW_CONTENT}, true, true, 0});
        cases.push_back({kind, {Op::OPEN, Op::USER_HIDE}, false, false, 1});
        // The user's hide has been reported already, so the close that answers it must not add a
        // second report.
        cases.push_back({kind, {Op::OPEN, Op::USER_HIDE, Op::CLOSE}, false, false, 1});
        cases.push_back({kind, {Op::OPEN, Op::UNBIND}, false, false, 0});
        cases.push_back({kind, {Op::OPEN, Op::LEAVE_WINDOW}, kind != Kind::TOUR, false, leavingReports ? 1 : 0});
    }
    for (const Case& testCase : cases) {
        // Names the failing case by numbers: the operation counts from 0 in the order of Op, so
        // "last 8" is LEAVE_WINDOW, and -1 means no operation.
        SCOPED_TRACE(::testing::Message() << "kind " << static_cast<int>(testCase.kind) << ", "
                                          << testCase.ops.size() << " operations, last "
                                          << (testCase.ops.empty() ? -1 : static_cast<int>(testCase.ops.back())));
        Window window;
        auto adapter = std::make_unique<OverlayAdapter>(
            testCase.kind, QString("Question"), testCase.kind == Kind::DRAWER ? std::optional(Side::RIGHT) : std::nullopt);
        window.page->layout()->addWidget(adapter.get());
        auto* anchor = new QPushButton("Anchor");
        auto* content = new QLabel("Content");
        auto* otherContent = new QLabel("Other");
        const QPointer<QWidget> otherTarget = new QPushButton("Other");
        // What the test made; whatever no parent took is ended at the end.
        const std::vector<QPointer<QWidget>> owned{anchor, content, otherContent, otherTarget};
        // Gives the same change to both sorts of adapter. For a tour the widget is the step's
        // target, with `content` standing for the anchor, so placing `content` twice repeats the
        // same step. For the other kinds it is the content shown beside the anchor.
        const auto place = [&](QWidget* shown) {
            if (testCase.kind == Kind::TOUR) {
                adapter->setTourSteps({"Step"}, {"About it"}, {shown == content ? anchor : shown});
            } else {
                adapter->setContent(anchor, shown);
            }
        };
        place(content);
        QApplication::processEvents();
        const void* first = popupIdentity(*adapter);
        int reports = 0;
        for (const Op op : testCase.ops) {
            switch (op) {
                case Op::OPEN:
                    adapter->setOpen(true, [&] { ++reports; });
                    break;
                case Op::CLOSE:
                    adapter->setOpen(false, [&] { ++reports; });
                    break;
                case Op::SAME_TEXT:
                    adapter->setText(QString("Question"));
                    break;
                case Op::NEW_TEXT:
                    adapter->setText(QString("Another question"));
                    break;
                case Op::SAME_CONTENT:
                    place(content);
                    break;
                case Op::NEW_CONTENT:
                    place(testCase.kind == Kind::TOUR ? otherTarget.data() : otherContent);
                    break;
                case Op::USER_HIDE:
                    adapter->dismiss();
                    break;
                case Op::UNBIND:
                    adapter->unbindOpen();
                    break;
                case Op::LEAVE_WINDOW:
                    // Takes the adapter out of the window without ending it; the unique_ptr still
                    // owns it.
                    adapter->setParent(nullptr);
                    break;
            }
        }
        EXPECT_EQ(popupIdentity(*adapter) != first, testCase.replaced);
        EXPECT_EQ(adapter->isShowing(), testCase.showing);
        EXPECT_EQ(reports, testCase.reports);
        // Open normally goes with showing. The exception is a tooltip that left its window: it is
        // hidden, but since nothing was reported its open wish still stands.
        const bool quietlyLeft = testCase.kind == Kind::TOOLTIP && !testCase.ops.empty() &&
                                 testCase.ops.back() == Op::LEAVE_WINDOW;
        EXPECT_EQ(adapter->isOpen(), testCase.showing || quietlyLeft);
        // The order matters: the pop-up is closed, its last events run, the adapter ends with the
        // widgets it took, and then what is left can be judged.
        adapter->close();
        settle();
        adapter.reset();
        for (const QPointer<QWidget>& left : owned) {
            // The guarded pointer is null for a widget that has ended already. One with a parent
            // will end with that parent, so deleting is left for those with neither.
            if (left != nullptr && left->parentWidget() == nullptr) {
                delete left.data();
            }
        }
    }
}

TEST(OverlayAdapter, OpensOnceItsWindowShowsAndRefusesWhatItCannotDo) {
    QWidget* page = new QWidget;
    App app(page);
    auto* column = new QVBoxLayout(page);
    auto adapter = OverlayAdapter::popover();
    column->addWidget(adapter.get());
    auto* content = new QLabel("Content");
    adapter->setContent(new QPushButton("Anchor"), content);
    int reports = 0;
    adapter->setOpen(true, [&] { ++reports; });
    // The wish is kept and not refused while the window is hidden, and is met below once the
    // window shows. Opening late is not a hide, so no report follows.
    EXPECT_FALSE(adapter->isShowing());
    app.show();
    QApplication::processEvents();
    EXPECT_TRUE(adapter->isShowing());
    EXPECT_EQ(reports, 0);

    // The kind is checked even for empty lists, which would agree in length.
    EXPECT_EQ(outcome([&] { adapter->setTourSteps({}, {}, {}); }), "StateError: Not a tour");
    EXPECT_EQ(outcome([&] { adapter->setOpen(true, {}); }), "MissingValueError");
    adapter->close();
    adapter->close();
    EXPECT_EQ(outcome([&] { adapter->setOpen(true, [] {}); }), "StateError: Overlay is closed");
    EXPECT_EQ(outcome([&] { adapter->setContent(content, nullptr); }), "StateError: Overlay is closed");
    EXPECT_EQ(outcome([&] { adapter->unbindOpen(); }), "StateError: Overlay is closed");

    auto tour = OverlayAdapter::tour();
    // Two titles and two texts against three targets: the lists must be equally long.
    EXPECT_EQ(outcome([&] { tour->setTourSteps({"a", "b"}, {"a", "b"}, {page, page, page}); }),
              "ArgumentError: Tour steps differ");
    tour->close();
    EXPECT_EQ(outcome([&] { tour->setTourSteps({}, {}, {}); }), "StateError: Overlay is closed");

    EXPECT_EQ(OverlayAdapter::drawer(QString("left"))->kind(), OverlayAdapter::Kind::DRAWER);
    // Finding the prefix at position 0 fixes the type of failure and leaves the wording of its
    // message open.
    EXPECT_EQ(outcome([] { static_cast<void>(OverlayAdapter::drawer(QString("middle"))); }).rfind("ArgumentError", 0), 0U);
    settle();
    delete content;
}

TEST(OverlayAdapter, ReportsAFailedShowOnceUntilAskedAgain) {
    // A drawer needs a window root above it.
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto adapter = OverlayAdapter::drawer(QString("right"));
    column->addWidget(adapter.get());
    auto* content = new QLabel("Content");
    adapter->setContent(new QPushButton("Anchor"), content);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(outcome([&] { adapter->setOpen(true, [] {}); }), "StateError: Drawer requires an OverlayHost ancestor");
    // "ok" means that the call returned, not that the drawer is shown. The same wish is not tried
    // again after it failed; asking for closed in between clears that, and the next request fails
    // aloud once more.
    EXPECT_EQ(outcome([&] { adapter->setOpen(true, [] {}); }), "ok");
    adapter->setOpen(false, [] {});
    EXPECT_EQ(outcome([&] { adapter->setOpen(true, [] {}); }), "StateError: Drawer requires an OverlayHost ancestor");
    adapter->close();
    settle();
    delete content;
}

TEST(OverlayHost, AWrappedPartOfAWindowHostsItsOwnDrawers) {
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* part = new QWidget;
    auto* anchor = new QPushButton("Anchor", part);
    // The layout's parent becomes the owner of the released layer, and `part` lives inside it.
    OverlayHost::Layer* layer = OverlayHost::wrap(part).release();
    column->addWidget(layer);
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();
    // The cast compares the two as the same base type. The window itself is a plain QWidget, so
    // the wrapped layer is the nearest host above the anchor.
    EXPECT_EQ(&OverlayHost::nearest(anchor), static_cast<OverlayHost*>(layer));
    Drawer drawer(anchor, new QLabel("Inside"), Side::LEFT, ContentOwnership::OWNED);
    drawer.show();
    EXPECT_EQ(drawer.scrim().parentWidget(), &layer->getOverlay());
    drawer.close();
    settle();
}

TEST(Overlays, RefuseOtherThreadsBeforeChangingAnything) {
    Window window;
    Modal modal(window.owner, std::nullopt, new QLabel("Inside"));
    Tooltip tooltip(window.owner, "tip");
    Tour tour({{window.owner, "Step", "About it"}});
    auto adapter = OverlayAdapter::tooltip(QString("tip"));
    window.page->layout()->addWidget(adapter.get());
    adapter->setContent(new QPushButton("Anchor"), nullptr);
    const std::vector<std::function<void()>> operations{
        [&] { modal.show(); },
        [&] { modal.hide(); },
        [&] { modal.close(); },
        [&] { tooltip.show(); },
        [&] { tooltip.close(); },
        [&] { tour.start(); },
        [&] { tour.close(); },
        [&] { adapter->setText(QString("other")); },
        [&] { adapter->setOpen(true, [] {}); },
        [&] { adapter->setTourSteps({}, {}, {}); },
        [&] { adapter->dismiss(); },
        [&] { adapter->close(); },
    };
    for (std::size_t i = 0; i < operations.size(); ++i) {
        SCOPED_TRACE(i);
        std::string result;
        // The failure is turned into text inside the worker, because an exception that leaves a
        // thread's function ends the whole program. Joining before `result` is read keeps the two
        // threads from touching it at once.
        std::thread worker([&] { result = outcome(operations[i]); });
        worker.join();
        // The thread is checked before the rest: setTourSteps() on this tooltip adapter gives the
        // thread failure, not "Not a tour".
        EXPECT_EQ(result, "StateError: JavaFX application thread required");
    }
    EXPECT_FALSE(modal.isShowing() || modal.isClosed() || tooltip.isClosed() || adapter->isOpen());
    adapter->close();
    modal.close();
    tooltip.close();
}

}  // namespace
}  // namespace vesk::ui::component
