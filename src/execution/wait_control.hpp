#pragma once

namespace vesk::execution {

// The cancellation and timeout of a wait (the platform's OperationControl
// implements it). `checkpoint` returns while the wait may go on and fails with
// the control's own failure once it is cancelled or its time is up.
class WaitControl {
public:
    virtual ~WaitControl() = default;
    virtual void checkpoint() const = 0;
};

}  // namespace vesk::execution
