/*
 * Runs the generated entries of the layout pane against the real widget. The fixture finds an
 * entry in the linked table by its member name and invokes it through the binding runtime; the
 * tests then read the pane's layout engine directly to see what arrived. The last test checks
 * ownership: who holds the node or the widget decides when the pane is deleted.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QPushButton>

#include "base/failure.hpp"
#include "bindings/binding_linkage.hpp"
#include "bridge/binding_failures.hpp"
#include "bridge/generated_table.hpp"
#include "bridge/jar_binding_result.hpp"
#include "jvm/boxes.hpp"
#include "ui/binding/host_node.hpp"
#include "ui/binding/ui_classes.hpp"
#include "ui/desktop/layout_pane.hpp"

namespace vesk::generated::binding {
namespace {

using ui::binding::HostNode;
using ui::binding::uiClasses;
using ui::desktop::LayoutPane;

// The layout pane's entries as the binding runtime calls them, on the UI thread.
class LayoutPaneEntries : public testing::Test {
protected:
    // Takes the first entry of that name without looking at the number of arguments, so it suits
    // members without overloads.
    bridge::ResultPtr call(const std::string& member, const std::vector<jvm::Ref>& arguments) {
        for (const auto& [key, linked] : linkedCalls().calls) {
            if (linked->declaration()->owner() == "dev.vesklanguage.ui.desktop.LayoutPane" &&
                linked->declaration()->name() == member) {
                return runtime->invoke(key, arguments);
            }
        }
        throw base::StateError("no entry " + member);
    }
    static jvm::Ref setting(const std::shared_ptr<const jvm::Class>& type, std::string_view name) {
        return type->enumConstant(name);
    }
    std::shared_ptr<HostNode> newPane(std::string_view mode) {
        const auto made = call("<init>", {setting(uiClasses().layoutMode, mode)});
        return std::dynamic_pointer_cast<HostNode>(made->as<bridge::JarBindingResult::Reference>().value());
    }
    // The runtime wraps a member's failure and keeps the original as an exception pointer;
    // rethrowing it gives access to the message. A failure without a message gives an empty text,
    // while "no failure" means the call returned.
    std::string failure(const std::string& member, const std::vector<jvm::Ref>& arguments) {
        try {
            (void)call(member, arguments);
        } catch (const bridge::JarBindingInvocationException& error) {
            try {
                std::rethrow_exception(error.failure());
            } catch (const base::Failure& cause) {
                return cause.message().value_or("");
            }
        }
        return "no failure";
    }
    std::shared_ptr<bridge::JvmJarBindingRuntime> runtime =
        std::dynamic_pointer_cast<bridge::JvmJarBindingRuntime>(BindingLinkage().closedWorld());
};

TEST_F(LayoutPaneEntries, MakeAndConfigureThePane) {
    const auto pane = newPane("GRID");
    ASSERT_NE(pane, nullptr);
    const LayoutPane& widget = pane->as<LayoutPane>();
    EXPECT_EQ(widget.engine().mode(), ui::desktop::LayoutMode::GRID);
    (void)call("configureGrid", {pane, jvm::integerOf(3), jvm::Double::of(8.0)});
    (void)call("breakpoint", {pane, jvm::Double::of(600.0), jvm::integerOf(5)});
    // The breakpoint starts at 600: a width of 400 keeps the configured 3 columns, 800 takes 5.
    EXPECT_EQ(widget.engine().columnCount(400.0), 3);
    EXPECT_EQ(widget.engine().columnCount(800.0), 5);
    (void)call("clearBreakpoints", {pane});
    EXPECT_EQ(widget.engine().columnCount(800.0), 3);
    (void)call("configureWidth", {pane, setting(uiClasses().dimensionMode, "FIXED"), jvm::Double::of(320.0),
                                  jvm::Double::of(0.0), jvm::Double::of(1000.0)});
    EXPECT_EQ(widget.engine().widthMode(), ui::desktop::DimensionMode::FIXED);

    // The pane is the button's Qt parent and owns it; the node made next presents the button to
    // the entry.
    auto* button = new QPushButton("One", &pane->as<LayoutPane>());
    const auto child = std::make_shared<HostNode>(uiClasses().node, button);
    (void)call("gridItem", {pane, child, jvm::integerOf(2)});
    EXPECT_EQ(widget.engine().gridSpan(button), 2);
}

TEST_F(LayoutPaneEntries, RefuseAMissingSetting) {
    const auto pane = newPane("FLEX");
    EXPECT_EQ(failure("configureFlex", {pane, jvm::Boolean::of(true), jvm::Double::of(4.0), nullptr,
                                        setting(uiClasses().crossAlignment, "CENTER"), jvm::Boolean::of(false)}),
              "The main alignment is required");
    EXPECT_EQ(failure("<init>", {nullptr}), "The layout mode is required");
}

TEST_F(LayoutPaneEntries, APaneNoParentOwnsEndsWithItsLastHolder) {
    QPointer<LayoutPane> loose;
    QPointer<LayoutPane> owned;
    // Declared outside the inner scope, so it is still alive when both nodes let go and can keep
    // the pane it adopted.
    LayoutPane parent(ui::desktop::LayoutMode::BOX);
    {
        const auto first = newPane("STACK");
        const auto second = newPane("STACK");
        loose = &first->as<LayoutPane>();
        owned = &second->as<LayoutPane>();
        owned->setParent(&parent);
    }
    // No event loop runs here, so the test delivers the queued deletions itself before it looks at
    // the pointers.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(loose.isNull());
    EXPECT_FALSE(owned.isNull());
}

}  // namespace
}  // namespace vesk::generated::binding
