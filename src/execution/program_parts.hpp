#pragma once

#include <exception>
#include <memory>
#include <optional>

// The parts of a prepared program that the program host handles without
// knowing their insides. The interpreter and the value model implement them;
// the host only passes them on, creates per-run state from them, and calls
// the entry points with the run's state.
namespace vesk::core {
class CoreTypeRelations;
}

namespace vesk::execution {

class AnnotationRuntime;
class ExecutionState;
class VeskExecutionException;

// A call target of the prepared program as the host calls it: with the single
// argument [state]. The guest result is not seen by the host.
class CallTarget {
public:
    virtual ~CallTarget() = default;
    virtual void callWithState(ExecutionState& state) const = 0;
};

// The per-run state of the annotation runtime.
class AnnotationExecution {
public:
    virtual ~AnnotationExecution() = default;
    // The program version whose layouts are in force in the run, named by its
    // annotation runtime (an address compared, never followed), or null when
    // the run holds no layout table. An object made under a layout of that
    // version, or any object while it is null, is on the layout in force:
    // field access tests that with this alone. Changed only under the run's
    // lock, like everything guest code reads.
    [[nodiscard]] const AnnotationRuntime* layoutVersion() const noexcept { return layoutVersion_; }

protected:
    void setLayoutVersion(const AnnotationRuntime* version) noexcept { layoutVersion_ = version; }

private:
    const AnnotationRuntime* layoutVersion_ = nullptr;
};

// The program's annotation runtime; the run creates its per-run state from it
// (over an empty insertion-ordered map).
class AnnotationRuntime {
public:
    virtual ~AnnotationRuntime() = default;
    [[nodiscard]] virtual std::shared_ptr<AnnotationExecution> newExecution() const = 0;
    // The type relations over the definitions of the program it serves, as
    // long as it lives: the retained state checks field writes against them.
    [[nodiscard]] virtual const core::CoreTypeRelations& typeRelations() const = 0;
};

// The program's guest value factory.
class GuestValueFactory {
public:
    virtual ~GuestValueFactory() = default;
};

// The program tables.
class RuntimeProgram {
public:
    virtual ~RuntimeProgram() = default;
};

// The declarations that generated host classes may invoke.
class BridgeTargets {
public:
    virtual ~BridgeTargets() = default;
};

// The translation of a guest failure leaving the run, over the program's
// source map (`TruffleExecutionBackend.translate` with `locations`).
class GuestFailureTranslator {
public:
    virtual ~GuestFailureTranslator() = default;
    // The translated failure when `failure` is a guest failure, else nothing.
    [[nodiscard]] virtual std::optional<VeskExecutionException> translate(const std::exception_ptr& failure) const = 0;
};

}  // namespace vesk::execution
