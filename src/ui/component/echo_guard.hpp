#pragma once

#include <utility>

namespace vesk::ui::component {

// Holds a component's "updating" flag raised while the component writes its
// own controls, so that its listeners, which run during those writes, can
// tell them from the user's changes. The flag falls back to what it was when
// the guard ends, failure or not, so guards nest.
class EchoGuard {
public:
    explicit EchoGuard(bool& updating) noexcept : updating_(updating), previous_(std::exchange(updating, true)) {}
    EchoGuard(const EchoGuard&) = delete;
    EchoGuard& operator=(const EchoGuard&) = delete;
    ~EchoGuard() { updating_ = previous_; }

private:
    bool& updating_;
    bool previous_;
};

}  // namespace vesk::ui::component
