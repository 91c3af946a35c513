#pragma once

#include "ui/component/closeable.hpp"

namespace vesk::ui::component {

// The closing contract of the short-lived handles that the message and
// notification hosts return for one shown toast or card: closing one never
// fails.
class Handle : public Closeable {
public:
    void close() noexcept override = 0;
};

}  // namespace vesk::ui::component
