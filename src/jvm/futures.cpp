/*
 * Describes the host's future classes and implements the parts of CompletableFuture that settle it
 * or wait for it. Settling and waiting both go through the one result_ member, so a value, a
 * throwable and a cancellation compete for the same single outcome.
 */
#include "jvm/futures.hpp"

#include <chrono>

#include "jvm/library.hpp"

namespace vesk::jvm {

const FutureClasses& futureClasses() {
    static const FutureClasses built = [] {
        const Library& lib = library();
        const auto make = [&lib](ClassSpec spec) { return Class::make(std::move(spec), lib.classClass); };
        FutureClasses c;
        c.future = make({.binaryName = "java.util.concurrent.Future", .kind = ClassKind::INTERFACE});
        c.completionStage = make({.binaryName = "java.util.concurrent.CompletionStage", .kind = ClassKind::INTERFACE});
        // Lists both interfaces, so they must be made before it.
        c.completableFuture = make({.binaryName = "java.util.concurrent.CompletableFuture",
                                    .superclass = lib.object,
                                    .interfaces = {c.future, c.completionStage}});
        return c;
    }();
    return built;
}

std::shared_ptr<CompletableFuture> CompletableFuture::completedFuture(Ref value) {
    auto made = std::make_shared<CompletableFuture>();
    made->complete(std::move(value));
    return made;
}

bool CompletableFuture::completeExceptionally(const std::shared_ptr<const Throwable>& failure) {
    // The throwable is checked before fail is called, so a missing one leaves the future
    // unsettled. It travels as an exception pointer to a HostFailure.
    return result_.fail(std::make_exception_ptr(HostFailure(base::requirePresent(failure, "failure"))));
}

bool CompletableFuture::cancel(bool mayInterrupt) {
    static_cast<void>(mayInterrupt);
    return result_.cancel();
}

Ref CompletableFuture::join() const {
    // Waits in slices of an hour; a slice that runs out only starts another, so join has no time
    // limit of its own.
    while (!result_.waitFor(std::chrono::hours(1))) {
    }
    return result_.result();
}

}  // namespace vesk::jvm
