#pragma once

#include <functional>

#include "jvm/object.hpp"

namespace vesk::ui::binding {

// Where the binding table runs the component library's members. The Vesk run
// has its own thread, the UI thread runs the event loop: a member called from
// the run's thread runs on the UI thread while the caller waits, and its
// failure reaches the caller. On the UI thread itself (a guest callback's
// nested call), and with no application object (the member then fails its
// own thread check), it runs at once.
[[nodiscard]] jvm::Ref onUiThread(const std::function<jvm::Ref()>& member);

// Runs `action` on the UI thread without waiting: at once there, else queued
// behind the members already on their way. For closes, which the run may
// make while it holds its lock, so a UI thread waiting for that lock cannot
// stall them; a failure of a queued close has nobody to go to and is
// reported by the component library's failure boundary.
void laterOnUiThread(std::function<void()> action);

}  // namespace vesk::ui::binding
