/*
 * Keeps a per-thread stack of the schedulers with an open migration, so marks can nest and a
 * thread sees just its own. A mark must end on the thread that made it, newest first, because its
 * destructor removes the last entry whichever scheduler that is.
 */
#include "execution/state_migration.hpp"

#include <algorithm>

namespace vesk::execution {

StateMigrationMark::StateMigrationMark(const GuestCallbackScheduler& scheduler) {
    marks().push_back(&scheduler);
}

StateMigrationMark::~StateMigrationMark() {
    marks().pop_back();
}

bool StateMigrationMark::activeFor(const GuestCallbackScheduler& scheduler) noexcept {
    const auto& open = marks();
    return std::find(open.begin(), open.end(), &scheduler) != open.end();
}

std::vector<const GuestCallbackScheduler*>& StateMigrationMark::marks() noexcept {
    thread_local std::vector<const GuestCallbackScheduler*> open;
    return open;
}

}  // namespace vesk::execution
