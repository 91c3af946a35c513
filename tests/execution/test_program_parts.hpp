/*
 * Fills the execution interfaces with empty implementations, so a test can run C++ call targets
 * with no guest program behind them.
 */
#pragma once

#include <memory>

#include "core/relations/type_relations.hpp"
#include "execution/program_parts.hpp"

namespace vesk::testing {

// Program parts without insides, for runs whose call targets are C++ code.
class NoAnnotations final : public execution::AnnotationRuntime {
public:
    [[nodiscard]] std::shared_ptr<execution::AnnotationExecution> newExecution() const override {
        return std::make_shared<execution::AnnotationExecution>();
    }
    // The reference points into this object, so the runtime must outlive whoever keeps it.
    [[nodiscard]] const core::CoreTypeRelations& typeRelations() const override { return relations_; }

private:
    const core::CoreTypeRelations relations_{{}};
};

class NoValues final : public execution::GuestValueFactory {};
class NoTables final : public execution::RuntimeProgram {};
class NoBridgeTargets final : public execution::BridgeTargets {};

}  // namespace vesk::testing
