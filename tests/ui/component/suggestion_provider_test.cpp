/*
 * Drives a SuggestionProvider through its control's text, with a pool run by hand and futures the
 * test completes itself, so the order of request, answer and failure is fixed. Setting the text
 * starts a request, settle() lets it reach the loader, and the future stored under that text is
 * then completed and settled again.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QtCore/QCoreApplication>

#include "base/failure.hpp"
#include "manual_pool.hpp"
#include "ui/component/suggestion_provider.hpp"

namespace vesk::ui::component {
namespace {

using Suggestions = std::vector<QString>;

class SuggestionProviderTest : public ::testing::Test {
protected:
    SuggestionProviderTest()
        : provider_(&control_, [this](const QString& text) {
              auto future = std::make_shared<base::Future<Suggestions>>();
              asked_[text] = future;
              return future;
          }, pool_) {}

    // Pool work comes first because what it hands to the Qt event loop is delivered by
    // processEvents afterwards.
    void settle() {
        while (pool_.runNext()) {
        }
        QCoreApplication::processEvents();
    }

    ManualPool pool_;
    AutoComplete control_;
    std::map<QString, base::FuturePtr<Suggestions>> asked_;
    // Declared last, so the control and the pool it was given exist before it and outlive it.
    SuggestionProvider provider_;
};

TEST_F(SuggestionProviderTest, OnlyTheNewestRequestCountsAndLoadingFollowsIt) {
    control_.textProperty().set(QStringLiteral("be"));
    EXPECT_TRUE(control_.isLoading());
    settle();
    control_.textProperty().set(QStringLiteral("ber"));
    settle();
    ASSERT_EQ(asked_.size(), 2U);
    // The newer text cancelled the future of the older one, which had not been answered yet.
    EXPECT_EQ(asked_[QStringLiteral("be")]->outcome(), base::Outcome::Cancelled);
    asked_[QStringLiteral("ber")]->succeed({QStringLiteral("berlin"), QStringLiteral("bern")});
    settle();
    EXPECT_FALSE(control_.isLoading());
    EXPECT_EQ(control_.getSuggestions().items(), (Suggestions{QStringLiteral("berlin"), QStringLiteral("bern")}));
}

TEST_F(SuggestionProviderTest, AFailedRequestKeepsTheSuggestionsAndCloseStopsAsking) {
    control_.setSuggestions({QStringLiteral("oslo")});
    control_.textProperty().set(QStringLiteral("o"));
    settle();
    asked_[QStringLiteral("o")]->fail(std::make_exception_ptr(std::runtime_error("offline")));
    settle();
    EXPECT_FALSE(control_.isLoading());
    EXPECT_EQ(control_.getSuggestions().items(), Suggestions{QStringLiteral("oslo")});

    control_.textProperty().set(QStringLiteral("os"));
    // Closed with the request for "os" still open: loading has to end at once, without settling,
    // and the second close must do no harm.
    provider_.close();
    provider_.close();
    EXPECT_FALSE(control_.isLoading());
    control_.textProperty().set(QStringLiteral("osl"));
    settle();
    // count is used because operator[] would insert the missing key.
    EXPECT_EQ(asked_.count(QStringLiteral("osl")), 0U);
    EXPECT_THROW(SuggestionProvider(&control_, {}), base::MissingValueError);
}

}  // namespace
}  // namespace vesk::ui::component
