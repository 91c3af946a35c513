#pragma once

#include <vector>

#include "base/failure.hpp"

namespace vesk::execution {

class GuestCallbackScheduler;

// The runtime failure, with a message only, of every retained-state and
// migration rule (the value model's `RuntimeValues::StateMigrationFailure`
// derives from or aliases this one, so the scheduler can raise it).
class StateMigrationFailure : public base::Failure {
public:
    using Failure::Failure;
};

// Marks the current thread as migrating retained state for one run while it
// lives. The retained-state transaction opens one around a migration; the
// run's scheduler asks `activeFor` whether the calling thread migrates for it.
class StateMigrationMark {
public:
    explicit StateMigrationMark(const GuestCallbackScheduler& scheduler);
    StateMigrationMark(const StateMigrationMark&) = delete;
    StateMigrationMark& operator=(const StateMigrationMark&) = delete;
    ~StateMigrationMark();

    [[nodiscard]] static bool activeFor(const GuestCallbackScheduler& scheduler) noexcept;

private:
    static std::vector<const GuestCallbackScheduler*>& marks() noexcept;
};

}  // namespace vesk::execution
