/*
 * Follows a request through its two stages: a pool task calls the work, and the future that the
 * work returns then settles the request's own future. ManualPool holds a task until runNext is
 * called, so a test decides at which stage a success, failure or cancel arrives. One test races a
 * cancel against the task on a real thread, and the last uses the shared pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>

#include "base/failure.hpp"
#include "base/future.hpp"
#include "manual_pool.hpp"
#include "ui/component/async_request.hpp"

namespace vesk::ui::component {
namespace {

using base::Future;
using base::FuturePtr;
using base::Outcome;

// Work that hands out one future the test settles, and counts its calls.
struct Work {
    FuturePtr<int> produced = std::make_shared<Future<int>>();
    int calls = 0;

    AsyncRequest<int>::Work function() {
        // The lambda keeps a pointer to this object, so a Work must outlive the task that calls
        // it. The tests declare it before the request.
        return [this] {
            ++calls;
            return produced;
        };
    }
};

TEST(AsyncRequestTest, SettlesAsTheWorksFutureSettles) {
    ManualPool pool;
    Work work;
    const AsyncRequest<int> request(work.function(), pool);
    EXPECT_EQ(work.calls, 0);  // submitted, not run
    ASSERT_TRUE(pool.runNext());
    // The task has run, but the request stays pending until the future it returned settles.
    EXPECT_EQ(request.future()->outcome(), Outcome::Pending);
    work.produced->succeed(7);
    EXPECT_EQ(request.future()->result(), 7);
}

TEST(AsyncRequestTest, AFailureOfTheWorkOrItsFutureFailsTheRequest) {
    ManualPool pool;
    Work failing;
    const AsyncRequest<int> viaFuture(failing.function(), pool);
    const AsyncRequest<int> thrown([]() -> FuturePtr<int> { throw std::runtime_error("no disk"); }, pool);
    const AsyncRequest<int> missing([] { return FuturePtr<int>(); }, pool);
    // Runs all three queued tasks. The exception thrown by the second does not escape here but is
    // kept in that request's future, and a null future from the work counts as a failure as well.
    while (pool.runNext()) {
    }
    failing.produced->fail(std::make_exception_ptr(std::runtime_error("refused")));

    EXPECT_THROW((void)viaFuture.future()->result(), std::runtime_error);
    EXPECT_THROW((void)thrown.future()->result(), std::runtime_error);
    EXPECT_THROW((void)missing.future()->result(), base::MissingValueError);
}

TEST(AsyncRequestTest, CancelBeforeTheTaskRunsStillCancelsTheFutureTheWorkMakes) {
    ManualPool pool;
    Work work;
    const AsyncRequest<int> request(work.function(), pool);
    request.cancel();
    EXPECT_EQ(request.future()->outcome(), Outcome::Cancelled);  // at once
    // Cancelling does not withdraw the queued task. It still calls the work once and then cancels
    // the future it gets back.
    ASSERT_TRUE(pool.runNext());
    EXPECT_EQ(work.calls, 1);
    EXPECT_EQ(work.produced->outcome(), Outcome::Cancelled);
}

TEST(AsyncRequestTest, CancelAfterTheWorkRanCancelsBothFutures) {
    ManualPool pool;
    Work work;
    const AsyncRequest<int> request(work.function(), pool);
    ASSERT_TRUE(pool.runNext());
    request.cancel();
    request.cancel();  // again: nothing more
    EXPECT_EQ(work.produced->outcome(), Outcome::Cancelled);
    EXPECT_EQ(request.future()->outcome(), Outcome::Cancelled);
    EXPECT_THROW((void)request.future()->result(), base::CancelledError);
}

TEST(AsyncRequestTest, CancelAfterCompletionChangesNothing) {
    ManualPool pool;
    Work work;
    const AsyncRequest<int> request(work.function(), pool);
    ASSERT_TRUE(pool.runNext());
    work.produced->succeed(3);
    // Both futures have already succeeded, so the cancel finds nothing to change and the result 3
    // remains.
    request.cancel();
    EXPECT_EQ(work.produced->outcome(), Outcome::Succeeded);
    EXPECT_EQ(request.future()->result(), 3);
}

// A cancel racing the task on another thread: whichever side comes second,
// the work's future ends cancelled.
TEST(AsyncRequestTest, CancelRacingTheTaskAlwaysCancelsTheWorksFuture) {
    // A single round may hit just one of the two orders, so the race is repeated with fresh
    // objects.
    for (int round = 0; round < 2000; ++round) {
        ManualPool pool;
        Work work;
        const AsyncRequest<int> request(work.function(), pool);
        std::atomic<bool> go{false};
        std::thread runner([&] {
            // The runner spins until the flag is set, which makes the task and the cancel start
            // close together.
            while (!go.load()) {
            }
            pool.runNext();
        });
        go.store(true);
        request.cancel();
        // The task may be the side that cancels the work's future, so it has to finish before the
        // outcome is read.
        runner.join();
        ASSERT_EQ(work.produced->outcome(), Outcome::Cancelled) << "round " << round;
        ASSERT_EQ(request.future()->outcome(), Outcome::Cancelled);
    }
}

TEST(AsyncRequestTest, TheSharedPoolRunsTheWork) {
    Work work;
    const AsyncRequest<int> request(work.function());
    // The work may run before or after this line. Either way the request ends with 1, and the time
    // limit turns a hang into a failure.
    work.produced->succeed(1);
    ASSERT_TRUE(request.future()->waitFor(std::chrono::seconds(10)));
    EXPECT_EQ(request.future()->result(), 1);
}

}  // namespace
}  // namespace vesk::ui::component
