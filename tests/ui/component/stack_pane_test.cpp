/*
 * Checks a StackPane holding one child: padding and margin add to the pane's minimum size hint,
 * and together with the alignment they decide where the child lands once the pane is shown.
 */
#include <gtest/gtest.h>

#include <QtWidgets/QLayout>
#include <QtWidgets/QWidget>

#include "ui/component/insets.hpp"
#include "ui/component/node_extension.hpp"
#include "ui/component/stack_pane.hpp"

namespace vesk::ui::component {
namespace {

TEST(StackPane, KeepsItsPaddingAndEachChildsMargin) {
    struct Case {
        int padding;
        Insets margin;
        Qt::Alignment alignment;
        QRect placed;
    };
    // Insets go top, right, bottom, left: {1, 2, 3, 4} puts the child at x 4, y 1 and leaves it
    // 300 - 4 - 2 by 200 - 1 - 3. In the last row the child stays at its minimum of 50 by 40, its
    // right edge at 300 - 10 - 16 = 274 and its bottom edge at 200 - 10 - 16 = 174, hence 224,
    // 134.
    const Case cases[] = {
        {0, {}, {}, {0, 0, 300, 200}},
        {10, {}, {}, {10, 10, 280, 180}},
        {0, {1, 2, 3, 4}, {}, {4, 1, 294, 196}},
        {10, Insets::uniform(16), Qt::AlignBottom | Qt::AlignRight, {224, 134, 50, 40}},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.padding);
        StackPane pane;
        pane.layout()->setContentsMargins(testCase.padding, testCase.padding, testCase.padding, testCase.padding);
        auto* child = new QWidget;
        child->setMinimumSize(50, 40);
        NodeExtension::of(*child).margin().set(testCase.margin);
        StackPane::setAlignment(*child, testCase.alignment);
        pane.insertChild(*child);
        // The hints hold the child's minimum, its margin and the padding.
        EXPECT_EQ(pane.minimumSizeHint(),
                  QSize(50 + 2 * testCase.padding + static_cast<int>(testCase.margin.left + testCase.margin.right),
                        40 + 2 * testCase.padding + static_cast<int>(testCase.margin.top + testCase.margin.bottom)));
        pane.resize(300, 200);
        pane.show();
        EXPECT_EQ(child->geometry(), testCase.placed);
    }
}

}  // namespace
}  // namespace vesk::ui::component
