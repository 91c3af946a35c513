/*
 * Drives the generated entries of the UI classes through the binding runtime and checks the C++
 * widgets behind them. UiEntries finds an entry by owner, member and argument count, passes host
 * references in and unwraps the result by its kind. Guest functions stand in for the program's
 * callbacks and record what the widgets report. Many tests set a value through a link and then
 * change the widget directly, as a user would, to tell applied values from reported ones. Lifetime
 * checks deliver posted deletions first and watch through QPointer. UiWindow adds a shown window
 * root for overlays and notices.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include "bindings/binding_linkage.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/jar_binding_runtime.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/jar_binding_result.hpp"
#include "generated/entry_calls.hpp"
#include "jvm/boxes.hpp"
#include "jvm/collections.hpp"
#include "jvm/host_string.hpp"
#include "ui/binding/host_link.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/host_record.hpp"
#include "ui/binding/host_table.hpp"
#include "ui/binding/kit_calls.hpp"
#include "ui/binding/tree_calls.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/component/alert.hpp"
#include "ui/component/avatar.hpp"
#include "ui/component/border_beam.hpp"
#include "ui/component/button.hpp"
#include "ui/component/calendar.hpp"
#include "ui/component/card.hpp"
#include "ui/component/carousel.hpp"
#include "ui/component/checkbox.hpp"
#include "ui/component/collapse.hpp"
#include "ui/component/color_picker.hpp"
#include "ui/component/config_provider.hpp"
#include "ui/component/date_picker.hpp"
#include "ui/component/date_range_picker.hpp"
#include "ui/component/dropdown.hpp"
#include "ui/component/display_adapter.hpp"
#include "ui/component/feedback_adapter.hpp"
#include "ui/component/table_columns.hpp"
#include "ui/component/image.hpp"
#include "ui/component/input.hpp"
#include "ui/component/input_adapter.hpp"
#include "ui/component/loading.hpp"
#include "ui/component/menu.hpp"
#include "ui/component/navigation_hosts.hpp"
#include "ui/component/mentions.hpp"
#include "ui/component/message.hpp"
#include "ui/component/notice_host.hpp"
#include "ui/component/overlay_adapter.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/pagination.hpp"
#include "ui/component/qr_code.hpp"
#include "ui/component/rate.hpp"
#include "ui/component/result.hpp"
#include "ui/component/splitter.hpp"
#include "ui/component/steps.hpp"
#include "ui/component/tabs.hpp"
#include "ui/component/tag.hpp"
#include "ui/component/time_picker.hpp"
#include "ui/component/watermark.hpp"
#include "ui/component/typography.hpp"
#include "ui/component/app.hpp"
#include "ui/desktop/layout_pane.hpp"

namespace vesk::generated::binding {
namespace {

using ui::binding::HostNode;
using ui::binding::uiClasses;
using ui::desktop::LayoutPane;

// A guest function's argument as a text: a scalar or a host object as its
// host text, others as their kind.
std::string argumentText(const bridge::ResultPtr& argument) {
    // A null argument arrives as a result of its own kind and not as a null reference, so it
    // becomes the name of that kind, which the tests expect as "Null".
    switch (argument->kind()) {
        case bridge::JarBindingResult::Kind::SCALAR:
            return argument->as<bridge::JarBindingResult::Scalar>().value()->toString();
        case bridge::JarBindingResult::Kind::REFERENCE:
            return argument->as<bridge::JarBindingResult::Reference>().value()->toString();
        default: return std::string(bridge::name(argument->kind()));
    }
}

// A guest function as the binding runtime receives one: `body` gets each
// call's host arguments as texts (a text as itself) and gives its result.
class GuestFunction final : public bridge::JarBindingCallback {
public:
    using Body = std::function<jvm::Ref(std::vector<std::string>)>;
    // What the body captured by reference must outlive this object, since a link may call it for
    // as long as it is bound.
    explicit GuestFunction(Body body) : body_(std::move(body)) {}
    jvm::Ref invoke(const std::vector<bridge::ResultPtr>& arguments) override {
        std::vector<std::string> texts;
        for (const auto& argument : arguments) {
            texts.push_back(argumentText(argument));
        }
        return body_(std::move(texts));
    }
    // Each object is its own identity: two wrappers made from the same body count as two functions
    // for a caller that compares them.
    [[nodiscard]] const void* functionIdentity() const noexcept override { return this; }

private:
    Body body_;
};

// Turns a recorder without a result into a guest function that answers each call with null. The
// recorder is moved into the lambda, so the function owns it.
jvm::Ref guestFunction(std::function<void(std::vector<std::string>)> record) {
    return std::make_shared<GuestFunction>([record = std::move(record)](std::vector<std::string> arguments) {
        record(std::move(arguments));
        return jvm::Ref();
    });
}

// The object of a result the caller owns as a resource.
jvm::Ref resourceOf(const bridge::ResultPtr& result) {
    // An EXPECT does not stop the helper: a wrong kind is recorded as a test failure and the
    // conversion below is still tried.
    EXPECT_EQ(result->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
    return result->as<bridge::JarBindingResult::ResourceReference>().value();
}

// The counterpart of resourceOf for a plain reference. Keeping the two apart lets a test notice
// when an entry changes from one kind to the other, which decides whether the caller has something
// to close.
jvm::Ref referenceOf(const bridge::ResultPtr& result) {
    EXPECT_EQ(result->kind(), bridge::JarBindingResult::Kind::REFERENCE);
    return result->as<bridge::JarBindingResult::Reference>().value();
}

// A guest function with a result.
jvm::Ref guestValueFunction(GuestFunction::Body body) { return std::make_shared<GuestFunction>(std::move(body)); }

// A guest consumer that keeps the host object of each call's argument.
class GuestConsumer final : public bridge::JarBindingCallback {
public:
    // An empty argument list makes at(0) throw instead of reading past the end. An unexpected kind
    // adds a test failure and keeps nothing, so seen then holds fewer entries than there were
    // calls.
    jvm::Ref invoke(const std::vector<bridge::ResultPtr>& arguments) override {
        const bridge::ResultPtr& argument = arguments.at(0);
        switch (argument->kind()) {
        case bridge::JarBindingResult::Kind::SCALAR:  // a text
            seen.push_back(argument->as<bridge::JarBindingResult::Scalar>().value());
            break;
        case bridge::JarBindingResult::Kind::REFERENCE:
            seen.push_back(argument->as<bridge::JarBindingResult::Reference>().value());
            break;
        case bridge::JarBindingResult::Kind::NULL_:
            // Null is kept as an entry of its own, so a report of "nothing chosen" can be told
            // from no report.
            seen.push_back(nullptr);
            break;
        default:
            ADD_FAILURE() << "a guest consumer got a " << bridge::name(argument->kind());
        }
        return nullptr;
    }
    [[nodiscard]] const void* functionIdentity() const noexcept override { return this; }

    // The kept objects in call order. Tests compare the size to notice an extra report as well as
    // an absent one.
    std::vector<jvm::Ref> seen;
};

// Unwraps the three kinds that carry an object: a resource, a borrowed reference and, as the last
// case, a plain reference. The cast gives null when the object is not a HostNode, which callers
// see on first use or through an assertion.
std::shared_ptr<HostNode> nodeOf(const bridge::ResultPtr& result) {
    if (result->kind() == bridge::JarBindingResult::Kind::RESOURCE_REFERENCE) {
        return std::dynamic_pointer_cast<HostNode>(result->as<bridge::JarBindingResult::ResourceReference>().value());
    }
    if (result->kind() == bridge::JarBindingResult::Kind::BORROWED_REFERENCE) {
        return std::dynamic_pointer_cast<HostNode>(result->as<bridge::JarBindingResult::BorrowedReference>().value());
    }
    return std::dynamic_pointer_cast<HostNode>(result->as<bridge::JarBindingResult::Reference>().value());
}

// The widget entries as the binding runtime calls them, on the UI thread.
class UiEntries : public testing::Test {
protected:
    // Overloads are told apart by the number of arguments, the receiver included. If the count
    // fits none, callEntry still invokes an entry of that name, so the runtime gets to judge the
    // call.
    bridge::ResultPtr call(const std::string& member, const std::vector<jvm::Ref>& arguments,
                           const std::string& owner = "dev.vesklanguage.ui.desktop.LayoutPane") {
        return entries::callEntry(*runtime, owner, member, arguments);
    }
    static jvm::Ref setting(const std::shared_ptr<const jvm::Class>& type, std::string_view name) {
        return type->enumConstant(name);
    }
    // The constructor gives a plain reference and not a resource: a pane has nothing to close and
    // ends with its last holder, unless a Qt parent owns it.
    std::shared_ptr<HostNode> newPane(std::string_view mode) {
        const auto made = call("<init>", {setting(uiClasses().layoutMode, mode)});
        return std::dynamic_pointer_cast<HostNode>(made->as<bridge::JarBindingResult::Reference>().value());
    }
    // A new host list of `elements`, as a program fills one.
    jvm::Ref hostList(const std::vector<jvm::Ref>& elements) {
        // The list comes from the same entry a program uses, which makes a new one per call, so
        // lists built here do not affect each other. An element may be null; some tests pass one
        // to see a member refuse it.
        const auto made = call("emptyItems", {}, "dev.vesklanguage.ui.component.Util");
        const jvm::Ref list = made->as<bridge::JarBindingResult::Reference>().value();
        for (const auto& element : elements) {
            dynamic_cast<jvm::List&>(*list).add(element);
        }
        return list;
    }
    // The binding runtime's refusal of an argument of another class, before any adapter runs.
    std::string refusal(const std::string& member, const std::vector<jvm::Ref>& arguments, const std::string& owner) {
        // Unlike failure(), which unwraps what a member raised, this reads the message of the
        // runtime's own exception. "not refused" means the call returned, so a test cannot mistake
        // success for an empty message.
        try {
            (void)call(member, arguments, owner);
        } catch (const bridge::JarBindingRuntimeException& refused) {
            return refused.message().value_or("");
        }
        return "not refused";
    }
    std::string failure(const std::string& member, const std::vector<jvm::Ref>& arguments,
                        const std::string& owner = "dev.vesklanguage.ui.desktop.LayoutPane") {
        // Three outcomes can be told apart: a message, an empty text for a failure without one
        // (such as a null error), and "no failure" when the call returned.
        return entries::memberFailure([&] { return call(member, arguments, owner); });
    }
    // The cast gives null if the closed world is not served by this runtime type; each helper
    // above dereferences it without a check.
    std::shared_ptr<bridge::JvmJarBindingRuntime> runtime =
        std::dynamic_pointer_cast<bridge::JvmJarBindingRuntime>(BindingLinkage().closedWorld());
};

// The entries write and the engine is read directly, so a value dropped or swapped on the way
// through the binding shows up. Width, columns and spans are set one after the other on a single
// pane.
TEST_F(UiEntries, MakeAndConfigureThePane) {
    const auto pane = newPane("GRID");
    ASSERT_NE(pane, nullptr);
    const LayoutPane& widget = pane->as<LayoutPane>();
    EXPECT_EQ(widget.engine().mode(), ui::desktop::LayoutMode::GRID);
    (void)call("configureGrid", {pane, jvm::integerOf(3), jvm::Double::of(8.0)});
    (void)call("breakpoint", {pane, jvm::Double::of(600.0), jvm::integerOf(5)});
    // The breakpoint holds from 600 on: at 400 the 3 columns of configureGrid remain, at 800 the
    // breakpoint's 5 apply.
    EXPECT_EQ(widget.engine().columnCount(400.0), 3);
    EXPECT_EQ(widget.engine().columnCount(800.0), 5);
    (void)call("clearBreakpoints", {pane});
    // With the breakpoints gone, the same width of 800 falls back to the 3 columns, which shows
    // that the breakpoint had not overwritten them.
    EXPECT_EQ(widget.engine().columnCount(800.0), 3);
    (void)call("configureWidth", {pane, setting(uiClasses().dimensionMode, "FIXED"), jvm::Double::of(320.0),
                                  jvm::Double::of(0.0), jvm::Double::of(1000.0)});
    EXPECT_EQ(widget.engine().widthMode(), ui::desktop::DimensionMode::FIXED);

    // The pane is the button's Qt parent and owns it. The node wraps the same button, so the span
    // set through the node can be looked up by the button's pointer.
    auto* button = new QPushButton("One", &pane->as<LayoutPane>());
    const auto child = std::make_shared<HostNode>(uiClasses().node, button);
    (void)call("gridItem", {pane, child, jvm::integerOf(2)});
    EXPECT_EQ(widget.engine().gridSpan(button), 2);
}

TEST_F(UiEntries, RefuseAMissingSetting) {
    const auto pane = newPane("FLEX");
    // The null takes the place of the main alignment while the cross alignment is valid, so the
    // message shows that the right argument was found to be absent.
    EXPECT_EQ(failure("configureFlex", {pane, jvm::Boolean::of(true), jvm::Double::of(4.0), nullptr,
                                        setting(uiClasses().crossAlignment, "CENTER"), jvm::Boolean::of(false)}),
              "The main alignment is required");
    EXPECT_EQ(failure("<init>", {nullptr}), "The layout mode is required");
}

// Two panes lose their nodes at the same moment and differ in one thing: the second has a Qt
// parent. The first must be deleted and the second must stay.
TEST_F(UiEntries, APaneNoParentOwnsEndsWithItsLastHolder) {
    // A QPointer turns null when its widget is deleted and does not keep the widget alive, so it
    // can watch without changing the outcome.
    QPointer<LayoutPane> loose;
    QPointer<LayoutPane> owned;
    // Must outlive the inner scope, since it is the owner that saves the second pane. It deletes
    // that pane when it goes out of scope itself.
    LayoutPane parent(ui::desktop::LayoutMode::BOX);
    {
        const auto first = newPane("STACK");
        const auto second = newPane("STACK");
        loose = &first->as<LayoutPane>();
        owned = &second->as<LayoutPane>();
        owned->setParent(&parent);
    }
    // The deletion is posted and not done at once; without this line the first pane would still
    // exist at the checks below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loose.isNull());
    EXPECT_FALSE(owned.isNull());
}

// The two ways a link can end are compared: closed twice by hand, and dropped without a close. In
// both cases the wrapped Closeable must be closed exactly once.
TEST_F(UiEntries, ALinkClosesItsLinkOnceWhetherClosedOrLetGo) {
    // Counts in an int that belongs to the test, so the number can still be read after the link
    // and this object are gone.
    struct Counted final : ui::component::Closeable {
        explicit Counted(int& closes) : closes(closes) {}
        void close() override { ++closes; }
        int& closes;
    };
    const auto link = [&](int& closes) {
        // Each link gets a pane of its own, so the end of one cannot touch the control of the
        // other.
        return std::make_shared<ui::binding::HostLink>(uiClasses().valueLink, newPane("BOX"),
                                                       std::make_shared<Counted>(closes), nullptr, nullptr);
    };
    int closedTwice = 0;
    int letGo = 0;
    {
        const auto closed = link(closedTwice);
        closed->close();
        // The second close must not reach the wrapped object again. Leaving the scope then drops
        // the closed link, which must not add a further close either.
        closed->close();
        // The link dies at the end of this statement with no close before it, so its destruction
        // has to lead to the close.
        static_cast<void>(link(letGo));
    }
    // Gives work queued by the dropped link a turn before the counts are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(closedTwice, 1);
    EXPECT_EQ(letGo, 1);
}

// Covers two groups of members that change a node from outside its own class: the style text, and
// the font settings of the kit environment.
TEST_F(UiEntries, StyleAndKitEnvironmentReachTheWidget) {
    const std::string util = "dev.vesklanguage.ui.component.Util";
    const std::string kit = "dev.vesklanguage.ui.component.KitEnvironment";
    const auto pane = newPane("BOX");
    // The style lives in the extension attached to the widget. Reading it here, past the binding,
    // shows that the entry found the same extension.
    auto& style = ui::component::NodeExtension::of(pane->as<LayoutPane>()).style();
    (void)call("style", {pane, jvm::String::of("-fx-padding: 4;")}, util);
    EXPECT_EQ(style.get(), "-fx-padding: 4;");
    (void)call("style", {pane, nullptr}, util);
    // A null style is taken as an empty text and clears the old one; it is not refused.
    EXPECT_EQ(style.get(), "");

    // The host's none reaches the member as no text, which it refuses as any empty family.
    EXPECT_EQ(failure("apply", {pane, nullptr, jvm::Double::of(13.0), jvm::Boolean::of(false)}, kit),
              "Font family must be a nonempty CSS string");
    // The same call with a nonempty family goes through, so the refusal before it was due to the
    // family and not to the size or the flag.
    EXPECT_EQ(failure("apply", {pane, jvm::String::of("Inter"), jvm::Double::of(13.0), jvm::Boolean::of(false)}, kit),
              "no failure");
    EXPECT_EQ(failure("clear", {pane}, kit), "no failure");
}

// Close and deletion are separate ends. Close reports RESOURCE_CLOSED but leaves the widget in
// memory; only when the last holder lets go is the widget deleted.
TEST_F(UiEntries, AButtonIsAResourceItsCloseEnds) {
    const std::string owner = "dev.vesklanguage.ui.component.Button";
    QPointer<ui::component::Button> widget;
    {
        const auto made = call("<init>", {jvm::String::of("Save")}, owner);
        // An ASSERT, because the next statement reads the result as a resource.
        ASSERT_EQ(made->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
        const auto button =
            std::dynamic_pointer_cast<HostNode>(made->as<bridge::JarBindingResult::ResourceReference>().value());
        widget = &button->as<ui::component::Button>();
        EXPECT_EQ(widget->text().toStdString(), "Save");
        (void)call("setLoading", {button, jvm::Boolean::of(true)}, owner);
        EXPECT_TRUE(widget->isLoading());
        // The kind of the result tells the runtime that the receiver has ended as a resource; a
        // plain void result would not say so.
        EXPECT_EQ(call("close", {button}, owner)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
        // Closed, the widget lives on while Vesk still holds it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(widget.isNull());
    }
    // The scope above dropped the last references to the node, so its widget's deletion is now in
    // the queue.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(widget.isNull());
}

TEST_F(UiEntries, AnInputIsANodeOfItsClass) {
    const auto made = call("<init>", {}, "dev.vesklanguage.ui.component.Input");
    const auto input = std::dynamic_pointer_cast<HostNode>(made->as<bridge::JarBindingResult::Reference>().value());
    ASSERT_NE(input, nullptr);
    // The class the guest sees and the C++ type behind it are checked apart: isInstance asks the
    // host class, and as<> asks the widget. One could be right while the other is wrong.
    EXPECT_TRUE(uiClasses().textInputControl->isInstance(input.get()));
    EXPECT_NO_THROW((void)input->as<ui::component::Input>());

    // The factory gives a PasswordField and not an Input, yet the guest may use it wherever a text
    // field is expected.
    const auto password = nodeOf(call("password", {}, "dev.vesklanguage.ui.component.Input"));
    EXPECT_TRUE(uiClasses().textField->isInstance(password.get()));
    EXPECT_NO_THROW((void)password->as<ui::component::PasswordField>());
}

// One action is set and then reached by two routes, after which it is removed with null.
TEST_F(UiEntries, AButtonActionRunsTheGuestFunctionWhenFired) {
    const std::string button = "dev.vesklanguage.ui.component.Button";
    const std::string adapter = "dev.vesklanguage.ui.component.NavigationLayoutAdapter";
    const auto node = nodeOf(call("<init>", {jvm::String::of("Go")}, button));
    int runs = 0;
    (void)call("buttonAction",
               {node, guestFunction([&](const std::vector<std::string>&) { ++runs; })},
               adapter);
    (void)call("fire", {node}, button);
    // The fire entry gave the first run and this direct click gives the second, so both lead to
    // the same action: 2 in all.
    node->as<ui::component::Button>().click();
    EXPECT_EQ(runs, 2);
    // No action: a press does nothing.
    (void)call("buttonAction", {node, nullptr}, adapter);
    (void)call("fire", {node}, button);
    // Null removed the earlier action instead of leaving it in place; otherwise the last fire
    // would have made 3.
    EXPECT_EQ(runs, 2);
    // A missing button is a null error, which has no message.
    EXPECT_EQ(failure("buttonAction", {nullptr, nullptr}, adapter), "");
}

// Follows a link through its life: bound by update, fed by the guest and by the user, unbound, and
// closed. Only changes that do not come from the link's own update are reported.
TEST_F(UiEntries, ATextLinkReportsUserChangesToTheGuest) {
    const std::string link = "dev.vesklanguage.ui.component.ValueLink";
    const auto input = nodeOf(call("<init>", {}, "dev.vesklanguage.ui.component.Input"));
    const auto made = call("text", {input}, link);
    ASSERT_EQ(made->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
    const auto value = made->as<bridge::JarBindingResult::ResourceReference>().value();
    std::vector<std::string> reported;
    const auto onChange =
        guestFunction([&](const std::vector<std::string>& arguments) { reported.push_back(arguments.at(0)); });
    (void)call("update", {value, jvm::String::of("draft"), onChange}, link);
    auto& text = input->as<ui::component::Input>().textProperty();
    // The text written by update reaches the control and is not echoed: the later list of reports
    // holds "typed" and "more" but no "draft".
    EXPECT_EQ(text.get().toStdString(), "draft");
    (void)call("setText", {input, jvm::String::of("typed")}, "javafx.scene.control.TextInputControl");
    // Written straight into the property, past the entries, which stands for the user typing. The
    // setText entry just before counts as such a change too.
    text.set(QStringLiteral("more"));
    // Order matters here: one report per change, in the order of the changes.
    EXPECT_EQ(reported, (std::vector<std::string>{"typed", "more"}));
    // Not a text: the link's conversion refuses it before anything is written.
    EXPECT_EQ(failure("update", {value, jvm::integerOf(3), onChange}, link),
              "java.lang.Integer cannot be cast to java.lang.String");
    (void)call("unbind", {value}, link);
    text.set(QStringLiteral("unheard"));
    // Unbound, the link is silent: the control took the new text, but the count stays at 2.
    EXPECT_EQ(reported.size(), 2U);
    dynamic_cast<jvm::AutoCloseable&>(*value).close();
    // Close goes further than unbind. An unbound link could be bound again by update; a closed one
    // refuses that call.
    EXPECT_EQ(failure("update", {value, jvm::String::of("late"), onChange}, link), "Selection link is closed");
}

// The node is still held by the test while its widget is already gone, which is the state a
// program gets into when a surrounding widget is destroyed first.
TEST_F(UiEntries, ALinkWhoseControlAParentDeletedRefusesItsMembers) {
    const std::string link = "dev.vesklanguage.ui.component.ValueLink";
    const auto input = nodeOf(call("<init>", {}, "dev.vesklanguage.ui.component.Input"));
    auto* parent = new LayoutPane(ui::desktop::LayoutMode::BOX);
    // The widget gets a raw Qt parent, so deleting that parent deletes the widget although the
    // node still exists.
    input->widget()->setParent(parent);
    // The link must be made while the control is alive; the deletion comes after it.
    const auto value = call("text", {input}, link)->as<bridge::JarBindingResult::ResourceReference>().value();
    delete parent;
    // The refusal names the class of the link and comes from a check before the widget is used, so
    // no deleted object is touched.
    EXPECT_EQ(failure("unbind", {value}, link), "The control of dev.vesklanguage.ui.component.ValueLink was deleted");
}

// With OWNED content the app takes the pane into its own widget tree. The closed state can still
// be read afterwards because the test holds the node.
TEST_F(UiEntries, AnAppClosesItsOwnedContent) {
    const auto pane = newPane("FLEX");
    const auto made = call("<init>", {pane, uiClasses().contentOwnership->enumConstant("OWNED")},
                           "dev.vesklanguage.ui.component.App");
    ASSERT_EQ(made->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
    const auto app = nodeOf(made);
    EXPECT_TRUE(app->widget()->isAncestorOf(pane->widget()));
    // Null content is not the point here: the pane is valid and the ownership is null, so the
    // message must speak of the ownership.
    EXPECT_EQ(failure("<init>", {pane, nullptr}, "dev.vesklanguage.ui.component.App"),
              "The content ownership is required");
    // Closed through the general host interface and not through the entry, the way a runtime
    // closes a resource whose class it does not know.
    dynamic_cast<jvm::AutoCloseable&>(*app).close();
    EXPECT_TRUE(app->as<ui::component::App>().isClosed());
}

// A record compares by its fields. Two states made from the same values must be equal and share a
// hash, although they are two objects.
TEST_F(UiEntries, ASortStateIsARecord) {
    const std::string owner = "dev.vesklanguage.ui.component.TableSortState";
    // Makes a new object on each call, so the comparison below cannot succeed by identity alone.
    const auto made = [&] {
        return call("<init>", {jvm::String::of("name"), jvm::Boolean::of(true)}, owner)
            ->as<bridge::JarBindingResult::Reference>()
            .value();
    };
    const auto read = [&](const std::string& member, const jvm::Ref& state) {
        return call(member, {state}, owner)->as<bridge::JarBindingResult::Scalar>().value();
    };
    const auto state = made();
    EXPECT_EQ(read("columnId", state)->toString(), "name");
    // This compares references, so it also relies on Boolean::of giving the same shared box for
    // true.
    EXPECT_EQ(read("descending", state), jvm::Boolean::of(true));
    const auto same = made();
    EXPECT_TRUE(state->equals(*same));
    // Equal records with different hashes would get lost in a hash map, so both are checked
    // together.
    EXPECT_EQ(state->hashCode(), same->hashCode());
    // Any text names a column, the empty one too; none is a null error.
    EXPECT_EQ(failure("<init>", {jvm::String::of(""), jvm::Boolean::of(false)}, owner), "no failure");
    EXPECT_EQ(failure("<init>", {nullptr, jvm::Boolean::of(false)}, owner), "");
}

// A table's rows are host objects, and the guest may hand in an equal but different one. The test
// follows one link from the guest's choice over the user's pick to clearing, unbinding and
// closing.
TEST_F(UiEntries, ATableSelectionLinkNamesRowsByEquality) {
    const std::string link = "dev.vesklanguage.ui.component.SelectionLink";
    const std::string adapter = "dev.vesklanguage.ui.component.DisplayAdapter";
    const auto made = call("<init>", {}, "dev.vesklanguage.ui.component.Table");
    ASSERT_EQ(made->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
    const auto table = nodeOf(made);
    auto& widget = table->as<ui::binding::HostTable>();
    using Row = ui::binding::HostValue;
    // The column shows each row as its own host text, so the rows can be plain strings.
    const ui::component::TableColumnSpec<Row> name(
        "name", "Name", [](const Row& row) { return QString::fromStdString(row.ref()->toString()); }, nullptr, false);
    ui::component::tableColumns(widget, {name});
    // The order fixes the row numbers used below: "relay" is row 0 and "agent" is row 1.
    ui::component::rows(&widget, {Row(jvm::String::of("relay")), Row(jvm::String::of("agent"))});

    const auto selected = call("tableSelected", {table}, adapter);
    ASSERT_EQ(selected->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
    const auto value = selected->as<bridge::JarBindingResult::ResourceReference>().value();
    std::vector<std::string> reported;
    const auto onChange =
        guestFunction([&](const std::vector<std::string>& arguments) { reported.push_back(arguments.at(0)); });
    // A text handed in again is a new host object: it names the row it equals.
    (void)call("update", {value, jvm::String::of("agent"), onChange}, link);
    // The selected row is the table's own one, found by equality with the new string.
    EXPECT_EQ(ui::component::selectedRow(widget), Row(jvm::String::of("agent")));
    widget.selectRow(0);  // the user's pick
    // One report: the user's pick. The guest's choice of "agent" before it was applied without
    // being sent back.
    ASSERT_EQ(reported.size(), 1U);
    EXPECT_EQ(reported.front(), "relay");
    (void)call("update", {value, nullptr, onChange}, link);
    // Null clears the selection, which reads as an empty optional and not as some row.
    EXPECT_EQ(ui::component::selectedRow(widget), std::nullopt);
    (void)call("unbind", {value}, link);
    widget.selectRow(1);
    // Row 1 is picked after unbind, so the guest hears nothing and the count stays at 1.
    EXPECT_EQ(reported.size(), 1U);

    EXPECT_EQ(failure("tableSelected", {nullptr}, adapter), "");
    // The link goes before its table, so it can still detach from a living widget.
    dynamic_cast<jvm::AutoCloseable&>(*value).close();
    EXPECT_EQ(failure("unbind", {value}, link), "Selection link is closed");
    dynamic_cast<jvm::AutoCloseable&>(*table).close();
}

// Walks through setters of several widgets and reads the C++ side after each. Where a widget
// checks its values, the test also makes sure that a refused call left the old value in place.
TEST_F(UiEntries, WidgetSettersReachTheWidget) {
    const auto owner = [](const std::string& name) { return "dev.vesklanguage.ui.component." + name; };
    // Works for plain and for closable classes, since nodeOf accepts both kinds of result.
    const auto made = [&](const std::string& name, const std::vector<jvm::Ref>& arguments) {
        return nodeOf(call("<init>", arguments, owner(name)));
    };
    // The return type is spelled out so that a text fits into the same argument list as other
    // boxes and null.
    const auto text = [](const char* value) -> jvm::Ref { return jvm::String::of(value); };

    const auto tag = made("Tag", {text("beta")});
    (void)call("setText", {tag, text("stable")}, owner("Tag"));
    (void)call("setClosable", {tag, jvm::Boolean::of(true)}, owner("Tag"));
    EXPECT_EQ(tag->as<ui::component::Tag>().getText().toStdString(), "stable");
    EXPECT_TRUE(tag->as<ui::component::Tag>().closableProperty().get());

    const auto avatar = made("Avatar", {text("VA")});
    EXPECT_EQ(avatar->as<ui::component::Avatar>().text().toStdString(), "VA");
    (void)call("setText", {avatar, nullptr}, owner("Avatar"));
    // Null clears the avatar's text to the empty one. The QR code below treats null differently
    // and keeps it as "no text".
    EXPECT_EQ(avatar->as<ui::component::Avatar>().text().toStdString(), "");

    EXPECT_EQ(made("Checkbox", {text("Remember")})->as<ui::component::Checkbox>().text().toStdString(), "Remember");

    // The code keeps no text apart from the empty one.
    const auto code = made("QRCode", {nullptr, jvm::integerOf(96)});
    // Null stays an empty optional: the code can tell "no text" from the empty text.
    EXPECT_EQ(code->as<ui::component::QRCode>().getText(), std::nullopt);
    (void)call("setText", {code, text("https://relay.example")}, owner("QRCode"));
    (void)call("setSize", {code, jvm::integerOf(128)}, owner("QRCode"));
    EXPECT_EQ(code->as<ui::component::QRCode>().getText(), QStringLiteral("https://relay.example"));
    EXPECT_EQ(code->as<ui::component::QRCode>().getSize(), 128);

    // The pagination's own checks reach the caller and leave it unchanged.
    const auto pages = made("Pagination", {jvm::integerOf(40), jvm::integerOf(10)});
    // The check belongs to the widget, so its message must come through the binding unchanged. A
    // page size of 0 is already out of range.
    EXPECT_EQ(failure("setPageSize", {pages, jvm::integerOf(0)}, owner("Pagination")), "Page size must be positive");
    // Still the 10 of the constructor: the check comes before the write.
    EXPECT_EQ(pages->as<ui::component::Pagination>().getPageSize(), 10);
    (void)call("setTotalItems", {pages, jvm::integerOf(0)}, owner("Pagination"));
    // Zero items are allowed, and -1 in the next line is the first value that is not.
    EXPECT_EQ(pages->as<ui::component::Pagination>().getTotalItems(), 0);
    EXPECT_EQ(failure("setTotalItems", {pages, jvm::integerOf(-1)}, owner("Pagination")), "Total cannot be negative");

    // A new progress bar is indeterminate until a value is set; values out of range are refused.
    const auto bar = made("Progress", {});
    // -1.0 stands for "indeterminate", a value that setFraction itself would not accept.
    EXPECT_EQ(bar->as<ui::component::Progress>().getProgress(), -1.0);
    EXPECT_EQ(failure("setFraction", {bar, jvm::Double::of(1.5)}, owner("Progress")),
              "fraction must be between zero and one");
    (void)call("setWork", {bar, jvm::integerOf(1), jvm::integerOf(4)}, owner("Progress"));
    // One of four parts is done: 1 / 4 = 0.25.
    EXPECT_EQ(bar->as<ui::component::Progress>().getProgress(), 0.25);

    const auto picker = made("TimePicker", {jvm::integerOf(5)});
    (void)call("setMinuteStep", {picker, jvm::integerOf(10)}, owner("TimePicker"));
    // Read back through the entry as well, so the getter's boxing of an int is covered.
    const auto step = call("getMinuteStep", {picker}, owner("TimePicker"));
    EXPECT_EQ(step->as<bridge::JarBindingResult::Scalar>().value()->toString(), "10");
}

// Every widget class the table makes: the constructor gives a node of that
// class, a resource where the class is closable; a constructor's own checks
// reach the caller.
TEST_F(UiEntries, EachWidgetConstructorMakesANodeOfItsClass) {
    const auto text = [](const char* value) -> jvm::Ref { return jvm::String::of(value); };
    const auto number = [](std::int32_t value) -> jvm::Ref { return jvm::integerOf(value); };
    const auto real = [](double value) -> jvm::Ref { return jvm::Double::of(value); };
    // The resource flag is false unless given; it marks the classes whose constructor hands the
    // caller something to close.
    struct Case {
        std::string name;
        std::vector<jvm::Ref> arguments;
        bool resource = false;
    };
    const std::vector<Case> cases = {
        {"Tag", {text("beta")}}, {"Avatar", {text("VA")}}, {"Checkbox", {text("Remember")}},
        {"QRCode", {text("relay"), number(96)}}, {"Pagination", {number(40), number(10)}},
        {"Switch", {text("Relay")}, true}, {"Empty", {text("No tunnels")}}, {"Skeleton", {number(3)}}, {"Divider", {}},
        {"Icon", {text("mdi2l-lan-connect")}}, {"Progress", {}}, {"Descriptions", {}}, {"Breadcrumb", {}}, {"Menu", {}},
        {"Timeline", {}}, {"InputNumber", {}}, {"Radio", {text("Local")}}, {"Rate", {number(5)}},
        {"Slider", {real(0.0), real(10.0), real(5.0)}}, {"AutoComplete", {}}, {"ColorPicker", {}}, {"DatePicker", {}},
        {"Calendar", {}, true}, {"Carousel", {}, true}, {"TimePicker", {number(15)}}, {"Mentions", {}},
    };
    for (const auto& [name, arguments, resource] : cases) {
        // Adds the class name to a failure message, since the checks below are the same for all
        // cases.
        SCOPED_TRACE(name);
        const std::string owner = "dev.vesklanguage.ui.component." + name;
        const auto made = call("<init>", arguments, owner);
        // Both directions matter: a closable class given as a plain reference would not be closed,
        // and a plain one given as a resource would ask for a close it has no member for.
        EXPECT_EQ(made->kind(), resource ? bridge::JarBindingResult::Kind::RESOURCE_REFERENCE
                                         : bridge::JarBindingResult::Kind::REFERENCE);
        const auto node = nodeOf(made);
        ASSERT_NE(node, nullptr);
        // Compares the exact class and not a base class, so a constructor that makes the right
        // widget under a more general host class is caught.
        EXPECT_EQ(node->hostClass().binaryName(), owner);
        if (resource) {
            dynamic_cast<jvm::AutoCloseable&>(*node).close();
        }
    }
    const std::string component = "dev.vesklanguage.ui.component.";
    // Zero is the nearest value below the allowed range in both constructors.
    EXPECT_EQ(failure("<init>", {number(0)}, component + "Skeleton"), "At least one line is required");
    EXPECT_EQ(failure("<init>", {number(0)}, component + "Rate"), "maximum must be positive");
}

// Checks that a link converts between the widget's type and one exact host box in both directions:
// Boolean for the checkbox, Integer for the rating.
TEST_F(UiEntries, ScalarLinksCarryHostBoxesOfTheirType) {
    const std::string component = "dev.vesklanguage.ui.component.";
    // Makes the link for one control through the named factory and expects it as a resource, so
    // the caller has to close it.
    const auto linkOf = [&](const std::string& factory, const std::shared_ptr<HostNode>& control) {
        const auto made = call(factory, {control}, component + "InputAdapter");
        EXPECT_EQ(made->kind(), bridge::JarBindingResult::Kind::RESOURCE_REFERENCE);
        return made->as<bridge::JarBindingResult::ResourceReference>().value();
    };
    // Shared by both links below, which is why the later check looks at the last entry alone.
    std::vector<std::string> reported;
    const auto onChange =
        guestFunction([&](const std::vector<std::string>& arguments) { reported.push_back(arguments.at(0)); });

    const auto box = nodeOf(call("<init>", {jvm::String::of("Remember")}, component + "Checkbox"));
    const auto checked = linkOf("checkboxValue", box);
    (void)call("update", {checked, jvm::Boolean::of(true), onChange}, component + "ValueLink");
    auto& checkbox = box->as<ui::component::Checkbox>();
    EXPECT_TRUE(checkbox.isSelected());
    checkbox.setSelected(false);  // the user's click
    // Holds the user's change alone. The guest's own update to true was applied and not sent back.
    EXPECT_EQ(reported, std::vector<std::string>{"false"});
    EXPECT_EQ(failure("update", {checked, jvm::String::of("yes"), onChange}, component + "ValueLink"),
              "java.lang.String cannot be cast to java.lang.Boolean");
    // A checkbox has no state for "nothing", so null is a null error, which carries no message.
    EXPECT_EQ(failure("update", {checked, nullptr, onChange}, component + "ValueLink"), "");

    const auto rate = nodeOf(call("<init>", {jvm::integerOf(5)}, component + "Rate"));
    const auto stars = linkOf("rateValue", rate);
    (void)call("update", {stars, jvm::integerOf(3), onChange}, component + "SelectionLink");
    EXPECT_EQ(rate->as<ui::component::Rate>().getValue(), 3);
    rate->as<ui::component::Rate>().setValue(4);
    EXPECT_EQ(reported.back(), "4");
    // A Double of 3.0 is refused although the number would fit: the box's class decides and no
    // numeric conversion is made.
    EXPECT_EQ(failure("update", {stars, jvm::Double::of(3.0), onChange}, component + "SelectionLink"),
              "java.lang.Double cannot be cast to java.lang.Integer");
    dynamic_cast<jvm::AutoCloseable&>(*checked).close();
    dynamic_cast<jvm::AutoCloseable&>(*stars).close();
}

// One host list serves two widgets, as the options of a select and then as the rows of a table.
// The elements stay host values, so what the user picks goes back to the guest as such.
TEST_F(UiEntries, OptionsAndRowsComeFromHostLists) {
    const std::string component = "dev.vesklanguage.ui.component.";
    using Row = ui::binding::HostValue;
    // A new, growable list each time (the kit program fills one through its own members).
    const auto made = call("emptyItems", {}, component + "Util");
    const auto names = made->as<bridge::JarBindingResult::Reference>().value();
    // Compares references: two calls must give two lists, or filling one would change the other.
    EXPECT_NE(names, call("emptyItems", {}, component + "Util")->as<bridge::JarBindingResult::Reference>().value());
    auto& list = dynamic_cast<jvm::List&>(*names);
    for (const char* name : {"relay", "agent"}) {
        list.add(jvm::String::of(name));
    }

    const auto select = nodeOf(call("select", {names}, component + "InputAdapter"));
    auto& widget = select->as<ui::binding::HostSelect>();
    EXPECT_EQ(widget.count(), 2);
    // The label comes from the host text of the option.
    EXPECT_EQ(widget.itemText(0).toStdString(), "relay");
    const auto value = call("selectValue", {select}, component + "InputAdapter")
                           ->as<bridge::JarBindingResult::ResourceReference>()
                           .value();
    std::vector<std::string> reported;
    const auto onChange =
        guestFunction([&](const std::vector<std::string>& arguments) { reported.push_back(arguments.at(0)); });
    (void)call("update", {value, jvm::String::of("agent"), onChange}, component + "ValueLink");
    // As with the table, the option is found by equality with a newly made string.
    EXPECT_EQ(widget.valueProperty().get(), Row(jvm::String::of("agent")));
    widget.valueProperty().set(Row(jvm::String::of("relay")));  // the user's pick
    // "agent" was set by the guest and is absent from the reports; the pick of "relay" is the only
    // one.
    EXPECT_EQ(reported, std::vector<std::string>{"relay"});
    EXPECT_EQ(failure("select", {nullptr}, component + "InputAdapter"), "");
    dynamic_cast<jvm::AutoCloseable&>(*value).close();

    const auto table = nodeOf(call("<init>", {}, component + "Table"));
    (void)call("rows", {table, names}, component + "DisplayAdapter");
    EXPECT_EQ(table->as<ui::binding::HostTable>().getItems().size(), 2U);
    // A null list is a null error; it is not read as "no rows".
    EXPECT_EQ(failure("rows", {table, nullptr}, component + "DisplayAdapter"), "");
    dynamic_cast<jvm::AutoCloseable&>(*table).close();
}

// A table made through the entries as the kit makes one: columns through its
// sort link over guest functions, rows from a host list, and the user's
// clicks on a header and a row, and the cells shown, reported to the guest.
TEST_F(UiEntries, ATableFromTheEntriesHasColumnsASortAndWidgetCells) {
    const std::string component = "dev.vesklanguage.ui.component.";
    const auto text = [](const std::string& value) -> jvm::Ref { return jvm::String::of(value); };
    // Owns the table's widget once the layout has taken it in. The mouse events further down need
    // a real, shown window around the table.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    const auto table = nodeOf(call("<init>", {}, component + "Table"));
    auto& widget = table->as<ui::binding::HostTable>();
    layout->addWidget(&widget);
    // A definite size, so that header sections and rows get positions that can be clicked.
    window.resize(600, 400);

    const auto sorting =
        call("<init>", {table}, component + "TableSortLink")->as<bridge::JarBindingResult::ResourceReference>().value();
    // The prefix proves that a cell's text was made by the guest function and is not the row's own
    // text.
    const auto named = guestValueFunction([](std::vector<std::string> row) -> jvm::Ref {
        return jvm::String::of("host " + row.at(0));
    });
    // Receives the two rows as texts and answers as a comparator does: "agent" before "relay"
    // gives -1, equal rows 0, the other way round 1.
    const auto byName = guestValueFunction([](std::vector<std::string> rows) -> jvm::Ref {
        return jvm::integerOf(rows.at(0).compare(rows.at(1)) < 0 ? -1 : (rows.at(0) == rows.at(1) ? 0 : 1));
    });
    // The comparator makes a column sortable, and null leaves it unsortable. The last flag asks
    // for widget cells, which the guest fills through slots.
    const auto column = [&](const std::string& id, const jvm::Ref& comparator, bool cells) {
        return call("<init>", {text(id), text("Heading " + id), named, comparator, jvm::Boolean::of(cells)},
                    component + "TableColumnSpec")
            ->as<bridge::JarBindingResult::Reference>()
            .value();
    };
    // Kept to the end of the test: it is copied for the mixed list and used again to show that a
    // closed link refuses columns it accepted before.
    auto specs = std::make_shared<jvm::ArrayList>();
    specs->add(column("name", byName, false));
    specs->add(column("state", nullptr, true));
    (void)call("columns", {sorting, specs}, component + "TableSortLink");
    ASSERT_EQ(widget.getColumns().size(), 2U);
    EXPECT_EQ(widget.getColumns().items()[0]->text().toStdString(), "Heading name");
    // Follows from the comparator given to "name" and withheld from "state".
    EXPECT_TRUE(widget.getColumns().items()[0]->isSortable());
    EXPECT_FALSE(widget.getColumns().items()[1]->isSortable());

    auto rows = std::make_shared<jvm::ArrayList>();
    for (const char* name : {"relay", "agent", "gateway"}) {
        rows->add(text(name));
    }
    (void)call("rows", {table, rows}, component + "DisplayAdapter");
    // No sort is active yet, so the first row is the first element of the list.
    EXPECT_EQ(widget.model()->index(0, 0).data().toString().toStdString(), "host relay");

    // The guest's sort is applied, not reported; the user's header click is.
    const auto sorted = std::make_shared<GuestConsumer>();
    const auto descending =
        call("<init>", {text("name"), jvm::Boolean::of(true)}, component + "TableSortState")
            ->as<bridge::JarBindingResult::Reference>()
            .value();
    (void)call("update", {sorting, descending, sorted}, component + "TableSortLink");
    // Descending by name the order is relay, gateway, agent.
    EXPECT_EQ(jvm::textOf(widget.getItems().items().front().ref()), "relay");
    EXPECT_TRUE(sorted->seen.empty());
    window.show();
    // Lets the window lay itself out; before that, section and row positions are not dependable
    // for clicks.
    QCoreApplication::processEvents();
    // A click on the only sort column, descending, stops the sort; the next sorts ascending.
    QHeaderView& header = *widget.horizontalHeader();
    // Clicks 10 pixels into the first section at half the header's height. The position is asked
    // for on each click, in coordinates of the header's viewport.
    const auto clickName = [&header] {
        QTest::mouseClick(header.viewport(), Qt::LeftButton, Qt::NoModifier,
                          QPoint(header.sectionViewportPosition(0) + 10, header.height() / 2));
    };
    clickName();
    ASSERT_EQ(sorted->seen.size(), 1U);
    // "No sort" reaches the guest as null and not as a state with some default column.
    EXPECT_EQ(sorted->seen.back(), nullptr);
    clickName();
    ASSERT_EQ(sorted->seen.size(), 2U);
    // The third state of the cycle. The report is a new record whose text shows both fields.
    EXPECT_EQ(jvm::textOf(sorted->seen.back()), "TableSortState[columnId=name, descending=false]");
    // Ascending by name: agent, gateway, relay. The rows keep this order for the rest of the test.
    EXPECT_EQ(jvm::textOf(widget.getItems().items().front().ref()), "agent");
    // The column exists but has no comparator, so the message names its id and calls it not
    // sortable.
    EXPECT_EQ(failure("update", {sorting, call("<init>", {text("state"), jvm::Boolean::of(false)},
                                               component + "TableSortState")
                                             ->as<bridge::JarBindingResult::Reference>()
                                             .value(),
                                 sorted},
                      component + "TableSortLink"),
              "Column is not sortable: state");
    // A copy, so the text added here does not get into specs, which is used again below. The two
    // valid specs come first and the wrong element is found behind them.
    auto mixed = std::make_shared<jvm::ArrayList>(specs->elements());
    mixed->add(text("name"));
    EXPECT_EQ(failure("columns", {sorting, mixed}, component + "TableSortLink"),
              "java.lang.String cannot be cast to dev.vesklanguage.ui.component.TableColumnSpec");

    // The user's click on a row reaches the selection link's guest.
    const auto selection = call("tableSelected", {table}, component + "DisplayAdapter")
                               ->as<bridge::JarBindingResult::ResourceReference>()
                               .value();
    const auto picked = std::make_shared<GuestConsumer>();
    (void)call("update", {selection, text("relay"), picked}, component + "SelectionLink");
    // Row 1 in the current ascending order is "gateway", while the guest's selection "relay" is
    // row 2, so the click is a real change.
    const QRect second = widget.visualRect(widget.model()->index(1, 0));
    // The rectangle is given in coordinates of the viewport, so the click goes to the viewport and
    // not to the table itself.
    QTest::mouseClick(widget.viewport(), Qt::LeftButton, Qt::NoModifier, second.center());
    ASSERT_EQ(picked->seen.size(), 1U);
    EXPECT_EQ(jvm::textOf(picked->seen.back()), "gateway");

    // Shown widget cells are reported as slots; nodes answer them in order.
    const auto cells = std::make_shared<GuestConsumer>();
    (void)call("cellSlots", {table, cells}, component + "Table");
    // Gives queued layout and reporting work a few turns of the event loop before the slots are
    // read.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
    }
    ASSERT_FALSE(cells->seen.empty());
    // The last report counts: earlier ones may describe a state from before the layout had
    // settled.
    const auto reported = dynamic_cast<jvm::List&>(*cells->seen.back()).elements();
    // One slot for each of the three rows in "state", the one column with widget cells.
    ASSERT_EQ(reported.size(), 3U);
    const std::string slot = "dev.vesklanguage.ui.component.TableCellSlot";
    EXPECT_EQ(call("columnId", {reported[0]}, slot)->as<bridge::JarBindingResult::Scalar>().value()->toString(),
              "state");
    // Slots follow the shown order, so the first belongs to "agent", the first row of the
    // ascending sort, and not to "relay", the first of the list.
    EXPECT_EQ(call("row", {reported[0]}, slot)->as<bridge::JarBindingResult::Scalar>().value()->toString(), "agent");
    auto answer = std::make_shared<jvm::ArrayList>();
    std::vector<std::shared_ptr<HostNode>> tags;
    for (const jvm::Ref& cell : reported) {
        // The answer is matched to the slots by position, so what the slot holds is not needed,
        // only that there is one tag for it.
        static_cast<void>(cell);
        tags.push_back(nodeOf(call("<init>", {text("up")}, component + "Tag")));
        answer->add(tags.back());
    }
    (void)call("cellNodes", {table, answer}, component + "Table");
    for (const auto& tag : tags) {
        // The table has taken the tags in: their Qt parent is now the viewport, in which cells are
        // placed.
        EXPECT_EQ(tag->widget()->parentWidget(), widget.viewport());
    }
    // A fourth node for three slots. As nodes and slots are paired by position, unequal numbers
    // are refused.
    answer->add(tags.front());
    EXPECT_EQ(failure("cellNodes", {table, answer}, component + "Table"), "Cell nodes and slots differ");

    (void)call("close", {sorting}, component + "TableSortLink");
    // The same specs were accepted above, so the refusal can only come from the closed link.
    EXPECT_EQ(failure("columns", {sorting, specs}, component + "TableSortLink"), "Sort link is closed");
    // The selection link is closed before the table it watches.
    dynamic_cast<jvm::AutoCloseable&>(*selection).close();
    dynamic_cast<jvm::AutoCloseable&>(*table).close();
}

// The user's pick of an option reaches the select's value link.
TEST_F(UiEntries, AUsersPickOfAnOptionReachesTheGuest) {
    const std::string component = "dev.vesklanguage.ui.component.";
    auto names = std::make_shared<jvm::ArrayList>();
    for (const char* name : {"relay", "agent"}) {
        names->add(jvm::String::of(name));
    }
    const auto select = nodeOf(call("select", {names}, component + "InputAdapter"));
    auto& widget = select->as<ui::binding::HostSelect>();
    // The link is bound to "relay" below, the first option, so that one key press has a next
    // option to move to.
    const auto value = call("selectValue", {select}, component + "InputAdapter")
                           ->as<bridge::JarBindingResult::ResourceReference>()
                           .value();
    const auto chosen = std::make_shared<GuestConsumer>();
    (void)call("update", {value, jvm::String::of("relay"), chosen}, component + "ValueLink");
    static_cast<QWidget&>(widget).show();
    // A real key event goes through the widget's own handling, where other tests write the value
    // property directly. From index 0 it moves on to "agent".
    QTest::keyClick(&widget, Qt::Key_Down);
    // Exactly one: neither the guest's choice of "relay" nor showing the widget was reported.
    ASSERT_EQ(chosen->seen.size(), 1U);
    EXPECT_EQ(jvm::textOf(chosen->seen.back()), "agent");
    dynamic_cast<jvm::AutoCloseable&>(*value).close();
}

// A committed edit of a typography runs the guest's handler with an action event.
TEST_F(UiEntries, ATypographysEditCommitRunsTheGuestsHandler) {
    const std::string owner = "dev.vesklanguage.ui.component.Typography";
    const auto label = nodeOf(call("<init>", {jvm::String::of("Relay")}, owner));
    // The widget is edited directly below, in the order the user's edit takes: open the editor,
    // change its text, commit.
    auto& widget = label->as<ui::component::Typography>();
    (void)call("setEditable", {label, jvm::Boolean::of(true)}, owner);
    const auto committed = std::make_shared<GuestConsumer>();
    (void)call("setOnEditCommit", {label, committed}, owner);
    widget.beginEdit();
    widget.editor().setText("Gateway");
    widget.commitEdit();
    ASSERT_EQ(committed->seen.size(), 1U);
    // The handler gets an event object and not the new text; a guest that wants the text has to
    // ask the label.
    EXPECT_EQ(committed->seen.front()->hostClass().binaryName(), "javafx.event.ActionEvent");
    EXPECT_EQ(widget.text().toStdString(), "Gateway");
    (void)call("setOnEditCommit", {label, nullptr}, owner);
    // Commits once more after the handler was removed with null. The old consumer is still alive,
    // so a further call would show in its count.
    widget.beginEdit();
    widget.commitEdit();
    EXPECT_EQ(committed->seen.size(), 1U);
}

// The list is a live view of the pane: adding an element gives its widget a Qt parent, removing it
// takes the parent away, and elements come back as the very nodes that were put in.
TEST_F(UiEntries, APanesChildrenAreAHostListOfTheNodesVeskHolds) {
    const auto pane = newPane("FLEX");
    const auto made = call("getChildren", {pane}, "javafx.scene.layout.Pane");
    const auto children = made->as<bridge::JarBindingResult::Reference>().value();
    auto& list = dynamic_cast<jvm::List&>(*children);
    const auto button = nodeOf(call("<init>", {jvm::String::of("Save")}, "dev.vesklanguage.ui.component.Button"));
    const auto input = nodeOf(call("<init>", {}, "dev.vesklanguage.ui.component.Input"));
    // Added in reverse: the input goes in first, then the button is inserted in front of it. The
    // pane's order is button, input.
    list.add(input);
    list.add(0, button);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(button->widget()->parent(), pane->widget());
    // The elements are the nodes Vesk holds, in the pane's order.
    EXPECT_EQ(list.get(0), button);
    // Compares node references, so a new wrapper around the same widget would not pass.
    EXPECT_EQ(list.get(1), input);
    EXPECT_EQ(failure("getChildren", {nullptr}, "javafx.scene.layout.Pane"), "");
    // Called on the list itself and not through an entry, so the failure arrives unwrapped.
    EXPECT_THROW(list.add(jvm::String::of("text")), base::Failure);

    // A child let go of ends with its last holder.
    QPointer<QWidget> removed = input->widget();
    // Index 1 is the input. The caller gets back the same node it had added.
    EXPECT_EQ(list.removeAt(1), input);
    // The widget can still be read although no parent owns it, because the test holds its node.
    EXPECT_EQ(removed->parent(), nullptr);
    EXPECT_EQ(list.size(), 1);
}

// The call is made on a second thread while the test's own thread, the UI thread, keeps handling
// events. The widget must end up belonging to the UI thread.
TEST_F(UiEntries, AMemberCalledFromAnotherThreadRunsOnTheUiThread) {
    // Written last by the caller thread, after the node is stored; the node itself is read after
    // join, so it needs no lock of its own.
    std::atomic<bool> done = false;
    std::shared_ptr<HostNode> made;
    std::thread caller([&] {
        made = newPane("GRID");
        done = true;
    });
    // The other thread's call needs the UI thread to do its work. Joining at once would leave each
    // thread waiting for the other.
    while (!done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    caller.join();
    ASSERT_NE(made, nullptr);
    // Qt ties an object to the thread that made it, so this tells where the constructor ran.
    EXPECT_EQ(made->widget()->thread(), QCoreApplication::instance()->thread());
}

// Ends with the dot, so a class name is simply appended; nested classes follow with a dollar sign.
const std::string kit = "dev.vesklanguage.ui.component.";

// A guest consumer that keeps the text of each value it is given.
struct Reports {
    // Declared before the consumer that fills it, one entry per call.
    std::vector<std::string> texts;
    // Captures this object's address, so a Reports must stay where it is and outlive each link its
    // consumer is bound to. A call with null is kept as the text "Null".
    jvm::Ref consumer =
        guestFunction([this](const std::vector<std::string>& arguments) { texts.push_back(arguments.at(0)); });
};

// Takes a provider through content, configuration, theme and stylesheet, and ends with its close.
// The default configuration read at the start serves as the yardstick for the later reset.
TEST_F(UiEntries, AConfigProviderScopesItsConfigurationAndTheme) {
    const std::string owner = kit + "ConfigProvider";
    const auto provider = nodeOf(call("<init>", {setting(uiClasses().contentOwnership, "OWNED")}, owner));
    ASSERT_EQ(provider->hostClass().binaryName(), owner);
    auto& widget = provider->as<ui::component::ConfigProvider>();
    const auto pane = newPane("BOX");
    (void)call("setContent", {provider, pane}, owner);
    EXPECT_EQ(widget.getContent(), pane->widget());

    // The effective configuration is a record whose locale makes another one.
    const auto defaults = referenceOf(call("getEffectiveConfig", {provider}, owner));
    // Borrows a valid host locale from the defaults, to fill the last argument of the
    // configurations made below.
    const auto locale = referenceOf(call("locale", {defaults}, kit + "ComponentConfig"));
    // Varies the arguments that the refusals below are about and fixes the other two, so each
    // refusal has one cause.
    const auto made = [&](const char* family, double size, const jvm::Ref& density, const jvm::Ref& language) {
        return call("<init>", {jvm::String::of(family), jvm::Double::of(size), density, jvm::Double::of(4.0),
                               jvm::Boolean::of(false), language},
                    kit + "ComponentConfig");
    };
    const auto compact = setting(uiClasses().density, "COMPACT");
    const auto config = referenceOf(made("Inter", 13.0, compact, locale));
    (void)call("setConfig", {provider, config}, owner);
    const auto effective = referenceOf(call("getEffectiveConfig", {provider}, owner));
    // Compares by fields: the effective configuration may be a different object from the one
    // handed in.
    EXPECT_TRUE(effective->equals(*config));
    EXPECT_EQ(dynamic_cast<const ui::binding::HostConfig&>(*effective).value().density(),
              ui::component::ComponentConfig::Density::COMPACT);
    (void)call("setConfig", {provider, nullptr}, owner);
    // A null configuration means "none of my own", and the effective one is again equal to the
    // defaults.
    EXPECT_TRUE(referenceOf(call("getEffectiveConfig", {provider}, owner))->equals(*defaults));

    // The configuration's own checks, and the binding's for what it cannot hold.
    EXPECT_EQ(entries::memberFailure([&] { return made("", 13.0, compact, locale); }),
              "Font family must be a nonempty CSS string");
    EXPECT_EQ(entries::memberFailure([&] { return made("Inter", 0.0, compact, locale); }),
              "Font size must be positive and finite");
    // An absent density is refused with a message, while an absent locale in the next line is a
    // plain null error without one.
    EXPECT_EQ(entries::memberFailure([&] { return made("Inter", 13.0, nullptr, locale); }), "The density is required");
    EXPECT_EQ(entries::memberFailure([&] { return made("Inter", 13.0, compact, nullptr); }), "");
    // A text in the locale's place is stopped by the runtime's check of the declared parameter
    // class, which is why this reads refusal() and not failure().
    EXPECT_EQ(refusal("<init>",
                      {jvm::String::of("Inter"), jvm::Double::of(13.0), compact, jvm::Double::of(4.0),
                       jvm::Boolean::of(false), jvm::String::of("en")},
                      kit + "ComponentConfig"),
              "Java argument expected java.util.Locale but received java.lang.String");

    (void)call("publishTheme", {provider, jvm::String::of("-vesk-accent: #1677ff;")}, owner);
    EXPECT_EQ(widget.getThemeCss(), "-vesk-accent: #1677ff;");
    (void)call("clearTheme", {provider}, owner);
    // Clearing leaves an empty text. Publishing null, as the next line shows, is not another way
    // to clear.
    EXPECT_EQ(widget.getThemeCss(), "");
    EXPECT_EQ(failure("publishTheme", {provider, nullptr}, owner), "");
    EXPECT_EQ(failure("setStylesheet", {provider, jvm::String::of("missing.css")}, owner),
              "Stylesheet resource not found: missing.css");
    // For the stylesheet null is allowed and means "none"; a name that cannot be found is an
    // error.
    EXPECT_EQ(failure("setStylesheet", {provider, nullptr}, owner), "no failure");

    // Closed, the scope refuses a new configuration.
    EXPECT_EQ(call("close", {provider}, owner)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
    // The same configuration was accepted earlier, so the closed scope is the reason.
    EXPECT_EQ(failure("setConfig", {provider, config}, owner), "Component scope is closed");
}

// An app is a provider to the host classes, so the provider's entries must accept it as a receiver
// and act on the app's own widget.
TEST_F(UiEntries, AProvidersMembersTakeTheWindowRoot) {
    // Null content is accepted here, while a null ownership is refused in another test.
    const auto app = nodeOf(call("<init>", {nullptr, setting(uiClasses().contentOwnership, "EXTERNAL")}, kit + "App"));
    EXPECT_TRUE(uiClasses().configProvider->isInstance(app.get()));
    EXPECT_EQ(failure("getEffectiveConfig", {app}, kit + "ConfigProvider"), "no failure");
    // The provider's close of a window root is the root's own.
    EXPECT_EQ(failure("close", {app}, kit + "ConfigProvider"), "no failure");
    // Asked of the app itself: closing it under the provider's name must have run the app's own
    // close.
    EXPECT_TRUE(app->as<ui::component::App>().isClosed());
}

// One round for each kind of record: set by the guest, changed as by the user, reported as the
// record's text, and a box of another class refused.
TEST_F(UiEntries, DateTimeAndColourLinksCarryTheirRecords) {
    // The factories are spread over two adapters, so the owner is a parameter.
    const auto linkOf = [&](const std::string& owner, const std::string& factory,
                            const std::shared_ptr<HostNode>& control) {
        return resourceOf(call(factory, {control}, kit + owner));
    };
    // Used three times: as the date picker's value, as a wrong box for the time link, and as the
    // calendar's value.
    const jvm::Ref day = ui::binding::hostDate(QDate(2026, 1, 5));

    Reports dates;
    const auto picker = nodeOf(call("<init>", {}, kit + "DatePicker"));
    const auto date = linkOf("InputAdapter", "dateValue", picker);
    (void)call("update", {date, day, dates.consumer}, kit + "ValueLink");
    auto& datePicker = picker->as<ui::component::DatePicker>();
    EXPECT_EQ(datePicker.getValue(), QDate(2026, 1, 5));
    datePicker.setValue(QDate(2026, 2, 1));  // the user's pick
    // Clearing the picker is a report of its own and reaches the guest as null.
    datePicker.setValue(std::nullopt);
    // The guest's first update is not in the list; the two later changes are, in their order.
    EXPECT_EQ(dates.texts, (std::vector<std::string>{"2026-02-01", "Null"}));
    // The text looks like a date, but it is not parsed: the link takes the record class alone.
    EXPECT_EQ(failure("update", {date, jvm::String::of("2026-01-05"), dates.consumer}, kit + "ValueLink"),
              "java.lang.String cannot be cast to java.time.LocalDate");

    Reports times;
    const auto clock = nodeOf(call("<init>", {jvm::integerOf(15)}, kit + "TimePicker"));
    const auto time = linkOf("InputAdapter", "timeValue", clock);
    (void)call("update", {time, ui::binding::hostTime(QTime(9, 30)), times.consumer}, kit + "ValueLink");
    auto& timePicker = clock->as<ui::component::TimePicker>();
    EXPECT_EQ(timePicker.getValue(), QTime(9, 30));
    timePicker.setValue(QTime(17, 45));
    // The text of a full minute leaves the seconds out.
    EXPECT_EQ(times.texts, std::vector<std::string>{"17:45"});
    EXPECT_EQ(failure("update", {time, day, times.consumer}, kit + "ValueLink"),
              "java.time.LocalDate cannot be cast to java.time.LocalTime");

    Reports colours;
    const auto swatch = nodeOf(call("<init>", {}, kit + "ColorPicker"));
    const auto colour = linkOf("InputAdapter", "colorHexValue", swatch);
    (void)call("update", {colour, jvm::String::of("#FF000080"), colours.consumer}, kit + "SelectionLink");
    auto& colorPicker = swatch->as<ui::component::ColorPicker>();
    // The eight digits are red, green, blue and alpha; the alpha of 0x80 survives the trip through
    // the widget.
    EXPECT_EQ(ui::component::colorHex(colorPicker), "#FF000080");
    colorPicker.setValue(QColor(0, 0, 255));
    // The colour was made without an alpha, which means opaque, so the report ends in FF.
    EXPECT_EQ(colours.texts, std::vector<std::string>{"#0000FFFF"});
    EXPECT_EQ(failure("update", {colour, jvm::String::of("teal-ish"), colours.consumer}, kit + "SelectionLink"),
              "Invalid color specification: teal-ish");

    Reports months;
    // The calendar has two links at once, one for the chosen day and one for the month on display.
    const auto calendar = nodeOf(call("<init>", {}, kit + "Calendar"));
    const auto value = linkOf("DisplayAdapter", "calendarValue", calendar);
    const auto month = linkOf("DisplayAdapter", "calendarMonth", calendar);
    (void)call("update", {month, ui::binding::hostYearMonth({2026, 3}), months.consumer}, kit + "ValueLink");
    (void)call("update", {value, day, dates.consumer}, kit + "ValueLink");
    auto& widget = calendar->as<ui::component::Calendar>();
    EXPECT_EQ(widget.getValue(), QDate(2026, 1, 5));
    widget.setDisplayedMonth({2026, 4});  // the user's page turn
    // Looks at the last report, since choosing a day in January while March was shown may have
    // turned the page and been reported too.
    EXPECT_EQ(months.texts.back(), "2026-04");
    // A calendar has to show some month, so null is an error here, unlike for the date picker's
    // value.
    EXPECT_EQ(failure("update", {month, nullptr, months.consumer}, kit + "ValueLink"), "");

    // Closes the links before the calendar, so they detach from a widget that is still open.
    for (const auto& link : {date, time, colour, value, month}) {
        dynamic_cast<jvm::AutoCloseable&>(*link).close();
    }
    dynamic_cast<jvm::AutoCloseable&>(*calendar).close();
}

// Either end of a range may be open, but the range itself may not be null, and two set ends must
// be in order.
TEST_F(UiEntries, ADateRangeIsARecordOfTwoOpenEnds) {
    const std::string owner = kit + "DatePicker$DateRange";
    const jvm::Ref first = ui::binding::hostDate(QDate(2026, 1, 5));
    const jvm::Ref last = ui::binding::hostDate(QDate(2026, 1, 9));
    const auto range = referenceOf(call("<init>", {first, last}, owner));
    EXPECT_EQ(range->toString(), "DateRange[start=2026-01-05, end=2026-01-09]");
    EXPECT_TRUE(referenceOf(call("start", {range}, owner))->equals(*first));
    // An open end comes back as a result of the null kind and not as a reference to null, so the
    // kind is what has to be checked.
    EXPECT_EQ(call("end", {referenceOf(call("<init>", {first, nullptr}, owner))}, owner)->kind(),
              bridge::JarBindingResult::Kind::NULL_);
    EXPECT_TRUE(range->equals(*referenceOf(call("<init>", {first, last}, owner))));
    // The same two days the other way round: January 9 to January 5.
    EXPECT_EQ(failure("<init>", {last, first}, owner), "Start is after end");

    Reports ranges;
    const auto picker = nodeOf(call("<init>", {}, kit + "DatePicker$Range"));
    const auto link = resourceOf(call("dateRangeValue", {picker}, kit + "InputAdapter"));
    (void)call("update", {link, range, ranges.consumer}, kit + "ValueLink");
    auto& widget = picker->as<ui::component::DatePicker::Range>();
    EXPECT_EQ(widget.getValue().end(), QDate(2026, 1, 9));
    // An open end is a proper value: the picker accepts it and the guest's record shows it as
    // null.
    widget.setValue(ui::component::DatePicker::DateRange(QDate(2026, 1, 5), std::nullopt));
    EXPECT_EQ(ranges.texts, std::vector<std::string>{"DateRange[start=2026-01-05, end=null]"});
    EXPECT_EQ(failure("update", {link, nullptr, ranges.consumer}, kit + "ValueLink"), "Range cannot be null");
    dynamic_cast<jvm::AutoCloseable&>(*link).close();
}

// A shown window root over a pane, as a program makes one: what the tests add
// to `children` stands in the window.
class UiWindow : public UiEntries {
protected:
    // The members below are already set up when this body runs. The window is shown and laid out
    // here, so that what a test adds lands in a visible window.
    UiWindow() {
        root.resize(600, 400);
        root.show();
        QCoreApplication::processEvents();
    }
    // Closing the app also deals with the pane, which it owns. It runs before the members are
    // destroyed, so the node is still there.
    ~UiWindow() override { dynamic_cast<jvm::AutoCloseable&>(*app).close(); }

    // Goes through the pane's host list, as a program does, and then lets the event loop react to
    // the new parent before the test goes on.
    void add(const std::shared_ptr<HostNode>& node) const {
        dynamic_cast<jvm::List&>(*referenceOf(call("getChildren", {pane}, "javafx.scene.layout.Pane"))).add(node);
        QCoreApplication::processEvents();
    }
    // Hides the inherited call in this class and asks for the owner each time. Being const, it can
    // be used by add(); the base class's version, which is not, has to be named in full.
    bridge::ResultPtr call(const std::string& member, const std::vector<jvm::Ref>& arguments,
                           const std::string& owner) const {
        return entries::callEntry(*runtime, owner, member, arguments);
    }

    // The order of these three matters: the app is made around the pane, and root refers to the
    // widget inside the app.
    std::shared_ptr<HostNode> pane = newPane("BOX");
    std::shared_ptr<HostNode> app =
        nodeOf(UiEntries::call("<init>", {pane, setting(uiClasses().contentOwnership, "OWNED")}, kit + "App"));
    // Valid for as long as the app node above holds its widget.
    ui::component::App& root = app->as<ui::component::App>();
};

// The guest opens the overlay, the user hides it, and the guest is told once. After that come the
// refusals and the close.
TEST_F(UiWindow, AnOverlayFollowsTheKitsWishAndReportsTheUsersHide) {
    const std::string owner = kit + "OverlayAdapter";
    const auto modal = nodeOf(call("modal", {jvm::String::of("Delete tunnel?")}, owner));
    ASSERT_TRUE(uiClasses().stackPane->isInstance(modal.get()));
    // Placed in the window before it is opened, since it shows itself over the window it stands
    // in.
    add(modal);
    const auto anchor = nodeOf(call("<init>", {jvm::String::of("Delete")}, kit + "Button"));
    const auto body = nodeOf(call("<init>", {jvm::String::of("It stops at once.")}, kit + "Empty"));
    (void)call("setContent", {modal, anchor, body}, owner);
    int hides = 0;
    const auto onClosed = guestFunction([&](const std::vector<std::string>&) { ++hides; });
    (void)call("setOpen", {modal, jvm::Boolean::of(true), onClosed}, owner);
    auto& widget = modal->as<ui::component::OverlayAdapter>();
    EXPECT_EQ(widget.kind(), ui::component::OverlayAdapter::Kind::MODAL);
    EXPECT_TRUE(widget.isShowing());
    EXPECT_EQ(widget.contentNode(), body->widget());
    widget.dismiss();  // as the user's Escape
    // Opening was the guest's own wish and is not reported, so the user's hide makes 1.
    EXPECT_EQ(hides, 1);
    EXPECT_FALSE(widget.isOpen());
    (void)call("setText", {modal, jvm::String::of("Delete both tunnels?")}, owner);
    (void)call("unbindOpen", {modal}, owner);

    // The callback is not optional: null is a null error even when the overlay is merely to be
    // opened.
    EXPECT_EQ(failure("setOpen", {modal, jvm::Boolean::of(true), nullptr}, owner), "");
    // Three empty lists would agree in size, so it is the overlay's kind that is refused.
    EXPECT_EQ(failure("setTourSteps", {modal, hostList({}), hostList({}), hostList({})}, owner), "Not a tour");
    EXPECT_EQ(call("close", {modal}, owner)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
    // The same arguments worked before the close, so the closed state is what is refused.
    EXPECT_EQ(failure("setOpen", {modal, jvm::Boolean::of(true), onClosed}, owner), "Overlay is closed");
}

// What the UI thread does after a call: the parent checks it queued, then the deletions.
void settle() {
    QCoreApplication::processEvents();
    // Deletions come second, because the checks run by the line above may themselves queue a
    // deletion; in the other order it would still be waiting.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// An overlay holds a content whose node the program has dropped. The test follows one content
// through a move out of the window and back, through its replacement, and then a second content
// through the overlay's close.
TEST_F(UiWindow, AnOverlaysContentEndsWhenHandedBackWithNoHolderLeft) {
    const std::string owner = kit + "OverlayAdapter";
    const auto modal = nodeOf(call("modal", {jvm::String::of("Stop sharing?")}, owner));
    add(modal);
    const auto anchor = nodeOf(call("<init>", {jvm::String::of("Stop")}, kit + "Button"));
    QPointer<QWidget> first;
    {
        // Held in this scope alone, so once it ends the overlay is what keeps the content.
        const auto body = nodeOf(call("<init>", {jvm::String::of("It stops at once.")}, kit + "Empty"));
        first = body->widget();
        (void)call("setContent", {modal, anchor, body}, owner);
    }
    settle();
    ASSERT_FALSE(first.isNull()) << "the overlay holds it";

    // Out of every window and back: the overlay keeps its content meanwhile.
    const jvm::Ref list = referenceOf(call("getChildren", {pane}, "javafx.scene.layout.Pane"));
    auto& children = dynamic_cast<jvm::List&>(*list);
    // The modal is the last node added to the pane, so the last index is the one to remove. The
    // test still holds its node, so the overlay lives on.
    const jvm::Ref removed = children.removeAt(children.size() - 1);
    settle();
    ASSERT_FALSE(first.isNull());
    // Without a window the content has no Qt parent either, so nothing in the widget tree would
    // own it: the overlay's hold is what keeps it.
    EXPECT_EQ(first->parent(), nullptr);
    add(modal);
    // Back in the window, the overlay uses the same widget again and not a copy.
    EXPECT_EQ(modal->as<ui::component::OverlayAdapter>().contentNode(), first.data());

    // Handed back, by a replacement or the overlay's close, a content nobody holds ends.
    QPointer<QWidget> second;
    {
        const auto body = nodeOf(call("<init>", {jvm::String::of("The tunnel closes.")}, kit + "Empty"));
        second = body->widget();
        (void)call("setContent", {modal, anchor, body}, owner);
    }
    settle();
    // The replacement handed the first content back, and as nobody else held it, it was deleted.
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    (void)call("close", {modal}, owner);
    settle();
    // A close hands the content back just as a replacement does.
    EXPECT_TRUE(second.isNull());
    EXPECT_NE(anchor->widget(), nullptr) << "Vesk holds the anchor";
}

TEST_F(UiWindow, EachOverlayFactoryMakesAResourceOfItsKind) {
    using Kind = ui::component::OverlayAdapter::Kind;
    const std::string owner = kit + "OverlayAdapter";
    // Ties a factory and its arguments to the kind of overlay the C++ widget must report.
    struct Case {
        std::string factory;
        std::vector<jvm::Ref> arguments;
        Kind kind;
    };
    const std::vector<Case> cases = {
        {"modal", {jvm::String::of("Title")}, Kind::MODAL},
        {"drawer", {jvm::String::of("left")}, Kind::DRAWER},
        {"popover", {}, Kind::POPOVER},
        {"tooltip", {jvm::String::of("Copies the address")}, Kind::TOOLTIP},
        {"popconfirm", {jvm::String::of("Stop sharing?")}, Kind::POPCONFIRM},
        {"tour", {}, Kind::TOUR},
    };
    for (const auto& [factory, arguments, kind] : cases) {
        SCOPED_TRACE(factory);
        const auto overlay = std::dynamic_pointer_cast<HostNode>(resourceOf(call(factory, arguments, owner)));
        ASSERT_NE(overlay, nullptr);
        EXPECT_EQ(overlay->as<ui::component::OverlayAdapter>().kind(), kind);
        // Closed within its round, so the next case starts with no overlay of the earlier one
        // open.
        dynamic_cast<jvm::AutoCloseable&>(*overlay).close();
    }
    // Asks for a failure of whatever message, since the text is not part of what is fixed here.
    EXPECT_NE(failure("drawer", {jvm::String::of("nowhere")}, owner), "no failure");
    EXPECT_EQ(failure("drawer", {nullptr}, owner), "");
}

TEST_F(UiWindow, ATourTakesItsStepsFromHostLists) {
    const std::string owner = kit + "OverlayAdapter";
    const auto tour = nodeOf(call("tour", {}, owner));
    add(tour);
    // A short name for building the parallel lists that a tour takes.
    const auto list = [&](const std::vector<jvm::Ref>& elements) { return hostList(elements); };
    const auto target = nodeOf(call("<init>", {jvm::String::of("Share")}, kit + "Button"));
    // Titles, texts and targets are matched by position, so each of the three lists has one
    // element for the single step.
    const auto titles = list({jvm::String::of("Share a service")});
    const auto texts = list({jvm::String::of("Pick a local port.")});
    (void)call("setTourSteps", {tour, titles, texts, list({target})}, owner);
    // The tour has taken the target into its own widget tree.
    EXPECT_TRUE(tour->widget()->isAncestorOf(target->widget()));
    // The sizes are 1, 0 and 1: one short list is enough for a refusal.
    EXPECT_EQ(failure("setTourSteps", {tour, titles, list({}), list({target})}, owner), "Tour steps differ");
    // The list as such has the right class and size, so this refusal is about the element inside
    // it.
    EXPECT_EQ(failure("setTourSteps", {tour, titles, texts, list({jvm::String::of("Share")})}, owner),
              "java.lang.String cannot be cast to javafx.scene.Node");
    EXPECT_EQ(failure("setTourSteps", {tour, titles, texts, nullptr}, owner), "");
    dynamic_cast<jvm::AutoCloseable&>(*tour).close();
}

// A toast and a card are placed in the window like ordinary nodes but show their notice through
// the window root. The refusals and the close of the toast follow.
TEST_F(UiWindow, NoticeHostsShowToastsAndCardsThroughTheWindowRoot) {
    const std::string owner = kit + "NoticeHost";
    const auto toast = nodeOf(call("message", {}, owner));
    // Each call makes a host of its own, so two toasts do not share a text or a callback.
    EXPECT_NE(toast, nodeOf(call("message", {}, owner)));
    // The host has to be in the window before update, as it finds the root through the place it
    // stands in.
    add(toast);
    int closes = 0;
    const auto onClosed = guestFunction([&](const std::vector<std::string>&) { ++closes; });
    (void)call("update", {toast, jvm::String::of("Saved"), jvm::Double::of(60'000.0), jvm::Boolean::of(true), onClosed},
               owner);
    EXPECT_TRUE(toast->as<ui::component::NoticeHost>().isNoticeShown());
    // Counted at the root, which shows that the toast went there and exactly once, although
    // nothing but the host was called.
    EXPECT_EQ(root.getMessages().getVisibleCount(), 1);
    // Zero is the boundary: a duration has to be greater than it.
    EXPECT_EQ(failure("update",
                      {toast, jvm::String::of("Saved"), jvm::Double::of(0.0), jvm::Boolean::of(true), onClosed}, owner),
              "Duration must be positive");
    EXPECT_EQ(failure("update", {toast, nullptr, jvm::Double::of(10.0), jvm::Boolean::of(true), onClosed}, owner), "");

    const auto card = nodeOf(call("notification", {}, owner));
    add(card);
    const auto body = nodeOf(call("<init>", {jvm::String::of("Relay connected")}, kit + "Empty"));
    (void)call("content", {card, body}, owner);
    (void)call("update", {card, jvm::String::of("Relay"), jvm::Double::of(60'000.0), jvm::Boolean::of(true), onClosed},
               owner);
    EXPECT_TRUE(card->as<ui::component::NoticeHost>().isNoticeShown());

    EXPECT_EQ(call("close", {toast}, owner)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
    // Closing the host takes its notice off the screen at once.
    EXPECT_FALSE(toast->as<ui::component::NoticeHost>().isNoticeShown());
    EXPECT_EQ(failure("update",
                      {toast, jvm::String::of("Saved"), jvm::Double::of(10.0), jvm::Boolean::of(true), onClosed}, owner),
              "Notice is closed");
    // Nobody dismissed a notice and neither ran out, so the callback stayed quiet: the program's
    // own close is not reported to it.
    EXPECT_EQ(closes, 0);
    dynamic_cast<jvm::AutoCloseable&>(*card).close();
}

// The tree asks the guest for the children of each value and grows down from its root. The
// selection and check links then work on the values and not on positions.
TEST_F(UiEntries, ATreeGrowsFromTheGuestsChildrenAndLinksItsSelectionAndChecks) {
    using Row = ui::binding::HostValue;
    const auto tree = nodeOf(call("<init>", {jvm::String::of("relay")}, kit + "Tree"));
    auto& widget = tree->as<ui::binding::HostTree>();
    // Turns a map from parent to children into the function the tree calls.
    const auto childrenOf = [](std::map<std::string, std::vector<std::string>> children) {
        return guestValueFunction([children = std::move(children)](std::vector<std::string> arguments) -> jvm::Ref {
            const std::string& value = arguments.at(0);
            const auto found = children.find(value);
            if (found == children.end()) {
                // A value that is not in the map is a leaf, and the answer null says so; an empty
                // list is not needed.
                return nullptr;
            }
            std::vector<jvm::Ref> names;
            for (const std::string& name : found->second) {
                names.push_back(jvm::String::of(name));
            }
            return std::make_shared<jvm::ArrayList>(std::move(names));
        });
    };
    const std::string adapter = kit + "DisplayAdapter";
    (void)call("treeChildren", {tree, childrenOf({{"relay", {"agent", "web"}}, {"agent", {"port"}}})}, adapter);
    ASSERT_EQ(widget.getRoot().children().size(), 2U);
    // "port" is the child of "agent", so the function was asked again for the values it had itself
    // returned.
    EXPECT_EQ(widget.getRoot().children()[0]->children()[0]->value(), Row(jvm::String::of("port")));
    // relay leads to agent and agent back to relay. Without the check the tree would grow without
    // end.
    EXPECT_EQ(failure("treeChildren", {tree, childrenOf({{"relay", {"agent"}}, {"agent", {"relay"}}})}, adapter),
              "tree contains a cycle");
    // The refused function left the earlier tree in place, with its two children of the root.
    EXPECT_EQ(widget.getRoot().children().size(), 2U);
    EXPECT_EQ(failure("treeChildren", {tree, nullptr}, adapter), "");

    Reports selections;
    const auto selected = resourceOf(call("treeSelected", {tree}, adapter));
    const std::string selection = kit + "TreeSelectionLink";
    (void)call("update", {selected, jvm::String::of("agent"), selections.consumer}, selection);
    // Checked with an ASSERT, because the next line reads through the pointer.
    ASSERT_NE(widget.selectedItemProperty().get(), nullptr);
    EXPECT_EQ(widget.selectedItemProperty().get()->value(), Row(jvm::String::of("agent")));
    // Child 1 of the root is "web". The property takes the item itself, which the tree owns.
    widget.selectedItemProperty().set(widget.getRoot().children()[1].get());  // the user's click
    // A value the tree does not hold clears the selection, which is reported.
    (void)call("update", {selected, jvm::String::of("mail"), selections.consumer}, selection);
    // An update is normally silent, but here its result is not what the guest asked for: "mail" is
    // unknown, the selection became empty, and the guest is told with "Null".
    EXPECT_EQ(selections.texts, (std::vector<std::string>{"web", "Null"}));
    EXPECT_EQ(widget.selectedItemProperty().get(), nullptr);

    (void)call("setCheckable", {tree, jvm::Boolean::of(true)}, kit + "Tree");
    Reports checks;
    const std::string checking = kit + "TreeCheckLink";
    const auto checked = resourceOf(call("<init>", {tree}, checking));
    const auto port = referenceOf(call("emptyItems", {}, kit + "Util"));
    dynamic_cast<jvm::List&>(*port).add(jvm::String::of("port"));
    (void)call("update", {checked, port, checks.consumer}, checking);
    // A parent whose children are all checked is checked: the final list is reported.
    EXPECT_EQ(widget.getCheckedValues(),
              (std::vector<Row>{Row(jvm::String::of("agent")), Row(jvm::String::of("port"))}));
    // The guest asked for "port" alone and got "agent" with it, so the corrected list is reported,
    // in one call.
    ASSERT_EQ(checks.texts.size(), 1U);
    // The check link declares a list as its parameter, so the runtime refuses the text before the
    // link sees it.
    EXPECT_EQ(refusal("update", {checked, jvm::String::of("port"), checks.consumer}, checking),
              "Java argument expected java.util.List but received java.lang.String");
    EXPECT_EQ(call("close", {checked}, checking)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
    EXPECT_EQ(failure("update", {checked, port, checks.consumer}, checking), "Check link is closed");
    dynamic_cast<jvm::AutoCloseable&>(*selected).close();
}

// Goes through the display widgets one by one: made by a factory, filled by a second call, and
// read on the C++ side. Members taking two lists are also tried with unequal ones.
TEST_F(UiEntries, DisplayFactoriesMakeAndFillTheirWidgets) {
    const std::string adapter = kit + "DisplayAdapter";
    const auto text = [](const char* value) -> jvm::Ref { return jvm::String::of(value); };
    // A small widget of known text that serves as content wherever a node is needed.
    const auto empty = [&](const char* description) {
        return nodeOf(call("<init>", {text(description)}, kit + "Empty"));
    };

    const auto card = nodeOf(call("card", {text("Relay")}, adapter));
    (void)call("setTitle", {card, text("Relay status")}, kit + "Card");
    const auto body = empty("Connected");
    (void)call("cardSlots", {card, body, nullptr}, adapter);
    EXPECT_EQ(card->as<ui::component::Card>().titleLabel().text(), "Relay status");
    // Taking a slot's node means adopting its widget, so the card is now among its ancestors.
    EXPECT_TRUE(card->widget()->isAncestorOf(body->widget()));

    const auto collapse = nodeOf(call("collapse", {text("Advanced")}, adapter));
    EXPECT_TRUE(uiClasses().collapse->isInstance(collapse.get()));
    (void)call("collapseContent", {collapse, empty("Proxy settings")}, adapter);
    Reports expanded;
    const auto link = resourceOf(call("collapseExpanded", {collapse}, adapter));
    (void)call("update", {link, jvm::Boolean::of(true), expanded.consumer}, kit + "ValueLink");
    EXPECT_TRUE(collapse->as<ui::component::Collapse>().isExpanded());
    collapse->as<ui::component::Collapse>().setExpanded(false);
    // The guest opened the section silently; closing it on the widget is the one report.
    EXPECT_EQ(expanded.texts, std::vector<std::string>{"false"});
    dynamic_cast<jvm::AutoCloseable&>(*link).close();
    EXPECT_EQ(call("close", {collapse}, kit + "Collapse")->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);

    const auto statistic = std::dynamic_pointer_cast<HostNode>(
        resourceOf(call("statistic", {text("Tunnels"), jvm::integerOf(3)}, adapter)));
    (void)call("statisticValue", {statistic, jvm::integerOf(5)}, adapter);
    // The value is a variant, and a 32-bit box from the guest has to arrive as its 64-bit integer
    // case; std::get throws for another case.
    EXPECT_EQ(std::get<std::int64_t>(statistic->as<ui::component::Statistic>().getValue()), 5);
    dynamic_cast<jvm::AutoCloseable&>(*statistic).close();

    const auto badge = nodeOf(call("badge", {}, adapter));
    (void)call("setCount", {badge, jvm::integerOf(4)}, kit + "Badge");
    (void)call("badgeContent", {badge, empty("Inbox")}, adapter);
    // The count was set before the content and must survive that change.
    EXPECT_EQ(badge->as<ui::component::Badge>().getCount(), 4);

    // Labels and their widgets come as two host lists of one size.
    const auto grid = nodeOf(call("<init>", {}, kit + "Descriptions"));
    (void)call("descriptions", {grid, hostList({text("Port")}), hostList({empty("8080")})}, adapter);
    // One label and no value: the lists are paired by position and must have the same size.
    EXPECT_EQ(failure("descriptions", {grid, hostList({text("Port")}), hostList({})}, adapter),
              "labels and values differ");
    // The sizes agree this time, so the element's class is what is refused.
    EXPECT_EQ(failure("descriptions", {grid, hostList({jvm::integerOf(1)}), hostList({empty("8080")})}, adapter),
              "java.lang.Integer cannot be cast to java.lang.String");
    const auto timeline = nodeOf(call("<init>", {}, kit + "Timeline"));
    // The opposite case to the one above: no time for one value.
    EXPECT_EQ(failure("timeline", {timeline, hostList({}), hostList({empty("Started")})}, adapter),
              "times and values differ");
    (void)call("timeline", {timeline, hostList({text("09:00")}), hostList({empty("Started")})}, adapter);

    const auto carousel = nodeOf(call("<init>", {}, kit + "Carousel"));
    (void)call("carouselSlides", {carousel, hostList({empty("One"), empty("Two")})}, adapter);
    EXPECT_EQ(carousel->as<ui::component::Carousel>().getSlides().size(), 2U);
    // The list has an element, but it is null, which is a null error like a null argument.
    EXPECT_EQ(failure("carouselSlides", {carousel, hostList({nullptr})}, adapter), "");
    dynamic_cast<jvm::AutoCloseable&>(*carousel).close();

    const auto mentions = nodeOf(call("<init>", {}, kit + "Mentions"));
    (void)call("setSuggestions", {mentions, hostList({text("ana"), text("bo")})}, kit + "Mentions");
    EXPECT_EQ(mentions->as<ui::component::Mentions>().getSuggestions().size(), 2U);

    int closes = 0;
    const auto tag = nodeOf(call("<init>", {text("beta")}, kit + "Tag"));
    (void)call("tagOnClose", {tag, guestFunction([&](const std::vector<std::string>&) { ++closes; })}, adapter);
    // Both arguments are null, so the tag is not there to take a handler; the failure has no
    // message.
    EXPECT_EQ(failure("tagOnClose", {nullptr, nullptr}, adapter), "");
}

// The same link class carries a position for tabs, steps, pages and anchors. The titles and nodes
// of these controls come as parallel host lists.
TEST_F(UiEntries, NavigationControlsFillFromHostListsAndLinkTheirPositions) {
    const std::string adapter = kit + "NavigationLayoutAdapter";
    const std::string position = kit + "NavigationLayoutAdapter$IndexLink";
    const auto text = [](const char* value) -> jvm::Ref { return jvm::String::of(value); };
    const auto empty = [&](const char* description) {
        return nodeOf(call("<init>", {text(description)}, kit + "Empty"));
    };
    // Shared by the links and the callbacks below, and declared before them so that it outlives
    // their use.
    Reports reports;

    const auto tabs = nodeOf(call("<init>", {}, kit + "Tabs"));
    (void)call("tabs", {tabs, hostList({text("Services"), text("Logs")}), hostList({empty("none"), empty("quiet")})},
               adapter);
    auto& tabWidget = tabs->as<ui::component::Tabs>();
    EXPECT_EQ(tabWidget.count(), 2);
    const auto tab = resourceOf(call("tabsSelection", {tabs}, adapter));
    (void)call("update", {tab, jvm::integerOf(1), reports.consumer}, position);
    EXPECT_EQ(tabWidget.currentIndex(), 1);
    // Back to the first tab, past the link, so it counts as the user's change and is reported as
    // "0".
    tabWidget.setCurrentIndex(0);  // the user's click
    EXPECT_EQ(reports.texts, std::vector<std::string>{"0"});
    // The message names Number and not Integer, so the position is read through the general number
    // class.
    EXPECT_EQ(failure("update", {tab, jvm::String::of("1"), reports.consumer}, position),
              "java.lang.String cannot be cast to java.lang.Number");
    EXPECT_EQ(call("close", {tab}, position)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);

    // A position the control cannot show is moved into its range and reported.
    const auto steps = nodeOf(call("createSteps", {}, adapter));
    (void)call("steps", {steps, hostList({text("Pick a port"), text("Share")})}, adapter);
    const auto step = resourceOf(call("stepsSelection", {steps}, adapter));
    (void)call("update", {step, jvm::integerOf(5), reports.consumer}, position);
    // There are two steps, with positions 0 and 1, so 5 becomes 1.
    EXPECT_EQ(steps->as<ui::component::Steps>().getCurrentStep(), 1);
    // The guest asked for 5 and has to learn what it got; without the report its own state would
    // stay at 5.
    EXPECT_EQ(reports.texts.back(), "1");
    dynamic_cast<jvm::AutoCloseable&>(*step).close();

    // 40 items at 10 a page make 4 pages, so page 3 below is in range and is taken as it is.
    const auto pages = nodeOf(call("<init>", {jvm::integerOf(40), jvm::integerOf(10)}, kit + "Pagination"));
    const auto page = resourceOf(call("paginationSelection", {pages}, adapter));
    (void)call("update", {page, jvm::integerOf(3), reports.consumer}, position);
    EXPECT_EQ(pages->as<ui::component::Pagination>().getCurrentPage(), 3);
    dynamic_cast<jvm::AutoCloseable&>(*page).close();

    const auto trail = nodeOf(call("<init>", {}, kit + "Breadcrumb"));
    (void)call("breadcrumb", {trail, hostList({text("Home"), text("Relay")}), reports.consumer}, adapter);
    // The callback is required, even though the list of titles is valid.
    EXPECT_EQ(failure("breadcrumb", {trail, hostList({text("Home")}), nullptr}, adapter), "");
    const auto menu = nodeOf(call("<init>", {}, kit + "Menu"));
    (void)call("menuGroup", {menu, text("File"), hostList({text("Open"), text("Quit")}), reports.consumer}, adapter);
    // The group is a single action of the menu, and its two items belong to that group.
    EXPECT_EQ(menu->as<ui::component::Menu>().actions().size(), 1);
    (void)call("clearMenu", {menu}, adapter);
    EXPECT_TRUE(menu->as<ui::component::Menu>().actions().isEmpty());

    // Two overloads share this name: without arguments it makes the splitter, with three it fills
    // one. The lookup tells them apart by the number of arguments.
    const auto split = nodeOf(call("splitter", {}, adapter));
    (void)call("splitter", {split, hostList({empty("left"), empty("right")}), jvm::Double::of(120.0)}, adapter);
    EXPECT_EQ(split->as<ui::component::Splitter>().count(), 2);

    const auto anchors = std::dynamic_pointer_cast<HostNode>(resourceOf(call("anchorHost", {}, adapter)));
    // One title and no section: as with the tabs, the two lists are paired by position.
    EXPECT_EQ(failure("anchor", {anchors, hostList({text("One")}), hostList({})}, adapter),
              "Anchor titles and sections must be paired");
    (void)call("anchor", {anchors, hostList({text("One"), text("Two")}), hostList({empty("1"), empty("2")})}, adapter);
    const auto section = resourceOf(call("anchorSelection", {anchors}, adapter));
    (void)call("update", {section, jvm::integerOf(1), reports.consumer}, position);
    EXPECT_EQ(anchors->as<ui::component::AnchorHost>().getActiveIndex(), 1);
    dynamic_cast<jvm::AutoCloseable&>(*section).close();
    // The host is closed under the name of its nested class, after the link that watches it.
    EXPECT_EQ(call("close", {anchors}, kit + "NavigationLayoutAdapter$AnchorHost")->kind(),
              bridge::JarBindingResult::Kind::RESOURCE_CLOSED);

    const std::string affixHost = kit + "FeedbackAdapter$AffixHost";
    const auto affix = std::dynamic_pointer_cast<HostNode>(resourceOf(call("affix", {}, kit + "FeedbackAdapter")));
    const auto pinned = empty("Relay online");
    (void)call("content", {affix, pinned, empty("Log")}, affixHost);
    EXPECT_TRUE(affix->widget()->isAncestorOf(pinned->widget()));
    // The first node is the pinned one and is required; null is a null error.
    EXPECT_EQ(failure("content", {affix, nullptr, empty("Log")}, affixHost), "");
    EXPECT_EQ(call("close", {affix}, affixHost)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
}

// Makes each feedback widget through the adapter and changes it through entries of its own class,
// so both must agree on the same node.
TEST_F(UiEntries, FeedbackFactoriesMakeTheirWidgetsAndTheSettersReachThem) {
    const std::string adapter = kit + "FeedbackAdapter";
    const auto text = [](const char* value) -> jvm::Ref { return jvm::String::of(value); };
    const auto empty = [&](const char* description) {
        return nodeOf(call("<init>", {text(description)}, kit + "Empty"));
    };

    const auto alert = nodeOf(call("alert", {text("Relay offline")}, adapter));
    (void)call("setTitle", {alert, text("Relay back")}, kit + "Alert");
    (void)call("setClosable", {alert, jvm::Boolean::of(true)}, kit + "Alert");
    const auto detail = empty("Reconnected after 3 s");
    (void)call("setContent", {alert, detail}, kit + "Alert");
    EXPECT_EQ(alert->as<ui::component::Alert>().titleLabel().text(), "Relay back");
    // The content is adopted by the alert and is part of its widget tree.
    EXPECT_TRUE(alert->widget()->isAncestorOf(detail->widget()));

    const auto result = nodeOf(call("result", {text("Shared"), text("The port is reachable.")}, adapter));
    (void)call("setDescription", {result, text("Port 8080 is reachable.")}, kit + "Result");
    (void)call("actions", {result, hostList({empty("Copy address")})}, adapter);
    EXPECT_EQ(result->as<ui::component::Result>().descriptionLabel().text(), "Port 8080 is reachable.");
    // A null inside the list is refused like a null argument, with no message.
    EXPECT_EQ(failure("actions", {result, hostList({nullptr})}, adapter), "");

    const auto spin = nodeOf(call("spin", {}, adapter));
    (void)call("setSpinning", {spin, jvm::Boolean::of(true)}, kit + "Spin");
    (void)call("setContent", {spin, empty("Loading")}, kit + "Spin");
    EXPECT_TRUE(spin->as<ui::component::Spin>().isSpinning());

    const auto mark = nodeOf(call("watermark", {text("draft")}, adapter));
    (void)call("watermarkText", {mark, text("internal")}, adapter);
    (void)call("setContent", {mark, empty("Report")}, kit + "Watermark");
    // The text given to the factory was "draft"; reading "internal" shows that the second call
    // reached the same property.
    EXPECT_EQ(mark->as<ui::component::Watermark>().textProperty().get(), "internal");

    // Of the widgets in this test, the beam is the one given as a resource, so it is closed at the
    // end.
    const auto beam = std::dynamic_pointer_cast<HostNode>(resourceOf(call("borderBeam", {}, adapter)));
    (void)call("setAnimated", {beam, jvm::Boolean::of(false)}, kit + "BorderBeam");
    (void)call("setContent", {beam, empty("Card")}, kit + "BorderBeam");
    EXPECT_EQ(call("close", {beam}, kit + "BorderBeam")->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
}

// A host is a resource that lends its widget to the program. Letting go of the lent node must not
// end the widget, wherever the node has been in between; the host decides that.
TEST_F(UiEntries, TheDropdownAndFloatButtonHostsLendTheirNodes) {
    const std::string adapter = kit + "NavigationLayoutAdapter";
    const std::string host = kit + "NavigationLayoutAdapter$DropdownHost";
    const auto dropdown = resourceOf(call("dropdown", {jvm::String::of("Tunnels")}, adapter));
    QPointer<QWidget> widget;
    {
        const auto lent = call("node", {dropdown}, host);
        // A borrowed reference tells the caller that it may use the node but does not own it.
        ASSERT_EQ(lent->kind(), bridge::JarBindingResult::Kind::BORROWED_REFERENCE);
        widget = nodeOf(lent)->widget();
        ASSERT_FALSE(widget.isNull());
        // Asked again, the host lends the same node and not a second wrapper around the widget.
        EXPECT_EQ(nodeOf(call("node", {dropdown}, host)), nodeOf(lent));
    }

    // Letting go of every node the host lent ends nothing: the host keeps it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(widget.isNull());
    const auto content = nodeOf(call("<init>", {jvm::String::of("No tunnels")}, kit + "Empty"));
    (void)call("dropdownContent", {dropdown, content}, adapter);
    (void)call("title", {dropdown, jvm::String::of("Tunnels (0)")}, host);
    // Read from the widget watched since the first loan, so the title went to the same one.
    EXPECT_EQ(dynamic_cast<ui::component::Dropdown&>(*widget).text(), "Tunnels (0)");
    EXPECT_EQ(failure("dropdownContent", {dropdown, nullptr}, adapter), "");

    // Placed in a pane and handed back after Vesk let go of it, it stays the host's.
    {
        const auto pane = newPane("FLEX");
        const auto children = call("getChildren", {pane}, "javafx.scene.layout.Pane")
                                  ->as<bridge::JarBindingResult::Reference>()
                                  .value();
        auto& list = dynamic_cast<jvm::List&>(*children);
        // The node is held by this call alone, so right after it the pane has the widget and the
        // program has no node for it.
        list.add(nodeOf(call("node", {dropdown}, host)));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The program gets a node again although it had kept none.
        EXPECT_NE(list.removeAt(0), nullptr);
        // Out of the pane the widget has no parent, the state in which an ordinary node would be
        // deleted with its last holder.
        EXPECT_EQ(widget->parent(), nullptr);
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An ASSERT, since the statements below use the widget.
    ASSERT_FALSE(widget.isNull());

    // The dropdown's own close runs for a button receiver: its pop-up is closed for good.
    const auto asButton = nodeOf(call("node", {dropdown}, host));
    // Called under the name of the button class, so the close must be found by the receiver's real
    // type and not by the owner's name.
    EXPECT_EQ(call("close", {asButton}, kit + "Button")->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
    QCoreApplication::sendPostedEvents();
    // A closed dropdown refuses to show itself, called here directly on the widget.
    EXPECT_THROW(dynamic_cast<ui::component::Dropdown&>(*widget).show(), base::StateError);

    // A host's close ends its motion but keeps its widgets; the host's end,
    // when Vesk lets go of it, ends the pane no parent adopted.
    const std::string floatHost = kit + "NavigationLayoutAdapter$FloatButtonHost";
    // Not const, because the test lets go of it by hand below.
    auto floating = resourceOf(call("floatButton", {jvm::String::of("+")}, adapter));
    QPointer<QWidget> root = nodeOf(call("node", {floating}, floatHost))->widget();
    (void)call("action", {floating, nullptr}, floatHost);
    EXPECT_EQ(call("close", {floating}, floatHost)->kind(), bridge::JarBindingResult::Kind::RESOURCE_CLOSED);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Closed is not ended: the pane stays while the host is still held.
    EXPECT_FALSE(root.isNull());
    floating.reset();
    // Dropping the host posts work instead of doing it at once, so the queue is emptied before the
    // check.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(root.isNull());
}

// A file must be named by the path it really has. Links to a folder or to a file are refused, both
// as plain paths and as a file address, and the avatar applies the same rule.
TEST_F(UiEntries, AnImageReadsOnlyWhatItsSourceNames) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "vesk-ui-image-source";
    // Clears what a run that ended early may have left, since creating a link that already exists
    // would fail.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "real");
    std::filesystem::create_directory_symlink(folder / "real", folder / "linked");
    // The name ends like a picture, yet it leads to another file, so the name alone must not
    // decide.
    std::filesystem::create_symlink("/etc/hostname", folder / "real" / "picture.png");
    const auto text = [](const std::string& value) -> jvm::Ref { return jvm::String::of(value); };
    // The three ways to reach a link: a folder that is one, a file that is one, and that file
    // written as an address.
    for (const std::string& source : {(folder / "linked").string(), (folder / "real" / "picture.png").string(),
                                      "file://" + (folder / "real" / "picture.png").string()}) {
        SCOPED_TRACE(source);
        EXPECT_EQ(failure("<init>", {text(source)}, kit + "Image"), "Image file must be named by its real path");
    }
    const auto avatar = nodeOf(call("<init>", {text("AB")}, kit + "Avatar"));
    // The avatar takes its source through another entry, which must not be a way around the check.
    EXPECT_EQ(failure("avatarSource", {avatar, text((folder / "real" / "picture.png").string())}, kit + "DisplayAdapter"),
              "Image file must be named by its real path");

    // Sources that name no file on this machine pass to the loader, which
    // fetches nothing: a web address fails its load like any unknown scheme.
    const auto image = nodeOf(call("<init>", {text("https://example.invalid/a.png")}, kit + "Image"));
    auto& widget = image->as<ui::component::Image>();
    // The source is kept as it was given, although the load cannot succeed: .invalid is reserved
    // and does not resolve.
    EXPECT_EQ(widget.getSource(), QString("https://example.invalid/a.png"));
    (void)call("setSource", {image, text((folder / "real").string())}, kit + "Image");
    (void)call("setPreviewable", {image, jvm::Boolean::of(true)}, kit + "Image");
    EXPECT_TRUE(widget.previewableProperty().get());
    (void)call("setSource", {image, nullptr}, kit + "Image");
    // Null takes the source away and leaves an empty optional, not an empty text.
    EXPECT_FALSE(widget.getSource().has_value());
    std::filesystem::remove_all(folder);
}

// Three controls whose value is a list: a transfer, a slider with two ends and a cascader. Each
// gets two links, one that writes and one that listens, because a link does not report its own
// update.
TEST_F(UiEntries, OptionLinksCarryTheirChoiceAsHostLists) {
    const std::string input = kit + "InputAdapter";
    const std::string selection = kit + "SelectionLink";
    const auto text = [](const char* value) -> jvm::Ref { return jvm::String::of(value); };
    const auto listText = [](const jvm::Ref& list) { return jvm::textOf(list); };
    // Keeps the host lists themselves, so their elements can be shown as the guest would see them.
    const auto reports = std::make_shared<GuestConsumer>();
    // An alias, so it also sees what the consumer adds later; clearing it clears the consumer's
    // record.
    std::vector<jvm::Ref>& seen = reports->seen;
    // The writing link needs some callback, but its reports are of no interest here.
    const auto quiet = guestFunction([](const std::vector<std::string>&) {});

    const auto transfer = nodeOf(call("<init>", {hostList({text("mail"), text("web"), text("ssh")})}, kit + "Transfer"));
    const auto chosen = resourceOf(call("transferValue", {transfer}, input));
    // The listening link, bound before the other one writes.
    const auto told = resourceOf(call("transferValue", {transfer}, input));
    (void)call("update", {told, hostList({}), reports}, selection);
    (void)call("update", {chosen, hostList({text("web"), text("mail")}), quiet}, selection);
    ASSERT_FALSE(seen.empty());
    // The guest's order is kept: the options were mail, web, ssh, and the choice is still web
    // before mail.
    EXPECT_EQ(listText(seen.back()), "[web, mail]");
    EXPECT_EQ(failure("update", {chosen, text("web"), quiet}, selection),
              "java.lang.String cannot be cast to java.util.List");

    // Each control starts with an empty record, so a report of the one before cannot satisfy its
    // check.
    seen.clear();
    const auto range = nodeOf(call("<init>", {jvm::Double::of(0.0), jvm::Double::of(100.0), jvm::Double::of(20.0),
                                              jvm::Double::of(80.0)},
                                   kit + "Slider$Range"));
    const auto ends = resourceOf(call("sliderRangeValue", {range}, input));
    const auto shown = resourceOf(call("sliderRangeValue", {range}, input));
    (void)call("update", {shown, hostList({jvm::Double::of(20.0), jvm::Double::of(80.0)}), reports}, selection);
    (void)call("update", {ends, hostList({jvm::Double::of(30.0), jvm::Double::of(60.0)}), quiet}, selection);
    ASSERT_FALSE(seen.empty());
    // The listener was bound at 20 and 80 and is told of both new ends in one list, lower end
    // first.
    EXPECT_EQ(listText(seen.back()), "[30.0, 60.0]");
    // Two whole numbers in a proper list: the boxes inside have to be Double, and 1 is not
    // converted to 1.0.
    EXPECT_EQ(failure("update", {ends, hostList({jvm::integerOf(1), jvm::integerOf(2)}), quiet}, selection),
              "java.lang.Integer cannot be cast to java.lang.Double");

    // A cascader's path is the host values of its options, root first.
    seen.clear();
    const std::string item = kit + "Cascader$Item";
    // An item takes its value, label, children and a flag. Children are host items too, so the
    // leaf has to be made before its parent.
    const auto leaf = referenceOf(call("<init>", {text("agent"), text("Agent"), hostList({}), jvm::Boolean::of(false)}, item));
    const auto root = referenceOf(call("<init>", {text("relay"), text("Relay"), hostList({leaf}), jvm::Boolean::of(false)}, item));
    // The children are checked when the item is made, not later when the cascader shows it.
    EXPECT_EQ(failure("<init>", {text("x"), text("X"), hostList({text("no item")}), jvm::Boolean::of(false)}, item),
              "java.lang.String cannot be cast to dev.vesklanguage.ui.component.Cascader$Item");
    const auto cascader = nodeOf(call("<init>", {hostList({root})}, kit + "Cascader"));
    const auto path = resourceOf(call("cascaderPath", {cascader}, input));
    const auto pathSeen = resourceOf(call("cascaderPath", {cascader}, input));
    (void)call("update", {pathSeen, hostList({}), reports}, selection);
    (void)call("update", {path, hostList({text("relay"), text("agent")}), quiet}, selection);
    ASSERT_FALSE(seen.empty());
    // The path holds the items' values and not their labels: "relay" and not "Relay".
    EXPECT_EQ(listText(seen.back()), "[relay, agent]");
    // No item at the root has this value, so the path fails at its first step and the message
    // names the value.
    EXPECT_EQ(failure("update", {path, hostList({text("mail")}), quiet}, selection), "Unknown path value: mail");
}

}  // namespace
}  // namespace vesk::generated::binding
