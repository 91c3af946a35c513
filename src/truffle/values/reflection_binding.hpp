#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "execution/program_parts.hpp"

namespace vesk::truffle::RuntimeValues {

class ReflectionBinding;
using ReflectionBindingPtr = std::shared_ptr<const ReflectionBinding>;

// The annotations of a reflected declaration, as class and field values carry
// them: the annotation runtime recorded when the binding was made, and whether
// the binding is a frozen snapshot (false for a live binding). Immutable.
class ReflectionBinding : public std::enable_shared_from_this<ReflectionBinding> {
    struct Token {
        explicit Token() = default;
    };

public:
    using AnnotationsPtr = std::shared_ptr<const execution::AnnotationRuntime>;

    // Stored as given: `annotations` may be absent.
    [[nodiscard]] static ReflectionBindingPtr make(AnnotationsPtr annotations, bool frozen);
    ReflectionBinding(Token, AnnotationsPtr annotations, bool frozen) noexcept;

    [[nodiscard]] const AnnotationsPtr& annotations() const noexcept { return annotations_; }
    [[nodiscard]] bool frozen() const noexcept { return frozen_; }

    // A frozen binding: this one when it is frozen, else a new one over the
    // same annotations, which must be present (missing-value error "annotations").
    [[nodiscard]] ReflectionBindingPtr snapshot() const;

    // The annotation runtime by identity (it has no equality of its own), then
    // the flag.
    [[nodiscard]] bool operator==(const ReflectionBinding& other) const noexcept;
    // 31 * identity hash of the runtime (0 when absent) + 1231 / 1237.
    [[nodiscard]] std::int32_t hashCode() const noexcept;
    // "ReflectionBinding[annotations=AnnotationRuntime | null, frozen=<flag>]".
    [[nodiscard]] std::string toString() const;

private:
    const AnnotationsPtr annotations_;
    const bool frozen_;
};

}  // namespace vesk::truffle::RuntimeValues
