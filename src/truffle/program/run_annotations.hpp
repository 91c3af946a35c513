#pragma once

#include <memory>
#include <utility>

#include "execution/program_parts.hpp"

namespace vesk::truffle {

// The per-run state of the program's annotation runtime: it names the runtime
// it was made from, so operations that only see the run (reflection) can
// give the values they make that runtime.
class RunAnnotations final : public execution::AnnotationExecution {
public:
    explicit RunAnnotations(std::shared_ptr<const execution::AnnotationRuntime> runtime) noexcept
        : runtime_(std::move(runtime)) {}

    [[nodiscard]] const std::shared_ptr<const execution::AnnotationRuntime>& runtime() const noexcept {
        return runtime_;
    }

private:
    const std::shared_ptr<const execution::AnnotationRuntime> runtime_;
};

}  // namespace vesk::truffle
