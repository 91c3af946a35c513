/*
 * Drives the host's lists and futures through their public calls and compares contents, texts and
 * thrown failure types. Two list classes share the load: ArrayList, which can change its length,
 * and a small test class that offers only size, get and set and takes the rest from AbstractList.
 * Running both shows which behaviour comes from the common base and which from the class itself.
 * Iterators come back as plain Refs, so a test casts them to Iterator and keeps the Ref alive
 * while using it. The future test settles each future once and then checks that later attempts
 * change nothing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/failure.hpp"
#include "jvm/boxes.hpp"
#include "jvm/collections.hpp"
#include "jvm/futures.hpp"
#include "jvm/host_failures.hpp"
#include "jvm/host_string.hpp"
#include "jvm/library.hpp"

namespace vesk::jvm {
namespace {

Ref text(const char* value) { return String::of(value); }

// A null Ref in the vector becomes a null element, which several tests below count on.
std::shared_ptr<ArrayList> listOf(std::vector<Ref> values) { return std::make_shared<ArrayList>(std::move(values)); }

// A list of its own class over the positional primitives only, as the
// component library's observable lists are.
class FixedList final : public AbstractList {
public:
    explicit FixedList(std::vector<Ref> values) : values_(std::move(values)) {}
    [[nodiscard]] const Class& hostClass() const noexcept override { return *type(); }
    [[nodiscard]] std::int32_t size() const override { return static_cast<std::int32_t>(values_.size()); }
    // A negative index turns into a huge unsigned one, so at() rejects it with std::out_of_range,
    // not with the base::IndexError that ArrayList throws.
    [[nodiscard]] Ref get(std::int32_t index) const override { return values_.at(static_cast<std::size_t>(index)); }
    // The swap leaves the old element in the parameter, which is then returned, as the list
    // contract wants the replaced value back.
    Ref set(std::int32_t index, Ref value) override {
        std::swap(values_.at(static_cast<std::size_t>(index)), value);
        return value;
    }

    // Made on the first call and kept in a static, so all instances share one class object and the
    // reference from hostClass() stays valid.
    static const std::shared_ptr<const Class>& type() {
        static const auto made = Class::make(
            {.binaryName = "test.FixedList", .superclass = collectionClasses().abstractList}, library().classClass);
        return made;
    }

private:
    std::vector<Ref> values_;
};

TEST(HostLists, ClassesFollowTheHostHierarchy) {
    const CollectionClasses& c = collectionClasses();
    const auto list = listOf({});
    for (const auto& type : {c.iterable, c.collection, c.sequencedCollection, c.list, c.abstractCollection,
                             c.abstractList, c.arrayList}) {
        EXPECT_TRUE(type->isInstance(list.get())) << type->binaryName();
    }
    const auto fixed = std::make_shared<FixedList>(std::vector<Ref>{});
    EXPECT_TRUE(c.list->isInstance(fixed.get()));
    EXPECT_FALSE(c.arrayList->isInstance(fixed.get()));
    EXPECT_TRUE(c.iterator->isInstance(list->iterator().get()));
}

TEST(HostLists, PositionalChangesAndSearch) {
    const auto list = listOf({text("a"), nullptr});
    list->add(2, text("c"));  // the end is a place to insert at
    // Inserting at 0 shifts the rest: [a, null, c] becomes [z, a, null, c], so the set below at
    // index 1 replaces "a".
    list->add(0, text("z"));
    EXPECT_EQ(list->toString(), "[z, a, null, c]");
    EXPECT_EQ(textOf(list->set(1, text("b"))), "a");
    EXPECT_EQ(list->indexOf(nullptr), 2);
    EXPECT_EQ(list->indexOf(text("c")), 3);
    EXPECT_TRUE(list->contains(text("b")));
    // Removes the one null from [z, b, null, c]; the second call finds none and reports false
    // instead of throwing.
    EXPECT_TRUE(list->remove(nullptr));
    EXPECT_FALSE(list->remove(nullptr));
    // Takes "z" from [z, b, c], which leaves "b" first and "c" last.
    EXPECT_EQ(textOf(list->removeAt(0)), "z");
    EXPECT_EQ(textOf(list->getFirst()) + textOf(list->getLast()), "bc");
    list->clear();
    EXPECT_TRUE(list->isEmpty());
    EXPECT_THROW(static_cast<void>(list->getFirst()), base::NotFoundError);
}

TEST(HostLists, IndexFailuresNameIndexAndLength) {
    const auto list = listOf({text("a")});
    // With one element, get, set and removeAt accept index 0 alone, while add also accepts 1, the
    // end. That is why the add row needs index 2 to fail.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {"get", [&] { static_cast<void>(list->get(1)); }, "Index 1 out of bounds for length 1"},
        {"get negative", [&] { static_cast<void>(list->get(-1)); }, "Index -1 out of bounds for length 1"},
        {"set", [&] { static_cast<void>(list->set(1, nullptr)); }, "Index 1 out of bounds for length 1"},
        {"add past the end", [&] { list->add(2, nullptr); }, "Index 2 out of bounds for length 1"},
        {"removeAt", [&] { static_cast<void>(list->removeAt(3)); }, "Index 3 out of bounds for length 1"},
    };
    for (const auto& row : cases) {
        try {
            row.call();
            // Reports the row and lets the loop go on; a failure of any other type would leave the
            // loop and end the test.
            ADD_FAILURE() << row.name << " did not fail";
        } catch (const base::IndexError& failure) {
            EXPECT_EQ(failure.message(), std::string(row.message)) << row.name;
        }
    }
    // None of the refused calls may have changed the list.
    EXPECT_EQ(list->size(), 1);
    EXPECT_THROW(ArrayList(-1), base::ArgumentError);
}

TEST(HostLists, IteratorsRemoveAndRefuseOutsideChanges) {
    const auto list = listOf({text("a"), text("b"), text("c")});
    // This Ref owns the iterator; the reference taken from it on the next line would dangle
    // without it.
    const Ref walker = list->iterator();
    auto& each = dynamic_cast<Iterator&>(*walker);
    EXPECT_THROW(each.remove(), base::StateError);  // no next yet
    std::string seen;
    while (each.hasNext()) {
        const Ref value = each.next();
        seen += textOf(value);
        if (textOf(value) == "b") {
            // Removing through the iterator itself keeps it usable: "c" still comes next, neither
            // skipped nor repeated, so seen ends as "abc".
            each.remove();
        }
    }
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(list->toString(), "[a, c]");
    EXPECT_THROW(static_cast<void>(each.next()), base::NotFoundError);

    const Ref stale = list->iterator();
    auto& staleEach = dynamic_cast<Iterator&>(*stale);
    static_cast<void>(staleEach.next());
    // Grows the list from two to three elements behind the open iterator. Its next call must fail
    // although elements remain.
    list->add(text("d"));
    EXPECT_THROW(static_cast<void>(staleEach.next()), base::StateError);
    // A set keeps the length: open iterators go on.
    const Ref kept = list->iterator();
    static_cast<void>(list->set(0, text("e")));
    // The iterator was opened before the set and still yields "e", so it reads from the list and
    // not from a copy.
    EXPECT_EQ(textOf(dynamic_cast<Iterator&>(*kept).next()), "e");
}

TEST(HostLists, ListsOfEqualElementsAreEqualWhateverTheirClass) {
    const auto array = listOf({text("a"), integerOf(1), nullptr});
    const auto fixed = std::make_shared<FixedList>(std::vector<Ref>{text("a"), integerOf(1), nullptr});
    // Equality is asked in both directions because each side may run its own code, and equal lists
    // must also have equal hash codes.
    EXPECT_TRUE(array->equals(*fixed));
    EXPECT_TRUE(fixed->equals(*array));
    EXPECT_EQ(array->hashCode(), fixed->hashCode());
    EXPECT_FALSE(array->equals(*listOf({text("a"), integerOf(1)})));
    // The string has the same text as the list's toString(), yet it is no list and so is not
    // equal.
    EXPECT_FALSE(array->equals(*text("[a, 1, null]")));
    // The list now holds itself. Its text must show a marker for that element, since printing it
    // in full would recurse without end.
    array->add(array);
    EXPECT_EQ(array->toString(), "[a, 1, null, (this Collection)]");
    array->clear();  // no cycle left to leak
}

TEST(HostLists, ObservableStyleListsGetTheRestFromTheirPrimitives) {
    const auto fixed = std::make_shared<FixedList>(std::vector<Ref>{text("a"), text("b")});
    // FixedList defines no search, text or iterator of its own; these calls run inherited code on
    // top of size() and get().
    EXPECT_EQ(fixed->indexOf(text("b")), 1);
    EXPECT_EQ(textOf(fixed->set(0, text("c"))), "a");
    EXPECT_EQ(fixed->toString(), "[c, b]");
    std::string seen;
    const Ref walker = fixed->iterator();
    for (auto& each = dynamic_cast<Iterator&>(*walker); each.hasNext();) {
        seen += textOf(each.next());
    }
    EXPECT_EQ(seen, "cb");
    // Changing the length is the subclass's to offer.
    EXPECT_THROW(fixed->add(text("x")), base::UnsupportedOperationError);
    EXPECT_THROW(fixed->clear(), base::UnsupportedOperationError);
    // "b" is in the list, so the call cannot get by with answering that nothing matched.
    EXPECT_THROW(static_cast<void>(fixed->remove(text("b"))), base::UnsupportedOperationError);
}

TEST(HostLists, ImmutableListsRefuseChangesAndNones) {
    const Ref copy = listCopyOf(listOf({text("a")}));
    auto& list = dynamic_cast<AbstractList&>(*copy);
    EXPECT_EQ(&copy->hostClass(), collectionClasses().immutableList.get());
    // Compares pointers: copying an immutable list hands back the same object.
    EXPECT_EQ(listCopyOf(std::dynamic_pointer_cast<Collection>(copy)), copy);  // already immutable
    EXPECT_THROW(list.add(text("b")), base::UnsupportedOperationError);
    EXPECT_THROW(static_cast<void>(list.set(0, nullptr)), base::UnsupportedOperationError);
    // A null element and a null collection are refused with the same failure type.
    EXPECT_THROW(static_cast<void>(listCopyOf(listOf({nullptr}))), base::MissingValueError);
    EXPECT_THROW(static_cast<void>(listCopyOf(nullptr)), base::MissingValueError);
    EXPECT_TRUE(dynamic_cast<Collection&>(*emptyList()).isEmpty());
}

TEST(HostFutures, SettleOnceAndJoinTheOutcome) {
    const auto done = CompletableFuture::completedFuture(text("v"));
    EXPECT_TRUE(done->isDone());
    // The first outcome stands: complete() answers false and join() still gives "v".
    EXPECT_FALSE(done->complete(text("w")));
    EXPECT_EQ(textOf(done->join()), "v");
    EXPECT_EQ(done->toCompletableFuture(), done);

    const auto failed = std::make_shared<CompletableFuture>();
    EXPECT_TRUE(failed->completeExceptionally(std::make_shared<Throwable>(library().runtimeException, "no")));
    // Cancelling after a failure comes too late, so the future does not count as cancelled and
    // join() throws the failure.
    EXPECT_FALSE(failed->cancel(true));
    EXPECT_FALSE(failed->isCancelled());
    EXPECT_THROW(static_cast<void>(failed->join()), HostFailure);
    // The missing throwable is refused even though this future is already settled, where a valid
    // one would only get false.
    EXPECT_THROW(static_cast<void>(failed->completeExceptionally(nullptr)), base::MissingValueError);

    const auto cancelled = std::make_shared<CompletableFuture>();
    EXPECT_TRUE(cancelled->cancel(false));
    EXPECT_TRUE(cancelled->isCancelled() && cancelled->isDone());
    // Cancellation has its own failure type at join(), apart from the HostFailure of a future that
    // failed.
    EXPECT_THROW(static_cast<void>(cancelled->join()), base::CancelledError);
}

}  // namespace
}  // namespace vesk::jvm
