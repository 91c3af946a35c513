/*
 * Checks a scrolling list that asks a consumer for widgets for the rows in view and places the
 * widgets it gets back. The fixture shows a list and runs the event loop once, so a pass is done
 * before a test registers a consumer. A test then changes items or scroll position, lets events
 * run and compares the recorded requests, while answer() supplies labels that the fixture owns.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollBar>

#include "base/failure.hpp"
#include "ui/component/listy.hpp"

namespace vesk::ui::component {
namespace {

std::vector<int> numbers(int count) {
    std::vector<int> made;
    for (int i = 0; i < count; ++i) {
        made.push_back(i);
    }
    return made;
}

// A list 100 high (rows of 32: four rows show, slots for five) over 50 items,
// and a consumer that records each request.
class VirtualListTest : public ::testing::Test {
protected:
    VirtualListTest() {
        // The frame is added on both sides so that the viewport itself is 100 high. Rows 0 to 3
        // cover 0 to 128; a fifth can show when the offset lies between rows, as at 31, where 31
        // to 131 touches rows 0 to 4.
        list_.resize(200, 100 + 2 * list_.frameWidth());
        list_.getItems().setAll(numbers(50));
        list_.show();
        QCoreApplication::processEvents();
    }

    void consume() {
        list_.rows([this](const std::vector<int>& items) { requests_.push_back(items); });
    }

    // Answers the last request with one label per item.
    void answer() {
        std::vector<QWidget*> nodes;
        for (std::size_t i = 0; i < list_.requestedItems().size(); ++i) {
            // Labels are kept by position, so labels_[0] stands for the first requested item in
            // each answer, whichever item that is.
            if (labels_.size() <= i) {
                labels_.push_back(std::make_unique<QLabel>());
            }
            nodes.push_back(labels_[i].get());
        }
        list_.rowNodes(nodes);
    }

    Listy<int> list_;
    std::vector<std::vector<int>> requests_;
    // Declared after list_ and so destroyed first: a deleted QLabel leaves its parent, and the
    // list does not delete it again.
    std::vector<std::unique_ptr<QLabel>> labels_;
};

TEST_F(VirtualListTest, APassWithoutConsumerIsHandedToTheFirstConsumer) {
    EXPECT_EQ(list_.requestedItems(), (std::vector<int>{0, 1, 2, 3}));
    consume();
    ASSERT_EQ(requests_.size(), 1U);  // at once
    EXPECT_EQ(requests_[0], (std::vector<int>{0, 1, 2, 3}));
    QCoreApplication::processEvents();
    EXPECT_EQ(requests_.size(), 1U);  // the pass found nothing new

    list_.rows([this](const std::vector<int>& items) { requests_.push_back(items); });
    EXPECT_EQ(requests_.size(), 1U);  // a replacing consumer waits for a change
}

TEST_F(VirtualListTest, ManyTriggersGiveOnePassAndUnchangedRowsReuseTheAnswer) {
    consume();
    answer();
    EXPECT_TRUE(labels_[0]->isVisible());
    // Five steps of 32 reach offset 160, with no events run in between. The view then covers 160
    // to 260, and row 8 starts at 256.
    for (int step = 0; step < 5; ++step) {
        list_.verticalScrollBar()->setValue(list_.verticalScrollBar()->value() + 32);
    }
    QCoreApplication::processEvents();
    ASSERT_EQ(requests_.size(), 2U);
    EXPECT_EQ(requests_[1], (std::vector<int>{5, 6, 7, 8}));  // row 8 partly shown
    EXPECT_FALSE(labels_[0]->isVisible());                    // parked when its row left
    answer();

    list_.verticalScrollBar()->setValue(0);
    // Both moves come before the events run, so the pass sees just the final offset.
    list_.verticalScrollBar()->setValue(160);
    QCoreApplication::processEvents();
    EXPECT_EQ(requests_.size(), 2U);  // back where it was: nothing asked
    EXPECT_TRUE(labels_[0]->isVisible());
    EXPECT_EQ(labels_[0]->y(), 0);  // the stored answer is placed again
}

TEST_F(VirtualListTest, RowsOnlyFromTheItemsAndTheSlotsDoNotGrow) {
    list_.getItems().setAll(numbers(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(list_.requestedItems(), (std::vector<int>{0, 1}));
    list_.getItems().setAll(numbers(100000));
    // The maximum is read before events run, so setAll has to have widened the scroll range
    // already; with the range of two items the list would stay at the top.
    list_.verticalScrollBar()->setValue(list_.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(list_.requestedItems().back(), 99999);
    EXPECT_EQ(list_.slotCount(), 5U);
}

// Pixels of the first row that differ from the viewport's corner.
int inked(QWidget& viewport) {
    const QImage picture = viewport.grab(QRect(0, 0, viewport.width(), 32)).toImage();
    const QColor ground = picture.pixelColor(0, 0);
    int count = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            count += picture.pixelColor(x, y) != ground ? 1 : 0;
        }
    }
    return count;
}

TEST_F(VirtualListTest, WithoutAConsumerRowsShowTheirItemsTextAndWithOneOnlyTheirNodes) {
    EXPECT_GT(inked(*list_.viewport()), 0);
    // This consumer never answers, so the row has to stay blank instead of falling back to text.
    list_.rows([](const std::vector<int>&) {});
    EXPECT_EQ(inked(*list_.viewport()), 0);
}

TEST_F(VirtualListTest, RefusedCallsAndClose) {
    consume();
    // Four rows are requested, so five nodes are one too many. The label stays in labels_ and
    // answer() uses it again below.
    std::vector<QWidget*> tooMany(5, labels_.emplace_back(std::make_unique<QLabel>()).get());
    EXPECT_THROW(list_.rowNodes(tooMany), base::ArgumentError);
    EXPECT_THROW(list_.rowNodes({nullptr, nullptr, nullptr, nullptr}), base::MissingValueError);
    // NaN needs its own case, since a plain comparison with 0 is false for it.
    for (const double height : {0.0, -1.0, std::nan(""), 1.0 / 0.0}) {
        EXPECT_THROW(list_.setRowHeight(height), base::ArgumentError) << height;
    }
    list_.setRowHeight(48);
    EXPECT_EQ(list_.rowHeight(), 48.0);

    answer();
    list_.close();
    // Closing twice has to be harmless. Afterwards a new consumer is refused, but a late answer is
    // accepted and the items stay readable.
    list_.close();
    EXPECT_EQ(labels_[0]->parentWidget(), nullptr);  // handed back
    EXPECT_THROW(list_.rows({}), base::StateError);
    EXPECT_NO_THROW(list_.rowNodes({}));
    EXPECT_EQ(list_.getItems().size(), 50U);
}

}  // namespace
}  // namespace vesk::ui::component
