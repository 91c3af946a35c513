/*
 * Checks the functions that put plain widgets into an affix host, a result panel and a watermark,
 * mostly by looking at parents and layout positions. Nodes that are replaced must leave their host
 * without a parent, since the host would otherwise delete them as its children.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>

#include "base/failure.hpp"
#include "ui/component/feedback_adapter.hpp"

namespace vesk::ui::component {
namespace {

TEST(AffixHostTest, TheColumnHoldsTheAffixThenTheBodyAndReplacedNodesAreHandedBack) {
    AffixHost host;
    EXPECT_EQ(host.column().layout()->count(), 0);
    QLabel a;
    QLabel b;
    host.content(&a, &b);
    ASSERT_EQ(host.column().layout()->count(), 2);
    EXPECT_EQ(host.column().layout()->itemAt(0)->widget(), &host.affix());
    EXPECT_EQ(host.column().layout()->itemAt(1)->widget(), &b);
    EXPECT_TRUE(host.pinHost().isAncestorOf(&a));

    // The address is kept because new content must reuse the same Affix and only exchange the
    // nodes in it and below it.
    Affix* const affix = &host.affix();
    QLabel c;
    QLabel d;
    host.content(&c, &d);
    EXPECT_EQ(&host.affix(), affix);
    EXPECT_EQ(host.column().layout()->itemAt(1)->widget(), &d);
    EXPECT_EQ(host.column().layout()->count(), 2);
    EXPECT_TRUE(host.pinHost().isAncestorOf(&c));
    EXPECT_EQ(a.parentWidget(), nullptr);
    EXPECT_EQ(b.parentWidget(), nullptr);
    EXPECT_THROW(host.content(nullptr, &d), base::MissingValueError);
    host.close();
    // A second close must do no harm, and content can still be set afterwards.
    host.close();
    host.content(&a, &b);  // c and d must not end with the host either
    EXPECT_EQ(c.parentWidget(), nullptr);
}

TEST(AffixHostTest, ResultActionsAndWatermarkText) {
    const auto panel = result(QStringLiteral("Done"), QStringLiteral("All files uploaded"));
    QLabel action;
    actions(panel.get(), {&action});
    // An empty list takes the earlier action out of the panel.
    actions(panel.get(), {});
    EXPECT_NE(action.parentWidget(), panel.get());
    const auto mark = watermark(QStringLiteral("draft"));
    watermarkText(mark.get(), QStringLiteral("final"));
    EXPECT_EQ(mark->textProperty().get(), QStringLiteral("final"));
    EXPECT_THROW(watermarkText(nullptr, {}), base::MissingValueError);
}

}  // namespace
}  // namespace vesk::ui::component
