/*
 * Checks how a scope and its handles share the closing of host objects: the order of closes, how
 * several failures are reported as one, and who may close what. The fixture gives each test a
 * fresh scope and one log, into which the host objects write their names as they close. Tests
 * compare that log with the expected order, so an entry missing or repeated shows a close that was
 * skipped or ran twice. Handles are looked up by the identity of the host object, and a borrowed
 * handle leaves closing to its owner.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "execution/resource_scope.hpp"

namespace vesk::execution {
namespace {

// Notes its closes in a shared log; fails each close while `fails` is set.
class Closable final : public HostResource {
public:
    Closable(std::vector<std::string>& log, std::string name, bool fails = false)
        : log_(log), name_(std::move(name)), fails_(fails) {}
    void close() override {
        log_.push_back(name_);
        if (fails_) {
            throw base::StateError("cannot close " + name_);
        }
    }

private:
    std::vector<std::string>& log_;
    std::string name_;
    bool fails_;
};

// Rethrows to get at the exception behind the pointer, which must not be null. Something not
// derived from `std::exception` would pass through to the caller.
std::string messageOfFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& caught) {
        return base::messageOf(caught);
    }
}

class ResourceScopeTest : public ::testing::Test {
protected:
    std::shared_ptr<Closable> make(const std::string& name, bool fails = false) {
        return std::make_shared<Closable>(closed, name, fails);
    }

    // Declared before `scope` so that it is destroyed after it; the host objects refer to this
    // vector.
    std::vector<std::string> closed;
    std::shared_ptr<ResourceScope> scope = ResourceScope::create();
};

TEST_F(ResourceScopeTest, ClosesNewestFirstAndReportsEveryFailureTogether) {
    struct Case {
        std::vector<bool> fails;           // A, B, C
        bool closeBEarly;
        std::vector<std::string> order;    // closes seen when the scope closes
        std::vector<std::string> failure;  // the failure's message, then its suppressed ones
    };
    // In the third case A and C fail: C closes first, so its failure is thrown, and A's follows as
    // suppressed. B still closes in between.
    const std::vector<Case> cases{
        {{false, false, false}, false, {"C", "B", "A"}, {}},
        {{false, false, false}, true, {"C", "A"}, {}},
        {{true, false, true}, false, {"C", "B", "A"}, {"failed to close C", "failed to close A"}},
        {{false, true, false}, false, {"C", "B", "A"}, {"failed to close B"}},
    };
    for (const Case& c : cases) {
        closed.clear();
        scope = ResourceScope::create();
        std::vector<std::shared_ptr<Closable>> hosts;
        std::vector<std::shared_ptr<ManagedResource>> handles;
        for (std::size_t i = 0; i < 3; ++i) {
            const std::string name(1, static_cast<char>('A' + i));
            hosts.push_back(make(name, c.fails[i]));
            handles.push_back(scope->registerResource(name, hosts.back()));
        }
        if (c.closeBEarly) {
            handles[1]->close();
            // Drops the entry of B's early close, so the log shows only what the scope itself
            // closes: C, then A.
            closed.clear();
        }
        std::vector<std::string> failure;
        try {
            scope->close();
        } catch (const ResourceCloseException& first) {
            failure.push_back(base::messageOf(first));
            for (const auto& suppressed : first.suppressed()) {
                failure.push_back(messageOfFailure(suppressed));
            }
            // "failed to close " has 16 characters, so `substr(16)` leaves the name: "failed to
            // close C" gives "C", and the cause must read "cannot close C".
            EXPECT_EQ(messageOfFailure(first.cause()), "cannot close " + failure.front().substr(16));
        }
        EXPECT_EQ(closed, c.order);
        EXPECT_EQ(failure, c.failure);
        scope->close();  // a second close does nothing
        EXPECT_EQ(closed, c.order);
    }
}

TEST_F(ResourceScopeTest, AHandleClosesOnceAndKeepsItsFailure) {
    const auto host = make("file", true);
    const auto handle = scope->registerResource("file", host);
    // Keeps the first failure object alive, so that its address can be compared with that of the
    // second one.
    std::exception_ptr first;
    try {
        handle->close();
    } catch (const ResourceCloseException&) {
        first = std::current_exception();
    }
    ASSERT_TRUE(first);
    try {
        handle->close();
        ADD_FAILURE() << "the kept failure was not thrown again";
    } catch (const ResourceCloseException& again) {
        try {
            std::rethrow_exception(first);
        } catch (const ResourceCloseException& original) {
            EXPECT_EQ(&original, &again);  // the very same failure object
        }
    }
    // The host's own close ran once; the second call on the handle only repeated the failure.
    EXPECT_EQ(closed, (std::vector<std::string>{"file"}));
    EXPECT_TRUE(handle->closed());
    // The closed host object stays reachable while someone keeps it.
    EXPECT_EQ(handle->hostValue(), host);
}

TEST_F(ResourceScopeTest, IdentityFindsTheHandleUntilItCloses) {
    const auto host = make("a");
    const auto handle = scope->registerResource("a", host);
    // The same host object yields the existing handle, even under another name.
    EXPECT_EQ(scope->registerResource("again", host), handle);
    EXPECT_NE(scope->registerResource("equal", make("a")), handle);  // a distinct object
    handle->close();
    // Closing removed the handle from the lookup, so the same host gets a new, open one.
    const auto reopened = scope->registerResource("a", host);
    EXPECT_NE(reopened, handle);
    EXPECT_FALSE(reopened->closed());
}

TEST_F(ResourceScopeTest, BorrowedHandlesRefuseToClose) {
    // Stands for the owner of the lent resource; `borrow` rejects a null lender, as the last check
    // shows.
    const auto lender = std::make_shared<int>(0);
    const auto host = make("lent");
    const auto borrowed = scope->borrow("lent", host, lender);
    EXPECT_TRUE(borrowed->borrowed());
    try {
        borrowed->close();
        ADD_FAILURE() << "a borrowed handle closed";
    } catch (const base::StateError& failure) {
        EXPECT_EQ(base::messageOf(failure), "borrowed resource must be closed by its owner");
    }
    EXPECT_EQ(scope->borrow("lent", host, lender), borrowed);

    // Registering what was only borrowed makes the scope its owner.
    const auto owned = scope->registerResource("lent", host);
    EXPECT_FALSE(owned->borrowed());
    // Once the scope owns the host, borrowing it returns the owning handle, not the earlier
    // borrowed one.
    EXPECT_EQ(scope->borrow("lent", host, lender), owned);
    scope->close();
    EXPECT_EQ(closed, (std::vector<std::string>{"lent"}));

    EXPECT_THROW(static_cast<void>(ResourceScope::create()->borrow("x", host, nullptr)), base::MissingValueError);
}

TEST_F(ResourceScopeTest, AClosedScopeRefusesNewHandlesAndKeepsTheOldReadable) {
    auto host = make("kept");
    const auto external = scope->registerResource("external", make("external"));
    const auto handle = scope->borrow("kept", host, std::make_shared<int>(0));
    // Marks the handle as closed without calling the host's `close`, so the scope passes over it.
    external->closedExternally();
    // "kept" is only borrowed, so the scope does not close it either and the log stays empty.
    scope->close();
    EXPECT_TRUE(closed.empty());  // closed by its own code, not by the scope
    for (const auto& attempt : {std::function<void()>([&] { static_cast<void>(scope->registerResource("n", host)); }),
                                std::function<void()>([&] {
                                    static_cast<void>(scope->borrow("n", host, std::make_shared<int>(0)));
                                })}) {
        try {
            attempt();
            ADD_FAILURE() << "a closed scope made a handle";
        } catch (const base::StateError& failure) {
            EXPECT_EQ(base::messageOf(failure), "resource scope is closed");
        }
    }
    EXPECT_EQ(handle->hostValue(), host);
    // After the scope closed, the handle no longer keeps the host alive. Dropping this last
    // reference makes `hostValue` throw.
    host.reset();
    EXPECT_THROW(static_cast<void>(handle->hostValue()), base::StateError);
}

}  // namespace
}  // namespace vesk::execution
