#pragma once

#include <memory>
#include <vector>

#include "base/future.hpp"
#include "jvm/host_class.hpp"
#include "jvm/throwable.hpp"

// The host's futures: a result that host code or Vesk settles once, by a
// value, a host throwable or a cancellation.
namespace vesk::jvm {

struct FutureClasses {
    std::shared_ptr<const Class> future;             // java.util.concurrent.Future
    std::shared_ptr<const Class> completionStage;    // java.util.concurrent.CompletionStage
    std::shared_ptr<const Class> completableFuture;  // java.util.concurrent.CompletableFuture
    [[nodiscard]] std::vector<std::shared_ptr<const Class>> all() const {
        return {future, completionStage, completableFuture};
    }
};

// Built once, on first use, and never changed.
[[nodiscard]] const FutureClasses& futureClasses();

// The C++ face of `java.util.concurrent.Future`.
class Future {
public:
    virtual ~Future() = default;
    // Answers whether this call cancelled it; `mayInterrupt` is not used, as
    // no thread computes a completable future.
    virtual bool cancel(bool mayInterrupt) = 0;
    [[nodiscard]] virtual bool isCancelled() const = 0;
    [[nodiscard]] virtual bool isDone() const = 0;
};

// The C++ face of `java.util.concurrent.CompletionStage`.
class CompletionStage {
public:
    virtual ~CompletionStage() = default;
    [[nodiscard]] virtual Ref toCompletableFuture() = 0;
};

class CompletableFuture final : public Object,
                                public Future,
                                public CompletionStage,
                                public std::enable_shared_from_this<CompletableFuture> {
public:
    [[nodiscard]] static std::shared_ptr<CompletableFuture> completedFuture(Ref value);

    [[nodiscard]] const Class& hostClass() const noexcept override { return *futureClasses().completableFuture; }

    // Each answers whether this call settled the future.
    bool complete(Ref value) { return result_.succeed(std::move(value)); }
    // A missing throwable is a missing value.
    bool completeExceptionally(const std::shared_ptr<const Throwable>& failure);
    bool cancel(bool mayInterrupt) override;
    [[nodiscard]] bool isCancelled() const override { return result_.outcome() == base::Outcome::Cancelled; }
    [[nodiscard]] bool isDone() const override { return result_.done(); }
    // Waits for the settlement: the value, else the failure thrown (a
    // cancelled future's is `base::CancelledError`).
    [[nodiscard]] Ref join() const;

    [[nodiscard]] Ref toCompletableFuture() override { return shared_from_this(); }

private:
    base::Future<Ref> result_;
};

}  // namespace vesk::jvm
